// The quirks of both libraries, named in one list: each is a way in which
// real files break the format's rules, and what the library does about it
// (Wuffs' decode_quirks.wuffs is the model). They are internal switches,
// not API: every one is on in what ships, and a set of them can be turned
// off (the quirksOff fields and parameters), which the tests do to show a
// file read with and without each. docs/design.md lists them with the code
// that owns each; docs/wingifx-quirks.md gives the browser checks behind
// the companion's.
#pragma once

#include <stdint.h>

namespace wingif {

enum Quirk : uint32_t {
    // ---- the LZW decoder (CodingContext::quirksOff) ----

    // A code stream without a leading clear code starts as after one: some
    // encoders leave it out, as the format's rule that the stream starts
    // with one is easy to miss. giflib decodes such streams the same way
    // (its first code is a pixel). Off: a first code that is not a clear
    // code (or the end code) is broken data (kStatusCodec).
    // decode_lzw_test: HandMadeStreams, "no leading clear..." cases and
    // TheDecoderQuirksSwitchedOff.
    kQuirkNoLeadingClear = 1u << 0,

    // The code after a clear code is taken as a pixel, its low 8 bits,
    // whatever its value (also one that names no literal): the entries it
    // names are read the careful way, through the prefix and suffix tables
    // that keep what an earlier table of the image defined, zero where
    // none did. Streams that do this come from encoders that do not reset
    // their tables with the clear code; giflib 5 expands such a code
    // through its own prefix tables too. Off: such a code is broken data.
    // decode_lzw_test: "no leading clear, a first code above the literals"
    // and TheDecoderQuirksSwitchedOff.
    kQuirkAnyCodeAfterClear = 1u << 1,

    // A code above the next one to be defined stands for the last string
    // and its own first pixel, as the next one would (gif-test-suite's
    // invalid-code file, which the suite expects a decoder to reject;
    // hostile_input_decode_test's far codes). giflib 5 expands it as well,
    // giflib 4 reported a defective image. Off: broken data.
    // decode_lzw_test: "code above the next code expands as the next
    // code" and TheDecoderQuirksSwitchedOff; conformance_decode_test:
    // invalid-code.
    kQuirkCodeAboveNext = 1u << 2,

    // ---- the block parser (ParseOptions, which each reader sets) ----

    // Bytes between blocks that start no block are skipped, and the next
    // one is read as an introducer (zero padding after an image, stray
    // bytes of a bad writer). The legacy index does so (its exports'
    // documented walk); Chromium stops there, and so does the companion
    // library (WGX_BAD_DATA in tailStatus).
    // ParseOptions::skipUnknownBytes; container_index_test:
    // TolerantWalkBetweenBlocks; container_block_parser_test:
    // TheParseOptionsEachShowTheirRule.
    kQuirkSkipStrayBytes = 1u << 3,

    // The sub-block the end of a cut file cuts counts its bytes that are
    // present in the image's data length (the legacy index's dataLength,
    // and the decoder's data length from memory), so that a decode of a
    // cut image reads all of them; the companion counts whole sub-blocks
    // only, and renders the whole rows they hold, as Chromium does with
    // them. ParseOptions::countCutSubBlock; container_index_test:
    // CutFileKeepsWhatIsPresent; container_block_parser_test.
    kQuirkCountCutSubBlock = 1u << 4,

    // ---- the companion library's rendering, as browsers do it
    //      (Document::quirksOff; browser_quirks.h has the rules) ----

    // The canvas is the logical screen grown to the right and bottom edges
    // of the first frame (files with a 0 x 0 screen, or one smaller than
    // their first frame, come from old writers). Chromium does this
    // (docs/wingifx-quirks.md); giflib reports the screen as written and
    // leaves the rest to its caller. Off: the screen as written. wingifx_index_test:
    // TheBrowserQuirksSwitchedOff, and the canvas cases.
    kQuirkCanvasFromFirstFrame = 1u << 5,

    // A delay of 0 or 1 centiseconds plays as 100 ms (many animations say
    // 0 and mean "as fast as the viewer likes"), as Chromium plays them
    // (docs/wingifx-quirks.md). Off: the delay as written.
    // wingifx_index_test: TheBrowserQuirksSwitchedOff, and the delay cases.
    kQuirkSlowFastDelays = 1u << 6,

    // An index past the colour table in use, or any index of a frame with
    // no table at all, is opaque black, as in Chromium (the gif-test-suite's
    // invalid-colors file); giflib leaves that to its caller. Off:
    // transparent (0).
    // wingifx_index_test: TheBrowserQuirksSwitchedOff; wingifx_render_test
    // for the pixels.
    kQuirkMissingColourBlack = 1u << 7,
};

// Everything that ships: no quirk off.
constexpr uint32_t kAllQuirksOn = 0;

// The rules that are no switch, because the format allows them or their
// only alternative is to fail the file: two clear codes act as one; a full
// table stays as it is until the next clear code (the deferred clear of
// the format); disposal 2 clears to transparent and 3 restores, 0, 1 and
// the undefined 4..7 keep the frame; a graphic control extension describes
// the next image and a later one replaces it, one shorter than 4 bytes is
// ignored; no loop extension plays once, a count of 0 forever, the last of
// several counts; a file cut anywhere keeps the frames before the cut
// (browser_quirks.h and docs/wingifx-quirks.md).

}  // namespace wingif
