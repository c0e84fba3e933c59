// Copying colour tables between their three forms in the bridge: a GIF
// record's colorMap (blue, green, red, 3 bytes an entry), a DIB's RGBQUAD
// table, and colours from a source (a DIB's table, the quantiser, the
// system palette).
#pragma once

#include <windows.h>
#include <stdint.h>

#include "common/gif_format.h"
#include "quantize/rgb.h"

namespace wingif {

// Entry i of a record's colorMap.
inline quantize::Rgb GifMapColour(const uint8_t *colorMap, unsigned i) {
    const uint8_t *entry = colorMap + i * kColorEntryBytes;
    return quantize::Rgb{entry[2], entry[1], entry[0]};
}

inline void StoreColour(uint8_t *colorMap, unsigned i, quantize::Rgb colour) {
    uint8_t *entry = colorMap + i * kColorEntryBytes;
    entry[0] = colour.blue;
    entry[1] = colour.green;
    entry[2] = colour.red;
}

inline void StoreColour(RGBQUAD *table, unsigned i, quantize::Rgb colour) {
    table[i].rgbBlue = colour.blue;
    table[i].rgbGreen = colour.green;
    table[i].rgbRed = colour.red;
    table[i].rgbReserved = 0;
}

// Entries 0 .. count-1 of table (a colorMap or RGBQUADs) become
// colourOf(0) .. colourOf(count-1), in that order.
template <typename Entry, typename ColourOf>
void CopyColourTable(Entry *table, unsigned count, ColourOf colourOf) {
    for (unsigned i = 0; i < count; ++i) StoreColour(table, i, colourOf(i));
}

}  // namespace wingif
