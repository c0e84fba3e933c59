// A frame's pixels to table indices, in two steps. Each pixel first gets
// its own index and a class: painted (its own index), clear (the
// transparent one: it is transparent, or left as shown and not in the
// table) or either (it shows the same with its own index or the
// transparent one: left as shown, or its entry's colour is the one
// shown). Then a mode chooses for the either pixels, and since which codes
// smaller depends on their neighbours, the writer codes each mode and
// keeps the smallest.
#pragma once

#include <stdint.h>

#include "wingifx/colour_table.h"
#include "wingifx/screen.h"

namespace wingif::wingifx {

enum PixelClass : uint8_t { kPaint = 0, kEither = 1, kClear = 2 };

enum class Unchanged {
    kClear,    // all transparent
    kRuns,     // their own index where it continues the index before them
    kOwn,      // their own index
    kFewest,   // per row, the choice with the fewest changes of index
};
constexpr int kUnchangedWays = 4;

// The classes of frame.rect in an exact table (one that holds every colour
// the frame paints): own and classes get rect.width bytes a row.
// transparentIndex is the frame's (-1: none, and no pixel is transparent).
void ClassifyExact(const FramePixels &frame, const ColourTable &table, int transparentIndex, uint8_t *own,
                   uint8_t *classes);

// The indices of rect.width x height pixels (rows of width bytes) chosen
// by mode from own and classes. scratch holds 2 * width bytes. Returns the
// largest index written.
int ChooseIndices(const uint8_t *own, const uint8_t *classes, int32_t width, int32_t height, int transparentIndex,
                  Unchanged mode, uint8_t *indices, uint8_t *scratch);

}  // namespace wingif::wingifx
