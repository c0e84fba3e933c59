// Colour tables in the byte layouts the library meets, and the one
// converter between them (libnsgif converts every table the same way, with
// one function over a description of the layout).
#pragma once

#include <stdint.h>

#if defined(__BYTE_ORDER__)
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words of colours are read as their bytes");
#endif

namespace wingif {

// Where each channel lies in a table's entry. A four-byte layout writes
// fourthByte into its last byte (offset 3) and ignores it when read.
struct ColourLayout {
    uint8_t entryBytes;   // 3 or 4
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t fourthByte;
};

// Red, green, blue: a GIF file's tables.
constexpr ColourLayout kFileColours = {3, 0, 1, 2, 0};
// Blue, green, red: a record's colorMap (the order of an RGBQUAD).
constexpr ColourLayout kRecordColours = {3, 2, 1, 0, 0};
// Blue, green, red, zero: RGBQUAD entries of a DIB's table.
constexpr ColourLayout kRgbQuadColours = {4, 2, 1, 0, 0};
// Blue, green, red, 0xFF: opaque BGRA pixels, which are also the
// 0xFFRRGGBB words of the companion library read on a little-endian host
// (every target of the library).
constexpr ColourLayout kOpaqueBgraColours = {4, 2, 1, 0, 0xFF};

// Converts entries colours from one layout to another. from and to do not
// overlap.
inline void ConvertColourTable(const uint8_t *from, const ColourLayout &fromLayout, uint8_t *to,
                               const ColourLayout &toLayout, unsigned entries) {
    for (unsigned i = 0; i < entries; ++i) {
        to[toLayout.red] = from[fromLayout.red];
        to[toLayout.green] = from[fromLayout.green];
        to[toLayout.blue] = from[fromLayout.blue];
        if (toLayout.entryBytes == 4) to[3] = toLayout.fourthByte;
        from += fromLayout.entryBytes;
        to += toLayout.entryBytes;
    }
}

// The same for a table of words (0xXXRRGGBB) on either side.
inline void ConvertColourTable(const uint32_t *from, const ColourLayout &fromLayout, uint8_t *to,
                               const ColourLayout &toLayout, unsigned entries) {
    ConvertColourTable(reinterpret_cast<const uint8_t *>(from), fromLayout, to, toLayout, entries);
}
inline void ConvertColourTable(const uint8_t *from, const ColourLayout &fromLayout, uint32_t *to,
                               const ColourLayout &toLayout, unsigned entries) {
    ConvertColourTable(from, fromLayout, reinterpret_cast<uint8_t *>(to), toLayout, entries);
}

}  // namespace wingif
