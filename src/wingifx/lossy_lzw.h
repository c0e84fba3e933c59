// Lossy LZW, as gifsicle's --lossy does it: while a code's string grows,
// a pixel whose index has no entry after the string may take the index of
// an entry that is there when what that index shows on the pixel is within
// tolerance of the colour the pixel should show. Strings grow longer and
// the frame takes fewer codes; the indices take the substitutions, so what
// is drawn afterwards is what was coded.
#pragma once

#include <stdint.h>

#include "wingifx/colour_table.h"
#include "wingifx/screen.h"
#include "wingifx/write_sink.h"

namespace wingif::wingifx {

// Codes the rect.width x rect.height indices (rows of rect.width) of frame
// as image data (minimum code size, sub-blocks, terminator) to out, code
// size bits. A pixel may change index when the index shows (table's
// colour, or base's for transparentIndex) within tolerance (squared RGB
// distance) of target; transparent targets never change.
WriteStatus EncodeLossy(uint8_t *indices, const FramePixels &frame, const ColourTable &table, int transparentIndex,
                        int bits, int tolerance, ByteSink *out);

}  // namespace wingif::wingifx
