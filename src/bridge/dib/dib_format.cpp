// Reading packed DIBs: headers, masks, colour tables and scan lines.
#include "bridge/dib/dib_format.h"

namespace wingif::dib {
namespace {

// Turns a packed DIB into rows of colours by offset arithmetic on its bytes. ParseDibHeader must
// succeed first: it fills the DibLayout that the other functions trust without checking again.
// DibRowAddress then finds the scan line of a picture row, and ReadDibRow expands that line,
// through DibTableColour for indexed pixels or the channel masks for 16 and 32-bit ones. The
// functions keep no state between calls, so the same block must accompany its layout each time.
constexpr uint32_t kMaskBytes = 12;  // three masks behind a 40-byte header

bool KnownDepth(uint32_t bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Reads a value from a possibly unaligned little-endian pixel.
inline uint32_t PixelAt(const uint8_t *scanLine, uint32_t x, uint32_t bytes) {
    const uint8_t *p = scanLine + static_cast<uint64_t>(x) * bytes;
    return bytes == 2 ? ReadU16(p) : ReadU32(p);
}

}  // namespace

// A mask of 0x03E0 gives shift 5 and bits 5. An empty mask returns early with bits 0, since the
// search for its lowest set bit would never end.
ChannelMask MakeChannelMask(uint32_t mask) {
    ChannelMask channel;
    channel.mask = mask;
    if (mask == 0) return channel;
    while (!(mask & 1u)) { mask >>= 1; ++channel.shift; }
    while (mask & 1u) { mask >>= 1; ++channel.bits; }
    return channel;
}

uint8_t WidenChannel(uint32_t pixel, const ChannelMask &channel) {
    // An absent channel reads as 0; with no bits to add, the repeating loop below could not
    // finish.
    if (channel.bits == 0) return 0;
    uint32_t value = (pixel & channel.mask) >> channel.shift;
    // A mask with holes reads its lowest run of bits.
    if (channel.bits < 32) value &= (1u << channel.bits) - 1u;
    // Wide channels keep their top 8 bits: a 10-bit 0x3FF drops two bits and gives 0xFF.
    if (channel.bits >= 8) return static_cast<uint8_t>(value >> (channel.bits - 8));
    uint32_t widened = 0;
    int filled = 0;
    // Repeats the value until at least 8 bits are filled, then drops the surplus low ones. Five
    // bits 0x10 become ten bits 0x210, and shifting out two leaves 0x84.
    while (filled < 8) {
        widened = (widened << channel.bits) | value;
        filled += channel.bits;
    }
    return static_cast<uint8_t>(widened >> (filled - 8));
}

DibStatus ParseDibHeader(const uint8_t *block, uint64_t blockSize, DibLayout *layout) {
    *layout = DibLayout();
    const bool sized = blockSize != 0;
    if (sized && blockSize < 4) return kDibTruncated;
    const uint32_t headerSize = ReadU32(block);
    if (headerSize != kCoreHeaderSize && headerSize < kInfoHeaderSize) return kDibBadHeader;
    // Must precede the field reads below, which reach past the four size bytes checked so far.
    if (sized && blockSize < headerSize) return kDibTruncated;
    layout->headerSize = headerSize;

    const DibHeaderFields fields = ReadDibHeaderFields(block);
    int64_t width = fields.width;
    int64_t height = fields.height;
    const uint32_t clrUsed = fields.clrUsed;
    layout->bitCount = fields.bitCount;
    layout->compression = fields.compression;
    layout->colorEntrySize = fields.colorEntrySize;
    if (width <= 0 || height == 0) return kDibBadHeader;
    // The 64-bit height lets even the lowest 32-bit value be negated without overflow.
    if (height < 0) { layout->topDown = true; height = -height; }
    // Runs before the compression switch, so a bit count of 0 is reported as a bad depth whatever
    // the compression says.
    if (!KnownDepth(layout->bitCount)) return kDibBadDepth;

    uint64_t tableOffset = headerSize;
    switch (layout->compression) {
    case kCompressionRgb:
        if (layout->bitCount == 16) {
            layout->red = MakeChannelMask(0x7C00);
            layout->green = MakeChannelMask(0x03E0);
            layout->blue = MakeChannelMask(0x001F);
        } else if (layout->bitCount == 32) {
            layout->red = MakeChannelMask(0x00FF0000);
            layout->green = MakeChannelMask(0x0000FF00);
            layout->blue = MakeChannelMask(0x000000FF);
        }
        break;
    case kCompressionBitFields:
    case kCompressionAlphaBitFields: {
        if (layout->bitCount != 16 && layout->bitCount != 32) return kDibBadDepth;
        // Offset 40 serves both layouts: masks inside a larger header start there, and so do masks
        // placed behind a 40-byte one.
        const uint8_t *masks = block + kInfoRedMask;
        if (headerSize < kMaskedHeaderSize) {
            // A 40-byte header: the masks follow it, before the colour table.
            const uint32_t extra = layout->compression == kCompressionAlphaBitFields ? 16 : kMaskBytes;
            if (sized && blockSize < uint64_t{headerSize} + extra) return kDibTruncated;
            tableOffset += extra;
        }
        layout->red = MakeChannelMask(ReadU32(masks));
        layout->green = MakeChannelMask(ReadU32(masks + (kInfoGreenMask - kInfoRedMask)));
        layout->blue = MakeChannelMask(ReadU32(masks + (kInfoBlueMask - kInfoRedMask)));
        break;
    }
    case kCompressionRle8:
    case kCompressionRle4:
    case kCompressionJpeg:
    case kCompressionPng:
        return kDibCompressed;
    default:
        return kDibCompressed;
    }

    // The table holds biClrUsed entries, or a full table for indexed pixels.
    uint64_t tableEntries = clrUsed;
    if (tableEntries == 0 && layout->bitCount <= 8) tableEntries = uint64_t{1} << layout->bitCount;
    layout->colorTableOffset = static_cast<uint32_t>(tableOffset);
    // Uses the entry count as declared, before it is cut down below, because the pixels start
    // after the whole stored table. An 8-bit DIB with a 40-byte header and biClrUsed 0 has its
    // pixels at 40 + 256 * 4 = 1064.
    const uint64_t pixelOffset = tableOffset + tableEntries * layout->colorEntrySize;
    const uint64_t stride = DibStride(layout->bitCount, static_cast<uint64_t>(width));
    if (width > kMaxGifSide || height > kMaxGifSide) return kDibTooLarge;
    // The first test keeps the subtraction from wrapping below zero, and the side limit just above
    // keeps the product small.
    if (sized && (pixelOffset > blockSize || stride * static_cast<uint64_t>(height) > blockSize - pixelOffset))
        return kDibTruncated;
    // Entries beyond what the pixels can index are never read.
    if (layout->bitCount <= 8 && tableEntries > (uint64_t{1} << layout->bitCount))
        tableEntries = uint64_t{1} << layout->bitCount;
    // Deeper pixels hold no indices, so their table is skipped: it counts in pixelOffset but not
    // in colorCount.
    if (layout->bitCount > 8) tableEntries = 0;
    layout->colorCount = static_cast<uint32_t>(tableEntries);
    layout->width = static_cast<uint32_t>(width);
    layout->height = static_cast<uint32_t>(height);
    layout->pixelOffset = pixelOffset;
    layout->stride = stride;
    return kDibOk;
}

bool IsIndexedForGif(const DibLayout &layout) {
    return layout.compression == kCompressionRgb &&
           (layout.bitCount == 1 || layout.bitCount == 4 || layout.bitCount == 8);
}

Rgb DibTableColour(const uint8_t *block, const DibLayout &layout, uint32_t index) {
    if (index >= layout.colorCount) return Rgb{0, 0, 0};
    const uint8_t *entry = block + layout.colorTableOffset + uint64_t{index} * layout.colorEntrySize;
    return Rgb{entry[2], entry[1], entry[0]};
}

const uint8_t *DibRowAddress(const uint8_t *block, const DibLayout &layout, uint32_t row) {
    const uint64_t scanLine = layout.topDown ? row : layout.height - 1 - row;
    return block + layout.pixelOffset + scanLine * layout.stride;
}

void ReadDibRow(const uint8_t *block, const DibLayout &layout, const uint8_t *scanLine, Rgb *out) {
    const uint32_t width = layout.width;
    switch (layout.bitCount) {
    case 1: case 2: case 4: case 8: {
        Rgb table[256];
        const uint32_t entries = 1u << layout.bitCount;
        // Fills a slot for every value a pixel can hold, so the loop below needs no bounds check.
        // A 4-bit DIB with 10 colours gets black in slots 10 to 15.
        for (uint32_t i = 0; i < entries; ++i) table[i] = DibTableColour(block, layout, i);
        const uint32_t bits = layout.bitCount;
        const uint32_t perByte = 8 / bits;
        const uint32_t valueMask = entries - 1;
        for (uint32_t x = 0; x < width; ++x) {
            // The leftmost pixel sits in the highest bits of its byte. At 1 bit, x = 10 reads byte
            // 1 with shift 5.
            const uint32_t shift = (perByte - 1 - x % perByte) * bits;
            out[x] = table[(scanLine[x / perByte] >> shift) & valueMask];
        }
        break;
    }
    case 24:
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t *p = scanLine + uint64_t{x} * 3;
            out[x] = Rgb{p[2], p[1], p[0]};
        }
        break;
    case 16:
    case 32: {
        const uint32_t bytes = layout.bitCount / 8;
        // With these masks each channel is a whole byte, so copying bytes gives what WidenChannel
        // would.
        const bool plain32 = bytes == 4 && layout.red.mask == 0x00FF0000 &&
                             layout.green.mask == 0x0000FF00 && layout.blue.mask == 0x000000FF;
        if (plain32) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t *p = scanLine + uint64_t{x} * 4;
                out[x] = Rgb{p[2], p[1], p[0]};
            }
            break;
        }
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t pixel = PixelAt(scanLine, x, bytes);
            out[x] = Rgb{WidenChannel(pixel, layout.red), WidenChannel(pixel, layout.green),
                         WidenChannel(pixel, layout.blue)};
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace wingif::dib
