// A frame of more colours than a table holds: the library's quantiser
// chooses its palette from the pixels the frame paints, the palette is
// refitted to those pixels (quantize/palette_refit.h) unless dithering,
// and the frame mapped to it. Pixels left as shown are clear (transparent)
// when the frame has enough of them to be worth an entry of the 256 (or
// must, being transparent); so are those whose shown colour is clearly
// nearer than their entry, and those whose entry is the colour shown may
// be either (index_mapping.h).
#pragma once

#include <stdint.h>

#include "wingifx/colour_table.h"
#include "wingifx/screen.h"

namespace wingif::wingifx {

enum class Dither { kNone, kDiffusion, kOrdered };

struct QuantisedFrame {
    bool ok = false;             // false: out of memory
    int transparentIndex = -1;   // -1: the frame has none
    int bits = 1;                // of the table, the transparent entry included
};

// Quantises frame into table (cleared first, at most limit entries with
// the transparent one) and maps frame.rect to own indices and their
// classes (rect.width bytes a row each). first: the animation's first
// frame (nothing is shown under it). scratch holds 3 * rect.width bytes.
QuantisedFrame QuantiseFrame(const FramePixels &frame, bool first, Dither dither, int limit, ColourTable *table,
                             uint8_t *own, uint8_t *classes, uint8_t *scratch);

}  // namespace wingif::wingifx
