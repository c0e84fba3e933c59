// A frame's pixels to the indices of an exact table (one that holds every
// colour the frame paints). Pixels left as shown (their colour is what
// base shows) may take either their own index or the transparent one, and
// which codes smaller depends on their neighbours: four ways of choosing
// are offered, the writer codes each and keeps the smallest.
#pragma once

#include <stdint.h>

#include "wingifx/colour_table.h"
#include "wingifx/screen.h"

namespace wingif::wingifx {

enum class Unchanged {
    kClear,    // all transparent
    kRuns,     // their own index where it continues the index before them
    kOwn,      // their own index wherever the table has it
    kFewest,   // per row, the choice with the fewest changes of index
};

// Maps frame.rect of frame.target to indices (rect.width a row) in table;
// transparentIndex is the frame's (-1: none, and no pixel is
// transparent). scratch holds 2 * rect.width bytes. Returns the largest
// index written.
int MapToTable(const FramePixels &frame, const ColourTable &table, int transparentIndex, Unchanged mode,
               uint8_t *indices, uint8_t *scratch);

}  // namespace wingif::wingifx
