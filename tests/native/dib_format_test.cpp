// DIB headers and scan lines as the saves read them: header sizes, masks,
// tables, directions, and the blocks that must be refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bridge/dib/dib_format.h"

using namespace wingif::dib;

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low 16 bits of v with the low byte first, the order DIB fields have in memory.
// Nothing is bounds-checked: the caller must have sized b to hold at + 2 bytes.
void Put16(Bytes &b, size_t at, uint32_t v) { b[at] = v & 0xFF; b[at + 1] = (v >> 8) & 0xFF; }
void Put32(Bytes &b, size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF; }

// An info-family header of headerSize bytes followed by room for extra
// bytes (masks, table, pixels).
Bytes InfoDib(uint32_t headerSize, int32_t width, int32_t height, uint16_t bits, uint32_t compression,
              uint32_t clrUsed, size_t extra) {
    // The zero fill matters: fields not stored below, such as the image size at offset 20, read as
    // 0. The last store covers bytes 32 to 35, so headerSize + extra must be at least 36; the
    // 20-byte header case meets this only through its 100 extra bytes.
    Bytes b(headerSize + extra, 0);
    Put32(b, 0, headerSize);
    // The cast keeps the two's complement bits, so a height of -2 is stored as 0xFFFFFFFE and
    // marks a top-down image.
    Put32(b, 4, static_cast<uint32_t>(width));
    Put32(b, 8, static_cast<uint32_t>(height));
    Put16(b, 12, 1);
    Put16(b, 14, bits);
    Put32(b, 16, compression);
    Put32(b, 32, clrUsed);
    return b;
}

// pixelOffset and colorCount are compared only when status is kDibOk; in the refused cases they
// have no effect.
struct HeaderCase {
    const char *name;
    Bytes dib;
    DibStatus status;
    uint64_t pixelOffset;
    uint32_t colorCount;
};

TEST(DibHeader, LayoutsAndRefusals) {
    Bytes core(12 + 3 * 2 + 4, 0);  // 1-bit core header, 2 triples, one row
    // A core header has 16-bit width and height at offsets 4 and 6, then planes and depth at 8 and
    // 10, so InfoDib cannot build it.
    Put32(core, 0, 12); Put16(core, 4, 5); Put16(core, 6, 1); Put16(core, 8, 1); Put16(core, 10, 1);
    // Offsets are header + masks + table: 40 + 2 * 4 = 48 for two colours, 40 + 12 = 52 for three
    // masks. A 24-bit table moves the pixels but counts no colours. "pixels cut short" needs 4
    // rows of 12 bytes, 48, and has 47. For "table past the block", 4 * 0xFFFFFFFF computed in 32
    // bits would wrap to -4 and give offset 36, seemingly inside the block. The 65536 cases also
    // lack pixel data, so they require the size limit to be reported ahead of truncation.
    const HeaderCase cases[] = {
        {"core 1-bit", core, kDibOk, 12 + 6, 2},
        {"8-bit biClrUsed 2", InfoDib(40, 3, 2, 8, kCompressionRgb, 2, 8 + 8), kDibOk, 48, 2},
        {"8-bit full table", InfoDib(40, 4, 1, 8, kCompressionRgb, 0, 1024 + 4), kDibOk, 40 + 1024, 256},
        {"bit fields after a 40-byte header", InfoDib(40, 2, 2, 32, kCompressionBitFields, 0, 12 + 16), kDibOk, 52, 0},
        {"V5 keeps its masks inside", InfoDib(124, 2, -2, 16, kCompressionBitFields, 0, 8), kDibOk, 124, 0},
        {"24-bit with an optional table", InfoDib(40, 1, 1, 24, kCompressionRgb, 3, 12 + 4), kDibOk, 52, 0},
        {"RLE8", InfoDib(40, 2, 2, 8, kCompressionRle8, 0, 1100), kDibCompressed, 0, 0},
        {"RLE4", InfoDib(40, 2, 2, 4, kCompressionRle4, 0, 100), kDibCompressed, 0, 0},
        {"JPEG", InfoDib(40, 2, 2, 0, kCompressionJpeg, 0, 100), kDibBadDepth, 0, 0},
        {"PNG 24", InfoDib(40, 2, 2, 24, kCompressionPng, 0, 100), kDibCompressed, 0, 0},
        {"bit fields on 24 bits", InfoDib(40, 2, 2, 24, kCompressionBitFields, 0, 100), kDibBadDepth, 0, 0},
        {"3 bits a pixel", InfoDib(40, 2, 2, 3, kCompressionRgb, 0, 100), kDibBadDepth, 0, 0},
        {"zero width", InfoDib(40, 0, 2, 24, kCompressionRgb, 0, 100), kDibBadHeader, 0, 0},
        {"negative width", InfoDib(40, -4, 2, 24, kCompressionRgb, 0, 100), kDibBadHeader, 0, 0},
        {"zero height", InfoDib(40, 2, 0, 24, kCompressionRgb, 0, 100), kDibBadHeader, 0, 0},
        {"unknown header size", InfoDib(20, 2, 2, 24, kCompressionRgb, 0, 100), kDibBadHeader, 0, 0},
        {"65536 wide", InfoDib(40, 65536, 1, 1, kCompressionRgb, 0, 8), kDibTooLarge, 0, 0},
        {"65536 high", InfoDib(40, 1, -65536, 1, kCompressionRgb, 0, 8), kDibTooLarge, 0, 0},
        {"pixels cut short", InfoDib(40, 4, 4, 24, kCompressionRgb, 0, 47), kDibTruncated, 0, 0},
        {"table past the block", InfoDib(40, 1, 1, 24, kCompressionRgb, 0xFFFFFFFF, 16), kDibTruncated, 0, 0},
        {"masks past the block", InfoDib(40, 1, 1, 32, kCompressionBitFields, 0, 8), kDibTruncated, 0, 0},
    };
    for (const HeaderCase &c : cases) {
        SCOPED_TRACE(c.name);
        DibLayout layout;
        // An ASSERT ends the whole test, so after a wrong status the remaining cases do not run.
        ASSERT_EQ(c.status, ParseDibHeader(c.dib.data(), c.dib.size(), &layout));
        if (c.status != kDibOk) continue;
        EXPECT_EQ(c.pixelOffset, layout.pixelOffset);
        EXPECT_EQ(c.colorCount, layout.colorCount);
    }
}

TEST(DibRows, EveryDepthReadsItsColours) {
    // 2 x 2 pixels; rows listed top first in the expectations.
    struct RowCase {
        const char *name;
        Bytes dib;
        Rgb top[2];
        Rgb bottom[2];
    };
    // 16-bit 5-6-5 top-down: white and pure green 0x20 of 0x3F.
    Bytes rgb565 = InfoDib(40, 2, -2, 16, kCompressionBitFields, 0, 12 + 8);
    // With a 40-byte header the red, green and blue masks sit at 40, 44 and 48, and the pixels
    // start at 52. The 6-bit green 0x20 is expected as 0x82: 0x80 from shifting it up, 0x02 from
    // its top bits repeated below.
    Put32(rgb565, 40, 0xF800); Put32(rgb565, 44, 0x07E0); Put32(rgb565, 48, 0x001F);
    Put16(rgb565, 52, 0xFFFF); Put16(rgb565, 54, 0x20 << 5);
    Put16(rgb565, 56, 0x001F); Put16(rgb565, 58, 0x0000);
    // 16-bit 5-5-5 bottom-up (no masks): scan line 0 is the bottom row.
    Bytes rgb555 = InfoDib(40, 2, 2, 16, kCompressionRgb, 0, 8);
    // These two pixels come first in memory but are expected as the bottom row: full red, then
    // blue 1 widened to 8.
    Put16(rgb555, 40, 0x7C00); Put16(rgb555, 42, 0x0001);
    Put16(rgb555, 44, 0x03E0); Put16(rgb555, 46, 0x7FFF);
    // 32-bit with masks in a V4 header, red in the low byte.
    Bytes swapped = InfoDib(108, 2, -2, 32, kCompressionBitFields, 0, 16);
    // The V4 header holds the masks itself, at the same offsets 40 to 48, so the pixels follow
    // directly at 108.
    Put32(swapped, 40, 0x000000FF); Put32(swapped, 44, 0x0000FF00); Put32(swapped, 48, 0x00FF0000);
    // No mask covers the high byte 0xFF, so it must not show: the pixel reads red 0x30, green
    // 0x20, blue 0x10.
    Put32(swapped, 108, 0xFF102030); Put32(swapped, 112, 0x00000001);
    Put32(swapped, 116, 0x00010000); Put32(swapped, 120, 0x00000000);
    // 24-bit top-down, rows padded to 8 bytes.
    Bytes rgb24 = InfoDib(40, 2, -2, 24, kCompressionRgb, 0, 16);
    // Pixels are stored blue first, so bytes 1, 2, 3 are expected as red 3, green 2, blue 1. The
    // zeros pad each 6-byte row to a multiple of 4.
    const uint8_t p24[] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    std::memcpy(rgb24.data() + 40, p24, sizeof p24);
    // 2-bit with 3 table entries: index 3 has none and reads black.
    Bytes two = InfoDib(40, 2, -2, 2, kCompressionRgb, 3, 12 + 8);
    // Table entries lie in memory as blue, green, red and a spare byte, so the little-endian value
    // 0x000000FF is blue, not red.
    Put32(two, 40, 0x000000FF); Put32(two, 44, 0x0000FF00); Put32(two, 48, 0x00FF0000);
    // Two pixels use only the top 4 bits, yet a row still takes 4 bytes, which puts the next one
    // at 56.
    two[52] = 0x1B;  // 00 01 10 11 -> pixels 0, 1
    two[56] = 0xB0;  // 10 11 -> pixels 2, 3
    const RowCase cases[] = {
        {"565 top-down", rgb565, {{255, 255, 255}, {0, 0x82, 0}}, {{0, 0, 255}, {0, 0, 0}}},
        {"555 bottom-up", rgb555, {{0, 255, 0}, {255, 255, 255}}, {{255, 0, 0}, {0, 0, 8}}},
        {"32-bit swapped masks", swapped, {{0x30, 0x20, 0x10}, {1, 0, 0}}, {{0, 0, 1}, {0, 0, 0}}},
        {"24-bit padded", rgb24, {{3, 2, 1}, {6, 5, 4}}, {{9, 8, 7}, {12, 11, 10}}},
        {"2-bit short table", two, {{0, 0, 255}, {0, 255, 0}}, {{255, 0, 0}, {0, 0, 0}}},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.name);
        DibLayout layout;
        ASSERT_EQ(kDibOk, ParseDibHeader(c.dib.data(), c.dib.size(), &layout));
        Rgb row[2];
        for (int r = 0; r < 2; ++r) {
            // Row r counts from the top of the picture for both directions; DibRowAddress has to
            // turn it into the stored scan line, which lets one loop check bottom-up and top-down
            // images alike.
            ReadDibRow(c.dib.data(), layout, DibRowAddress(c.dib.data(), layout, r), row);
            const Rgb *want = r == 0 ? c.top : c.bottom;
            for (int x = 0; x < 2; ++x) {
                EXPECT_EQ(want[x].red, row[x].red) << "row " << r << " x " << x;
                EXPECT_EQ(want[x].green, row[x].green) << "row " << r << " x " << x;
                EXPECT_EQ(want[x].blue, row[x].blue) << "row " << r << " x " << x;
            }
        }
    }
}

TEST(DibRows, ChannelsWidenAsGdiDoes) {
    // Narrow channels are expected with their top bits repeated below: 0x10 of 5 bits gives 0x80 +
    // 0x04 = 0x84. Ten bits lose their low two, 0x200 becoming 0x80. An empty mask gives 0, and a
    // single bit at position 31 must still widen to 0xFF.
    const struct { uint32_t mask; uint32_t pixel; uint8_t want; } cases[] = {
        {0x1F, 0x1F, 0xFF}, {0x1F, 0x10, 0x84}, {0x1F, 0x01, 0x08}, {0x3F << 5, 0x3F << 5, 0xFF},
        {0x3F << 5, 0x01 << 5, 0x04}, {0x3FF, 0x3FF, 0xFF}, {0x3FF, 0x200, 0x80}, {0, 0xFFFF, 0}, {1u << 31, 1u << 31, 0xFF},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.want, WidenChannel(c.pixel, MakeChannelMask(c.mask))) << std::hex << c.mask << " " << c.pixel;
}

}  // namespace

namespace {

// Headers with random fields over blocks of random sizes: every one is
// either refused or read row by row within its block (ASan watches).
TEST(DibHeader, RandomHeadersStayInsideTheirBlock) {
    // The fixed seed makes every run build the same 20000 blocks, so a failure can be repeated.
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps by definition. The shift drops the low bits, which repeat with
    // short periods in such a generator, and leaves values below 2^24.
    auto next = [&seed] { seed = seed * 1103515245u + 12345u; return seed >> 8; };
    const uint32_t sizes[] = {12, 40, 52, 56, 108, 124, 64, 41};
    const uint16_t depths[] = {1, 2, 4, 8, 16, 24, 32, 0, 3};
    const uint32_t compressions[] = {0, 3, 6, 1, 2, 4, 5, 7};
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        // Sizes run from 4 to 603; the minimum of 4 leaves room for the header size copied in
        // below.
        const size_t blockSize = 4 + next() % 600;
        std::vector<uint8_t> block(blockSize);
        for (auto &b : block) b = static_cast<uint8_t>(next());
        const uint32_t headerSize = sizes[next() % 8];
        std::memcpy(block.data(), &headerSize, 4);
        // Plausible fields replace the random bytes so that some headers get past the first
        // checks. Each store is guarded by the block size it needs, here 16 for bytes 4 to 15.
        // Core headers keep random bytes, their fields being laid out differently.
        if (blockSize >= 16 && headerSize != 12) {
            // The remainder is taken unsigned and then shifted: width is -2 to 37, height -20 to
            // 19, so zero, negative widths and both row directions occur.
            const int32_t width = static_cast<int32_t>(next() % 40) - 2, height = static_cast<int32_t>(next() % 40) - 20;
            std::memcpy(block.data() + 4, &width, 4);
            std::memcpy(block.data() + 8, &height, 4);
            block[14] = static_cast<uint8_t>(depths[next() % 9]);
            block[15] = 0;
        }
        if (blockSize >= 20 && headerSize != 12) std::memcpy(block.data() + 16, &compressions[next() % 8], 4);
        if (blockSize >= 36 && headerSize != 12) {
            // About one time in four the count can reach 2^24 - 1, a table far larger than the
            // block; otherwise it is 0 to 19.
            const uint32_t clrUsed = next() % 4 == 0 ? next() : next() % 20;
            std::memcpy(block.data() + 32, &clrUsed, 4);
        }
        // Exactly the block's bytes, so that ASan sees any read past it.
        uint8_t *exact = new uint8_t[blockSize];
        std::memcpy(exact, block.data(), blockSize);
        DibLayout layout;
        if (ParseDibHeader(exact, blockSize, &layout) == kDibOk) {
            ++accepted;
            // The row has exactly width entries, so a write beyond the last pixel is caught as
            // well as a read past the block. Colours are not compared here.
            std::vector<Rgb> row(layout.width);
            for (uint32_t y = 0; y < layout.height; ++y) ReadDibRow(exact, layout, DibRowAddress(exact, layout, y), row.data());
        }
        delete[] exact;
    }
    // Guards against an empty pass: if nearly every header were refused, the row reading above
    // would hardly be exercised.
    EXPECT_GT(accepted, 100);
}

}  // namespace
