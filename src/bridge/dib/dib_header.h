// The one reader of DIB header fields: where each field of a core
// (12-byte) or info-family (40, 52, 56, 108, 124-byte) header lies, and
// the fields a caller needs read into one struct. Checking them against a
// block is ParseDibHeader's (dib_format.h).
#pragma once

#include <stdint.h>

namespace wingif::dib {

// DIB header sizes the reader knows.
constexpr uint32_t kCoreHeaderSize = 12;      // BITMAPCOREHEADER
constexpr uint32_t kInfoHeaderSize = 40;      // BITMAPINFOHEADER
constexpr uint32_t kMaskedHeaderSize = 52;    // an info header carrying its masks
constexpr uint32_t kV4HeaderSize = 108;
constexpr uint32_t kV5HeaderSize = 124;

// Bytes of one colour table entry after each header kind.
constexpr uint32_t kRgbTripleSize = 3;        // after a core header
constexpr uint32_t kRgbQuadSize = 4;          // after any other header

// Offsets of the core header's fields.
constexpr uint32_t kCoreWidth = 4;
constexpr uint32_t kCoreHeight = 6;
constexpr uint32_t kCoreBitCount = 10;
// Offsets of the info header's fields, the same in V4 and V5 headers.
constexpr uint32_t kInfoWidth = 4;
constexpr uint32_t kInfoHeight = 8;
constexpr uint32_t kInfoBitCount = 14;
constexpr uint32_t kInfoCompression = 16;
constexpr uint32_t kInfoClrUsed = 32;
// Bit-field masks: inside a header of 52 bytes or more, else right
// behind a 40-byte header.
constexpr uint32_t kInfoRedMask = 40;
constexpr uint32_t kInfoGreenMask = 44;
constexpr uint32_t kInfoBlueMask = 48;

inline uint16_t ReadU16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The fields of a header as stored: width and height signed for an info
// header, unsigned 16-bit for a core one, which has no compression and no
// biClrUsed (both read as 0).
struct DibHeaderFields {
    uint32_t headerSize;
    int64_t width;
    int64_t height;
    uint32_t bitCount;
    uint32_t compression;
    uint32_t clrUsed;
    uint32_t colorEntrySize;  // kRgbTripleSize or kRgbQuadSize
};

// Reads the fields of the header at header, which must hold 12 bytes for
// a core header and 36 for any other.
inline DibHeaderFields ReadDibHeaderFields(const uint8_t *header) {
    DibHeaderFields f{};
    f.headerSize = ReadU32(header);
    if (f.headerSize == kCoreHeaderSize) {
        f.width = ReadU16(header + kCoreWidth);
        f.height = ReadU16(header + kCoreHeight);
        f.bitCount = ReadU16(header + kCoreBitCount);
        f.colorEntrySize = kRgbTripleSize;
    } else {
        f.width = static_cast<int32_t>(ReadU32(header + kInfoWidth));
        f.height = static_cast<int32_t>(ReadU32(header + kInfoHeight));
        f.bitCount = ReadU16(header + kInfoBitCount);
        f.compression = ReadU32(header + kInfoCompression);
        f.clrUsed = ReadU32(header + kInfoClrUsed);
        f.colorEntrySize = kRgbQuadSize;
    }
    return f;
}

}  // namespace wingif::dib
