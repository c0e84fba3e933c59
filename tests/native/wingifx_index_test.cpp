// What opening records: per frame the graphic control extension, the
// rectangle, interlacing and local table; per document the screen, loop
// count, comments and global table; a damaged tail that keeps the frames
// before it; files that are not GIFs; and a document of 5000 frames.
#include "animation_builder.h"
#include "wingifx.h"
#include "wingifx/document.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::AddFrame;
using testing_support::AddLoop;
using testing_support::FixtureFrame;
using testing_support::GifBuilder;

// unique_ptr calls this deleter for a non-null pointer only, so a Doc left empty by a failed open
// closes nothing.
struct DocCloser {
    void operator()(WgxDocument *d) const { WgxCloseDocument(d); }
};
using Doc = std::unique_ptr<WgxDocument, DocCloser>;

// Opens with WGX_MEMORY_COPY because callers pass temporaries, such as the result of Animation()
// in KeyFrames, which are gone while the document is still in use. The check is an EXPECT since
// ASSERT cannot be used in a function that returns a value; a test that needs the document asserts
// on the result itself.
Doc Open(const std::vector<uint8_t> &bytes, WgxStatus expected = WGX_OK) {
    WgxDocument *doc = nullptr;
    EXPECT_EQ(WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_COPY, &doc), expected);
    return Doc(doc);
}

WgxDocumentInfo Info(const Doc &doc) {
    // The first field carries the size of the caller's struct and must be set before the call; the
    // remaining fields start at zero, so a failed query returns zeros rather than stale values.
    WgxDocumentInfo info = {sizeof info};
    EXPECT_EQ(WgxGetDocumentInfo(doc.get(), &info), WGX_OK);
    return info;
}

WgxFrameInfo Frame(const Doc &doc, unsigned k) {
    WgxFrameInfo info = {sizeof info};
    EXPECT_EQ(WgxGetFrameInfo(doc.get(), k, &info), WGX_OK);
    return info;
}

// A one-pixel frame of index 1 on the top row. The delay is in hundredths of a second, and -1
// means no transparent index. With defaults for everything but the position, each test spells out
// just the fields it checks.
FixtureFrame Pixel(uint16_t left = 0, int disposal = 0, uint16_t delay = 0, int transparent = -1) {
    FixtureFrame f = testing_support::FrameAt(left, 0, 1, 1, "1", disposal, transparent);
    f.delayCs = delay;
    return f;
}

TEST(IndexFrames, GraphicControlAndDescriptorFields) {
    GifBuilder gif;
    gif.Header("GIF89a", 8, 4, 2, testing_support::FixturePalette(), 3);
    AddFrame(gif, Pixel(0, 2, 0, 3));
    AddFrame(gif, Pixel(1, 3, 1));
    FixtureFrame bare = Pixel(2);
    // Without a graphic control extension this frame must report default values, and must not
    // inherit the disposal 3 and delay 1 of the frame before it.
    bare.graphicControl = false;
    bare.local = {0x123456, 0x654321, 0, 0};
    bare.interlaced = true;
    AddFrame(gif, bare);
    AddFrame(gif, Pixel(3, 1, 7));
    // User input flag, and a later GCE replacing an earlier one.
    gif.Extension(0xF9, {{0x04, 50, 0, 0}});
    // The packed byte 0x02 | 0x0C sets the user input bit and disposal 0x0C >> 2 = 3. The delay is
    // little-endian: 0x2C, 0x01 is 0x012C = 300. The transparency bit is clear, so the last byte
    // names no transparent index. None of the delay 50 and disposal 1 from the extension above may
    // survive.
    gif.Extension(0xF9, {{0x02 | 0x0C, 0x2C, 0x01, 0}});
    gif.ImageDescriptor(4, 1, 2, 3).CompressedImage(2, {0, 1, 2, 3, 0, 1}).Trailer();
    Doc doc = Open(gif.bytes());
    ASSERT_TRUE(doc);
    ASSERT_EQ(Info(doc).frameCount, 5u);

    WgxFrameInfo f = Frame(doc, 0);
    EXPECT_EQ(f.disposal, 2u);
    EXPECT_EQ(f.transparentIndex, 3);
    EXPECT_EQ(f.delayCs, 0u);
    // The stored delay and the played one are separate fields. Delays of 0 and 1 hundredths both
    // play as 100 ms while delayCs keeps the file's value; frame 3 with 7 hundredths plays as 7 x
    // 10 = 70 ms.
    EXPECT_EQ(f.playbackDelayMs, 100u);
    EXPECT_EQ(f.hasGraphicControl, 1);
    EXPECT_EQ(f.minimumCodeSize, 4u);
    f = Frame(doc, 1);
    EXPECT_EQ(f.disposal, 3u);
    EXPECT_EQ(f.transparentIndex, WGX_NO_TRANSPARENCY);
    EXPECT_EQ(f.delayCs, 1u);
    EXPECT_EQ(f.playbackDelayMs, 100u);
    f = Frame(doc, 2);
    EXPECT_EQ(f.hasGraphicControl, 0);
    EXPECT_EQ(f.disposal, 0u);
    EXPECT_EQ(f.interlaced, 1);
    EXPECT_EQ(f.hasLocalTable, 1);
    EXPECT_EQ(f.localTableSize, 4u);
    // Room for the largest table a GIF can have, 256 entries of 3 bytes.
    unsigned char rgb[768];
    unsigned entries = 0;
    ASSERT_EQ(WgxGetColorTable(doc.get(), 2, rgb, sizeof rgb, &entries), WGX_OK);
    EXPECT_EQ(entries, 4u);
    // Entries are stored as red, green, blue. 0x123456 fills bytes 0 to 2, so byte 0 is 0x12;
    // 0x654321 fills bytes 3 to 5, so byte 5 is 0x21.
    EXPECT_EQ(rgb[0], 0x12);
    EXPECT_EQ(rgb[5], 0x21);
    // Four entries need 12 bytes. A buffer one byte short is refused, unlike a comment's buffer,
    // which is filled as far as it goes.
    EXPECT_EQ(WgxGetColorTable(doc.get(), 2, rgb, 11, &entries), WGX_BAD_ARGUMENT);
    // A frame without a local table answers success with no entries; the query does not fall back
    // to the global table.
    ASSERT_EQ(WgxGetColorTable(doc.get(), 0, rgb, sizeof rgb, &entries), WGX_OK);
    EXPECT_EQ(entries, 0u);
    f = Frame(doc, 3);
    EXPECT_EQ(f.delayCs, 7u);
    EXPECT_EQ(f.playbackDelayMs, 70u);
    f = Frame(doc, 4);
    EXPECT_EQ(f.delayCs, 300u);
    EXPECT_EQ(f.disposal, 3u);
    EXPECT_EQ(f.userInput, 1);
    EXPECT_EQ(f.left, 4);
    EXPECT_EQ(f.top, 1);
    EXPECT_EQ(f.width, 2u);
    EXPECT_EQ(f.height, 3u);
    EXPECT_EQ(f.minimumCodeSize, 2u);
    EXPECT_EQ(f.complete, 1);

    // A struct size below the full one is refused, even by a single byte.
    WgxFrameInfo small = {sizeof small - 1};
    EXPECT_EQ(WgxGetFrameInfo(doc.get(), 0, &small), WGX_BAD_ARGUMENT);
    // The five frames are numbered 0 to 4, so 5 is the first index out of range.
    EXPECT_EQ(WgxGetFrameInfo(doc.get(), 5, &f), WGX_FRAME_OUT_OF_RANGE);
}

TEST(IndexDocument, ScreenTableCommentsAndVersion) {
    GifBuilder gif;
    gif.Header("GIF89a", 300, 200, 2, testing_support::FixturePalette(), 2);
    // One comment in two sub-blocks. They must be joined into a single text of 2 + 6 = 8 bytes and
    // count as one comment.
    gif.Extension(0xFE, {{'h', 'i'}, {' ', 't', 'h', 'e', 'r', 'e'}});
    AddFrame(gif, Pixel());
    gif.Extension(0xFE, {{'x'}});
    gif.Extension(0x01, {{12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {'t'}});   // plain text: not a frame
    gif.Trailer();
    std::vector<uint8_t> bytes = gif.bytes();
    // The signature takes bytes 0 to 5 and the logical screen descriptor bytes 6 to 12, with the
    // aspect last. It is patched in a copy of the finished bytes.
    bytes[12] = 49;   // the aspect byte
    Doc doc = Open(bytes);
    const WgxDocumentInfo info = Info(doc);
    EXPECT_EQ(info.frameCount, 1u);
    EXPECT_EQ(info.screenWidth, 300u);
    EXPECT_EQ(info.screenHeight, 200u);
    EXPECT_EQ(info.canvasWidth, 300u);
    EXPECT_EQ(info.backgroundIndex, 2u);
    EXPECT_EQ(info.pixelAspect, 49u);
    EXPECT_EQ(info.globalTableSize, 4u);
    EXPECT_STREQ(info.version, "89a");
    EXPECT_EQ(info.tailStatus, WGX_OK);
    EXPECT_EQ(info.bytesCut, 0u);
    ASSERT_EQ(info.commentCount, 2u);
    char text[16];
    size_t length = 0;
    ASSERT_EQ(WgxGetComment(doc.get(), 0, text, sizeof text, &length), WGX_OK);
    EXPECT_EQ(std::string(text, length), "hi there");
    ASSERT_EQ(WgxGetComment(doc.get(), 0, text, 3, &length), WGX_OK);   // cut to the room, full length told
    EXPECT_EQ(length, 8u);
    // All three bytes hold text, so no terminator is written into a cut comment; callers must use
    // the length, limited to their room.
    EXPECT_EQ(std::string(text, 3), "hi ");
    ASSERT_EQ(WgxGetComment(doc.get(), 1, text, sizeof text, &length), WGX_OK);
    EXPECT_EQ(std::string(text, length), "x");
    EXPECT_EQ(WgxGetComment(doc.get(), 2, text, sizeof text, &length), WGX_BAD_ARGUMENT);
    unsigned char rgb[768];
    unsigned entries = 0;
    ASSERT_EQ(WgxGetColorTable(doc.get(), WGX_GLOBAL_TABLE, rgb, sizeof rgb, &entries), WGX_OK);
    EXPECT_EQ(entries, 4u);
    EXPECT_EQ(rgb[0], 0xFF);
    // Byte 4 is the green part of entry 1, which together with the red of entry 0 shows that both
    // the entry order and the channel order are right.
    EXPECT_EQ(rgb[4], 0xFF);
}

// One row per loop extension to write and the result it must give. Count is the number stored in
// the file, where 0 means forever, whereas a result of 0 repetitions means the animation plays
// once.
struct LoopCase {
    const char *name;
    int count;          // -1: no extension
    const char *id;
    int repetitions;
    int hasExtension;
};

TEST(IndexDocument, LoopCounts) {
    const LoopCase cases[] = {
        {"no extension plays once", -1, "NETSCAPE2.0", 0, 0},
        {"0 plays forever", 0, "NETSCAPE2.0", WGX_LOOP_FOREVER, 1},
        {"3 repeats three times", 3, "NETSCAPE2.0", 3, 1},
        {"ANIMEXTS1.0 counts too", 65535, "ANIMEXTS1.0", 65535, 1},
        {"another application does not", 0, "XMPDataXMP!", 0, 0},
    };
    for (const LoopCase &c : cases) {
        GifBuilder gif;
        gif.Header("GIF89a", 1, 1, 2, testing_support::FixturePalette());
        // An earlier loop extension, which the last one replaces.
        if (c.hasExtension) AddLoop(gif, 7);
        AddFrame(gif, Pixel());
        // The extension under test comes after the frame, so the index must go on looking for loop
        // counts past the first image. In the last case the block has the same shape but another
        // identifier, and has to be ignored.
        if (c.count >= 0) AddLoop(gif, static_cast<uint16_t>(c.count), c.id);
        gif.Trailer();
        Doc doc = Open(gif.bytes());
        const WgxDocumentInfo info = Info(doc);
        EXPECT_EQ(info.repetitionCount, c.repetitions) << c.name;
        EXPECT_EQ(info.hasLoopExtension, c.hasExtension) << c.name;
    }
}

// Damage after the screen keeps what comes before it.
TEST(IndexDocument, DamagedTails) {
    GifBuilder gif;
    gif.Header("GIF89a", 4, 1, 2, testing_support::FixturePalette());
    AddFrame(gif, Pixel(0));
    AddFrame(gif, Pixel(1));
    // The offset where the third frame starts. That frame is written without a graphic control
    // extension, so this is its image descriptor, and the tail offsets below can be given relative
    // to it.
    const size_t twoFrames = gif.size();
    FixtureFrame wide = testing_support::Row(0, "0123");
    wide.graphicControl = false;
    AddFrame(gif, wide);
    const size_t threeFrames = gif.size();
    gif.Trailer();
    const std::vector<uint8_t> whole = gif.bytes();

    struct Cut {
        const char *name;
        std::vector<uint8_t> bytes;
        unsigned frames;
        WgxStatus tail;
        uint64_t tailOffset;
        int lastFrameCut;
    };
    auto prefix = [&](size_t n) { return std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)); };
    std::vector<uint8_t> junk = prefix(twoFrames);
    // 0x99 is none of the three bytes that may start a block: 0x21 for an extension, 0x2C for an
    // image, 0x3B for the trailer.
    junk.insert(junk.end(), {0x99, 1, 2, 3});
    std::vector<uint8_t> afterTrailer = whole;
    afterTrailer.insert(afterTrailer.end(), {7, 7, 7});
    // The tail offset is the start of the block that could not be read whole, not the point of the
    // cut: a third frame cut in its data is kept and counted, yet the tail starts at twoFrames.
    // With just the trailer gone the offset equals the file size, so no bytes are cut though the
    // status is WGX_TRUNCATED. Three bytes after the trailer count as cut, but the status stays
    // WGX_OK.
    const Cut cuts[] = {
        {"inside the third frame's data", prefix(threeFrames - 3), 3, WGX_TRUNCATED, twoFrames, 1},
        {"inside the third frame's descriptor", prefix(twoFrames + 5), 2, WGX_TRUNCATED, twoFrames, 0},
        {"inside a graphic control extension", prefix(twoFrames - 12), 1, WGX_TRUNCATED, twoFrames - 15 - 0, 0},
        {"no trailer", prefix(threeFrames), 3, WGX_TRUNCATED, threeFrames, 0},
        {"an unknown block", junk, 2, WGX_BAD_DATA, twoFrames, 0},
        {"bytes after the trailer", afterTrailer, 3, WGX_OK, threeFrames + 1, 0},
    };
    for (const Cut &c : cuts) {
        Doc doc = Open(c.bytes);
        ASSERT_TRUE(doc) << c.name;
        const WgxDocumentInfo info = Info(doc);
        EXPECT_EQ(info.frameCount, c.frames) << c.name;
        EXPECT_EQ(info.tailStatus, c.tail) << c.name;
        EXPECT_EQ(info.tailOffset, c.tailOffset) << c.name;
        EXPECT_EQ(info.bytesCut, c.bytes.size() - c.tailOffset) << c.name;
        EXPECT_EQ(info.lastFrameCut, c.lastFrameCut) << c.name;
        if (c.lastFrameCut) {
            EXPECT_EQ(Frame(doc, c.frames - 1).complete, 0) << c.name;
            // The frames before render whole; the cut one renders what it has.
            std::vector<uint8_t> pixels(16);
            // Rendering accepts the partial frame, while decoding its indices below reports the
            // truncation. The buffer is one row of 4 pixels at 4 bytes each.
            EXPECT_EQ(WgxRenderDocumentFrame(doc.get(), c.frames - 1, pixels.data(), 16, 16), WGX_OK) << c.name;
            std::vector<uint8_t> indices(4);
            EXPECT_EQ(WgxDecodeFrameIndices(doc.get(), c.frames - 1, indices.data(), 4, 4), WGX_TRUNCATED) << c.name;
        }
    }
}

TEST(IndexDocument, NotGifs) {
    // A short file is truncated only if what is there could begin a GIF; a wrong signature is
    // WGX_NOT_GIF whatever its length, and so is an empty file. In the last case the packed byte
    // 0x81 announces a global table of 2 << 1 = 4 entries, 12 bytes, of which 3 are present.
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
        WgxStatus status;
    } cases[] = {
        {"empty", {}, WGX_NOT_GIF},
        {"PNG", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0, 0}, WGX_NOT_GIF},
        {"GIF88a", {'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0}, WGX_NOT_GIF},
        {"cut signature", {'G', 'I', 'F', '8'}, WGX_TRUNCATED},
        {"cut screen", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1}, WGX_TRUNCATED},
        {"cut global table", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x81, 0, 0, 1, 2, 3}, WGX_TRUNCATED},
    };
    for (const auto &c : cases) {
        // Starts as a non-null value that is never dereferenced, so finding null afterwards proves
        // that a failed open resets the caller's pointer.
        WgxDocument *doc = reinterpret_cast<WgxDocument *>(1);
        // The empty case passes a null pointer with size 0, which is answered as not a GIF; null
        // with a size of 1 is a bad argument, as checked below.
        EXPECT_EQ(WgxOpenMemory(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size(), WGX_MEMORY_BORROW, &doc),
                  c.status)
            << c.name;
        EXPECT_EQ(doc, nullptr) << c.name;
    }
    WgxDocument *doc = nullptr;
    const uint8_t one = 0;
    EXPECT_EQ(WgxOpenMemory(&one, 1, 7, &doc), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxOpenMemory(nullptr, 1, WGX_MEMORY_COPY, &doc), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxOpenMemory(&one, 1, WGX_MEMORY_COPY, nullptr), WGX_BAD_ARGUMENT);
    EXPECT_STREQ(WgxStatusMessage(WGX_OK), "Success.");
    EXPECT_STREQ(WgxStatusMessage(static_cast<WgxStatus>(99)), "Unknown status.");
}

// Far past any fixed limit of frames: every one indexed with its delay, and
// the last renders. A full opaque frame every 100 is a key frame.
TEST(IndexDocument, FiveThousandFrames) {
    GifBuilder gif;
    gif.Header("GIF89a", 2, 1, 2, testing_support::FixturePalette());
    AddLoop(gif, 0);
    for (int i = 0; i < 5000; ++i) {
        // The position alternates between the two pixels of the canvas, so no small frame covers
        // it alone. Delays run from 0 to 299 and start over, which ties each frame to its own
        // delay.
        FixtureFrame f = Pixel(static_cast<uint16_t>(i % 2), 1, static_cast<uint16_t>(i % 300));
        if (i % 100 == 0) {
            f.width = 2;
            f.left = 0;
            f.pixels = i % 200 ? "22" : "33";
        }
        AddFrame(gif, f);
    }
    gif.Trailer();
    Doc doc = Open(gif.bytes());
    const WgxDocumentInfo info = Info(doc);
    ASSERT_EQ(info.frameCount, 5000u);
    EXPECT_EQ(info.repetitionCount, WGX_LOOP_FOREVER);
    EXPECT_EQ(Frame(doc, 4999).delayCs, 4999u % 300);
    EXPECT_EQ(Frame(doc, 4999).keyFrame, 4900u);
    EXPECT_EQ(Frame(doc, 4900).keyFrame, 4900u);
    std::vector<uint8_t> pixels(8);
    ASSERT_EQ(WgxRenderDocumentFrame(doc.get(), 4999, pixels.data(), 8, 8), WGX_OK);
    // Frames 4901 and 4902 paint index 1 over the right and left pixel, so both are green long
    // before frame 4999, although its key frame 4900 painted them blue.
    EXPECT_EQ(testing_support::SpellCanvas(pixels.data(), 2, 1, 8), "GG");
    ASSERT_EQ(WgxRenderDocumentFrame(doc.get(), 4900, pixels.data(), 8, 8), WGX_OK);
    // Going back to 4900 shows the key frame alone: 4900 % 200 is 100, so its pixels were set to
    // "22", blue.
    EXPECT_EQ(testing_support::SpellCanvas(pixels.data(), 2, 1, 8), "BB");
}

}  // namespace

namespace {

// Key frames: where a jump starts. A frame is one when the canvas before it
// is transparent whatever came before, or when it paints every pixel.
TEST(IndexDocument, KeyFrames) {
    // A frame that covers the whole 2 x 1 canvas; disposal and transparency then decide whether it
    // can be a key frame.
    auto full = [](int disposal, int transparent = -1) {
        FixtureFrame f = Pixel(0, disposal, 0, transparent);
        f.width = 2;
        f.pixels = "12";
        return f;
    };
    // Each key is the frame where rendering has to start. In the first case the full frame 2 hides
    // everything earlier, so frames 2 and 3 both start at 2. In the last, frame 2 covers the
    // canvas but restores afterwards: frame 3 is drawn on what frame 1 left, so starting at 2
    // would lose it and the key stays 0.
    const struct {
        const char *name;
        std::vector<FixtureFrame> frames;
        std::vector<unsigned> keys;
    } cases[] = {
        {"opaque full frames start again", {full(1), Pixel(1, 1), full(0), Pixel(0)}, {0, 0, 2, 2}},
        {"a clear after a blank canvas leaves it blank", {Pixel(0, 2), Pixel(1, 2), Pixel(0)}, {0, 1, 2}},
        {"a full frame cleared leaves it blank", {full(1), Pixel(1, 1), full(2), Pixel(0)}, {0, 0, 2, 3}},
        {"a restore goes back to what was before", {full(1), Pixel(1, 3), Pixel(0)}, {0, 0, 0}},
        {"a restore to a blank canvas", {Pixel(1, 3), Pixel(0, 3), Pixel(0)}, {0, 1, 2}},
        {"transparency or restoring keeps a full frame from being one", {Pixel(0, 1), full(0, 1), full(3), Pixel(0)},
         {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        Doc doc = Open(testing_support::Animation(2, 1, c.frames));
        // The counts must match before the loop, which uses the same index for the frames and the
        // expected keys.
        ASSERT_EQ(Info(doc).frameCount, c.keys.size()) << c.name;
        for (unsigned k = 0; k < c.keys.size(); ++k) EXPECT_EQ(Frame(doc, k).keyFrame, c.keys[k]) << c.name << ", frame " << k;
    }
}

}  // namespace

// Each rendering quirk (common/quirks.h) on a file that needs it, indexed
// with it and with it switched off: a 1 x 1 screen whose first frame, 2 x 1
// at x = 1, has a delay of 0 and an index past the 4-entry table.
TEST(IndexDocument, TheBrowserQuirksSwitchedOff) {
    FixtureFrame frame = testing_support::FrameAt(1, 0, 2, 1, "07");
    frame.delayCs = 0;
    const std::vector<uint8_t> bytes = testing_support::Animation(1, 1, {frame});
    struct Expected {
        unsigned canvasWidth;
        unsigned playbackDelayMs;
        const char *canvas;   // spelled as SpellCanvas does
    };
    // With every quirk on the canvas grows to 1 + 2 = 3 pixels: the first is never drawn, index 0
    // is red and index 7 is black. Without the growth the canvas is the 1-pixel screen and the
    // frame lies wholly outside it. Without the black for missing colours, the pixel of index 7
    // stays transparent.
    const struct {
        uint32_t off;
        Expected expected;
    } cases[] = {
        {wingif::kAllQuirksOn, {3, 100, ".RK"}},
        {wingif::kQuirkCanvasFromFirstFrame, {1, 100, "."}},
        {wingif::kQuirkSlowFastDelays, {3, 0, ".RK"}},
        {wingif::kQuirkMissingColourBlack, {3, 100, ".R."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.off);
        // Built by hand instead of through WgxOpenMemory so that quirksOff can be set before
        // indexing, which settles the canvas size and the playback delay. It points at the bytes
        // above, which must outlive it, and being a local it is not passed to WgxCloseDocument.
        WgxDocument doc;
        doc.document.bytes = bytes.data();
        doc.document.size = bytes.size();
        doc.document.quirksOff = c.off;
        ASSERT_EQ(wingif::animation::IndexDocument(&doc.document), WGX_OK);
        WgxDocumentInfo info = {sizeof info};
        ASSERT_EQ(WgxGetDocumentInfo(&doc, &info), WGX_OK);
        EXPECT_EQ(info.canvasWidth, c.expected.canvasWidth);
        WgxFrameInfo frameInfo = {sizeof frameInfo};
        ASSERT_EQ(WgxGetFrameInfo(&doc, 0, &frameInfo), WGX_OK);
        EXPECT_EQ(frameInfo.playbackDelayMs, c.expected.playbackDelayMs);
        // Sized from the indexed canvas, as the width differs between cases: 3 x 1 x 4 = 12 bytes,
        // or 4 when the canvas does not grow.
        std::vector<uint8_t> pixels(static_cast<size_t>(info.canvasWidth) * info.canvasHeight * 4);
        ASSERT_EQ(WgxRenderDocumentFrame(&doc, 0, pixels.data(), info.canvasWidth * 4, pixels.size()), WGX_OK);
        EXPECT_EQ(testing_support::SpellCanvas(pixels.data(), info.canvasWidth, info.canvasHeight, info.canvasWidth * 4),
                  c.expected.canvas);
    }
}
