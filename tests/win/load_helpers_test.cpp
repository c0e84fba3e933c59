// The DIB header and palette helpers, compiled into this program and run
// against real GIF records of the DLL and real GDI palettes.
#include "load_support.h"

#include "bridge/dib_helpers.h"

using namespace load_test;

// The helpers report through the thread's code; here that is the DLL's.
void SetThreadError(int code) { SetGifError(code); }

namespace {

// Room for a 40-byte header followed by 256 four-byte colours, all zero to start with. The
// alignment matters because the bytes are accessed through header struct pointers that hold 32-bit
// fields.
struct HeaderBytes {
    alignas(4) uint8_t bytes[40 + 256 * 4] = {};
};

// Writes just the first 40 bytes, whose layout V4 and V5 headers share, so a size of 108 or 124
// changes biSize and nothing else. The colour table stays zero until a test fills it.
HeaderBytes InfoHeader(DWORD size, WORD bitCount, DWORD clrUsed) {
    HeaderBytes h;
    auto *info = reinterpret_cast<BITMAPINFOHEADER *>(h.bytes);
    info->biSize = size;
    info->biWidth = 4;
    info->biHeight = 4;
    info->biPlanes = 1;
    info->biBitCount = bitCount;
    info->biClrUsed = clrUsed;
    return h;
}

// The 12-byte core header has no clrUsed field and its table uses three-byte colours, so the
// colour count can come from the bit count alone.
HeaderBytes CoreHeader(WORD bitCount) {
    HeaderBytes h;
    auto *core = reinterpret_cast<BITMAPCOREHEADER *>(h.bytes);
    core->bcSize = 12;
    core->bcWidth = 4;
    core->bcHeight = 4;
    core->bcPlanes = 1;
    core->bcBitCount = bitCount;
    return h;
}

// The caller owns the returned handle, must check it for null and must close it with CloseGifFile.
HGLOBAL OpenFixture(const Bytes &gif) {
    GifFile f = WriteGif(gif, "helpers.gif");
    return OpenGifFileW(f.wide.c_str(), GIF_OPEN_READ);
}

}  // namespace

// The cases fix two rules. A nonzero biClrUsed gives the count, cut to a WORD, so 0x10003 counts
// as 3; otherwise 1, 4 and 8 bits give 2, 16 and 256, and other depths give 0. The table size is
// the count times 4, or times 3 after a core header: 16 colours take 64 bytes or 48.
TEST(DibHelpers, ColorCountAndTableSize) {
    struct Case {
        const char *what;
        HeaderBytes header;
        WORD count;
        DWORD tableBytes;
    } cases[] = {
        {"1 bit", InfoHeader(40, 1, 0), 2, 8},
        {"4 bits", InfoHeader(40, 4, 0), 16, 64},
        {"8 bits", InfoHeader(40, 8, 0), 256, 1024},
        {"2 bits", InfoHeader(40, 2, 0), 0, 0},
        {"16 bits", InfoHeader(40, 16, 0), 0, 0},
        {"24 bits", InfoHeader(40, 24, 0), 0, 0},
        {"32 bits", InfoHeader(40, 32, 0), 0, 0},
        {"clrUsed wins", InfoHeader(40, 8, 5), 5, 20},
        {"clrUsed low 16 bits", InfoHeader(40, 8, 0x10003), 3, 12},
        {"V4 header", InfoHeader(108, 4, 0), 16, 64},
        {"V5 header with clrUsed", InfoHeader(124, 8, 7), 7, 28},
        {"core 4 bits", CoreHeader(4), 16, 48},
        {"core 8 bits", CoreHeader(8), 256, 768},
        {"core 24 bits", CoreHeader(24), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.count, DibColorCount(c.header.bytes));
        EXPECT_EQ(c.tableBytes, DibColorTableSize(c.header.bytes));
    }
}

TEST(DibHelpers, PaletteHoldsTheTableColours) {
    HeaderBytes h = InfoHeader(40, 8, 4);
    auto *info = reinterpret_cast<BITMAPINFO *>(h.bytes);
    // RGBQUAD stores blue first, so {1, 2, 3, 9} is red 3, green 2, blue 1. The reserved 9 is
    // there to show that it does not leak into peFlags.
    const RGBQUAD quads[4] = {{1, 2, 3, 9}, {0x10, 0x20, 0x30, 9}, {0xFF, 0, 0x80, 9}, {0, 0xFF, 0xFE, 9}};
    std::memcpy(info->bmiColors, quads, sizeof quads);
    HPALETTE palette = CreateDibPalette(info);
    ASSERT_NE(nullptr, palette);
    PALETTEENTRY entries[8] = {};
    // Eight entries are requested but four must come back, which proves the palette is sized by
    // biClrUsed and not by the 256 colours that 8 bits allow.
    ASSERT_EQ(4u, GetPaletteEntries(palette, 0, 8, entries));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quads[i].rgbRed, entries[i].peRed) << i;
        EXPECT_EQ(quads[i].rgbGreen, entries[i].peGreen) << i;
        EXPECT_EQ(quads[i].rgbBlue, entries[i].peBlue) << i;
        EXPECT_EQ(0, entries[i].peFlags) << i;
    }
    DeleteObject(palette);

    // Through a handle: the block's lock count is left as it was.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof h.bytes);
    // This lock is deliberately held across the next call. The count must still be 1 afterwards,
    // so a helper that unlocked once too often or too seldom would show up.
    std::memcpy(GlobalLock(block), h.bytes, sizeof h.bytes);
    palette = CreateDibPaletteFromHandle(block);
    EXPECT_NE(nullptr, palette);
    EXPECT_EQ(1u, GlobalFlags(block) & GMEM_LOCKCOUNT);
    GlobalUnlock(block);
    DeleteObject(palette);
    // The same call again from an unlocked block, where the count has to return to 0.
    palette = CreateDibPaletteFromHandle(block);
    EXPECT_NE(nullptr, palette);
    EXPECT_EQ(0u, GlobalFlags(block) & GMEM_LOCKCOUNT);
    DeleteObject(palette);
    GlobalFree(block);
}

// The first two headers do have 256 colours by DibColorCount, yet no palette is expected, because
// their size is not 40. The third has the right size but a colour count of 0. Null input gives
// null as well.
TEST(DibHelpers, NoPaletteForHeadersItCannotRead) {
    struct Case {
        const char *what;
        HeaderBytes header;
    } cases[] = {
        {"core header", CoreHeader(8)},
        {"V4 header", InfoHeader(108, 8, 0)},
        {"no table entries", InfoHeader(40, 24, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nullptr, CreateDibPalette(reinterpret_cast<const BITMAPINFO *>(c.header.bytes)));
    }
    EXPECT_EQ(nullptr, CreateDibPalette(nullptr));
    EXPECT_EQ(nullptr, CreateDibPaletteFromHandle(nullptr));
}

TEST(DibHelpers, PaletteIndexTableOverwritesOnlyItsBytes) {
    HeaderBytes h = InfoHeader(40, 8, 4);
    // Marks 16 bytes with distinct values, so that each byte left alone can be recognised later.
    for (int i = 0; i < 16; ++i) h.bytes[40 + i] = static_cast<uint8_t>(0xA0 + i);
    MakePaletteIndexTable(reinterpret_cast<BITMAPINFO *>(h.bytes));
    // Four colours become four 16-bit little-endian indexes, 0 to 3, filling 8 bytes. The old
    // table took 16, and its second half, 0xA8 to 0xAF, must survive.
    const uint8_t want[16] = {0, 0, 1, 0, 2, 0, 3, 0, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
    EXPECT_EQ(0, std::memcmp(want, h.bytes + 40, 16));

    // With biClrUsed at 0 nothing is written, although DibColorCount would report 256 for this
    // header. The index table follows the field itself.
    HeaderBytes none = InfoHeader(40, 8, 0);
    for (int i = 0; i < 16; ++i) none.bytes[40 + i] = 0x5A;
    MakePaletteIndexTable(reinterpret_cast<BITMAPINFO *>(none.bytes));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(0x5A, none.bytes[40 + i]);
}

TEST(DibHelpers, GifHeaderDescribesTheScreenAndTheTableInUse) {
    struct Case {
        const char *what;
        Bytes gif;
        int index;
        size_t blockBytes;
        LONG width, height;
        WORD bitCount;
        std::vector<uint32_t> colors;
    };
    GifBuilder global4;
    // A 2-bit global table has 4 colours, so the block takes 40 + 4 * 4 = 56 bytes.
    global4.Header("GIF87a", 120, 80, 2, Colors(2)).ImageDescriptor(0, 0, 120, 80).CompressedImage(2, Bytes(120 * 80, 1)).Trailer();
    GifBuilder local16;
    // The image is 10 by 5 at (3, 4) on a 30 by 20 screen and has its own 16 colours, unlike the
    // global 256. That separates screen size from image size and local table from global: the
    // header must carry 30 by 20 with the local table, in 40 + 16 * 4 = 104 bytes.
    local16.Header("GIF89a", 30, 20, 8, Colors(8))
        .ImageDescriptor(3, 4, 10, 5, false, 4, Colors(4, 0x777777))
        .CompressedImage(4, Bytes(50, 3))
        .Trailer();
    // An index past the last image is not an error here: index 5 in a one-image file still yields
    // a block, described by the screen and the global table.
    const Case cases[] = {
        {"global table of 4", global4.bytes(), 0, 56, 120, 80, 2, Colors(2)},
        {"local table of 16", local16.bytes(), 0, 104, 30, 20, 4, Colors(4, 0x777777)},
        {"index beyond the images", local16.bytes(), 5, 40 + 1024, 30, 20, 8, Colors(8)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each round writes the fixture under the same name, so the handle is closed at the end of
        // the round, before the next one writes it again.
        HGLOBAL gif = OpenFixture(c.gif);
        ASSERT_NE(nullptr, gif);
        HGLOBAL block = CreateGifDibHeader(gif, c.index);
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(c.blockBytes, GlobalSize(block));
        EXPECT_EQ(0u, GlobalFlags(block) & GMEM_LOCKCOUNT);
        const auto *info = static_cast<const BITMAPINFO *>(GlobalLock(block));
        const BITMAPINFOHEADER &h = info->bmiHeader;
        EXPECT_EQ(40u, h.biSize);
        EXPECT_EQ(c.width, h.biWidth);
        EXPECT_EQ(c.height, h.biHeight);
        EXPECT_EQ(1, h.biPlanes);
        EXPECT_EQ(c.bitCount, h.biBitCount);
        EXPECT_EQ(static_cast<DWORD>(BI_RGB), h.biCompression);
        EXPECT_EQ(0u, h.biSizeImage);
        EXPECT_EQ(0, h.biXPelsPerMeter);
        // The count is stored explicitly. For a 2-bit image this is essential, since DibColorCount
        // returns 0 for that depth when biClrUsed is 0.
        EXPECT_EQ(c.colors.size(), h.biClrUsed);
        EXPECT_EQ(c.colors.size(), h.biClrImportant);
        for (size_t i = 0; i < c.colors.size(); ++i) {
            const RGBQUAD &q = info->bmiColors[i];
            // The expected colours are packed as 0xRRGGBB, while the table holds blue, green, red,
            // so the channels are reassembled before comparing.
            EXPECT_EQ(c.colors[i], static_cast<uint32_t>(q.rgbRed) << 16 | q.rgbGreen << 8 | q.rgbBlue) << i;
            EXPECT_EQ(0, q.rgbReserved);
        }
        GlobalUnlock(block);
        GlobalFree(block);
        CloseGifFile(gif);
    }
}
