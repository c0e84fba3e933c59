// Colour tables in the bridge: a GIF record's colorMap (blue, green, red,
// 3 bytes an entry) filled from computed colours (the quantiser, the
// system palette). Tables that are copied from another table (a DIB's
// RGBQUADs, a record's colorMap) go through ConvertColourTable.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "common/colour_layout.h"
#include "common/gif_format.h"
#include "quantize/rgb.h"

namespace wingif {

// Entries 0 .. count-1 of a record's colorMap become colourOf(0) ..
// colourOf(count-1), in that order.
template <typename ColourOf>
void CopyColourTable(uint8_t *colorMap, unsigned count, ColourOf colourOf) {
    for (unsigned i = 0; i < count; ++i) {
        const quantize::Rgb colour = colourOf(i);
        const uint8_t rgb[kColorEntryBytes] = {colour.red, colour.green, colour.blue};
        ConvertColourTable(rgb, kFileColours, colorMap + i * kColorEntryBytes, kRecordColours, 1);
    }
}

}  // namespace wingif
