// Reading packed DIBs without GDI: the header in its three sizes (12-byte
// core, 40-byte info, 108/124-byte V4/V5), bit-field masks, the colour
// table and scan lines of 1, 2, 4, 8, 16, 24 and 32 bits a pixel, turned
// into colours one row at a time.
#pragma once

#include <stdint.h>

#include "bridge/dib/dib_header.h"
#include "quantize/rgb.h"

namespace wingif::dib {

using wingif::quantize::Rgb;

// Compression values that the reader knows.
constexpr uint32_t kCompressionRgb = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr uint32_t kCompressionRle4 = 2;
constexpr uint32_t kCompressionBitFields = 3;
constexpr uint32_t kCompressionJpeg = 4;
constexpr uint32_t kCompressionPng = 5;
constexpr uint32_t kCompressionAlphaBitFields = 6;
constexpr uint32_t kMaxGifSide = 65535;  // GIF sizes are 16-bit fields
constexpr uint32_t kFileHeaderSize = 14;  // "BM" file header before a DIB

// Bytes of one scan line: bitCount * width bits, rounded up to whole
// DWORDs as DIB scan lines are.
inline uint64_t DibStride(uint64_t bitCount, uint64_t width) {
    constexpr uint64_t kScanLineAlignBits = 32;
    constexpr uint64_t kBitsPerByte = 8;
    return (bitCount * width + kScanLineAlignBits - 1) / kScanLineAlignBits * (kScanLineAlignBits / kBitsPerByte);
}

// Outcome of ParseDibHeader; the bridge reports every failure as "Color
// format is not supported.".
enum DibStatus {
    kDibOk = 0,
    kDibTruncated,       // the block is shorter than header, table or pixels
    kDibBadHeader,       // unknown header size, zero or negative width, zero height
    kDibCompressed,      // RLE, JPEG or PNG pixels
    kDibBadDepth,        // a bit count outside 1, 2, 4, 8, 16, 24, 32
    kDibTooLarge,        // wider or higher than a GIF can describe
};

// Channel of a bit-field pixel: where its bits are and how to widen them
// to 8 bits.
struct ChannelMask {
    uint32_t mask = 0;
    int shift = 0;   // position of the lowest bit
    int bits = 0;    // number of contiguous bits from shift
};

// What a DIB header says, checked against the size of its block.
struct DibLayout {
    uint32_t headerSize = 0;
    uint32_t width = 0;
    uint32_t height = 0;        // rows, whatever the direction
    bool topDown = false;       // negative height: the first row in memory is the top one
    uint32_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t colorCount = 0;    // entries of the colour table in the block
    uint32_t colorEntrySize = 0;  // 3 (core) or 4 (RGBQUAD)
    uint32_t colorTableOffset = 0;
    uint64_t pixelOffset = 0;   // from the start of the header
    uint64_t stride = 0;        // bytes from one scan line to the next
    ChannelMask red, green, blue;  // 16 and 32-bit pixels
};

// Reads and checks the header at block (blockSize bytes: header, table and
// pixels). A zero blockSize means the size is unknown and is not checked.
DibStatus ParseDibHeader(const uint8_t *block, uint64_t blockSize, DibLayout *layout);

// True for a DIB whose pixels are indices at a depth the GIF rows take as
// they are (1, 4 or 8 bits, uncompressed).
bool IsIndexedForGif(const DibLayout &layout);

// Colour table entry index, black when the table has no such entry.
Rgb DibTableColour(const uint8_t *block, const DibLayout &layout, uint32_t index);

// Address of GIF row `row` (0 at the top) in the block.
const uint8_t *DibRowAddress(const uint8_t *block, const DibLayout &layout, uint32_t row);

// Converts one scan line into width colours. Indices past the colour table
// read as black; alpha bits are ignored.
void ReadDibRow(const uint8_t *block, const DibLayout &layout, const uint8_t *scanLine, Rgb *out);

// Widens the channel bits of a pixel value to 8 bits by repeating them, as
// GDI does (5 bits 0x1F give 0xFF).
uint8_t WidenChannel(uint32_t pixel, const ChannelMask &channel);

ChannelMask MakeChannelMask(uint32_t mask);

}  // namespace wingif::dib
