// Saving bitmaps and DIBs as GIF files under Wine with real GDI: the
// bytes of the file's start, round trips of every depth, true-colour
// sources, and the failures with their codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "save_support.h"

using namespace save_support;
using testing_support::Bytes;
using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::TempPath;

namespace {

// Saves `dib` through the wide entry point to a temporary path, checks result, code and the DIB's
// contents, and returns the file's bytes. A save refuses a path that already exists, so each call
// relies on TempPath giving a name not yet in use. `path` lets the caller decode the file or check
// that none was made. The caller still owns `dib` and frees it.
Bytes SaveDib(HGLOBAL dib, std::string *path = nullptr, int expectCode = GIF_OK) {
    const std::string p = TempPath("dib.gif");
    if (path) *path = p;
    CallChecks checks;
    // The call has to overwrite this, even when it fails; a code left at -1 does not match the
    // expected one.
    int code = -1;
    const int result = SaveDIBInGIFFormatW(W(p).c_str(), dib, 0, &code);
    checks.After(result, code);
    EXPECT_EQ(expectCode, code);
    // Runs after refused saves as well: a failing call must not alter the caller's block either.
    ExpectDibIntact(dib);
    Bytes bytes;
    ReadFileBytes(p, &bytes);
    return bytes;
}

// The counterpart of SaveDib for bitmap handles. `bitmap` may also be null or another kind of GDI
// object, as SaveFailures passes, so nothing here looks into the handle itself.
Bytes SaveBitmap(HBITMAP bitmap, std::string *path = nullptr, int expectCode = GIF_OK) {
    const std::string p = TempPath("bitmap.gif");
    if (path) *path = p;
    CallChecks checks;
    int code = -1;
    const int result = SaveBitmapInGIFFormatW(W(p).c_str(), bitmap, 0, &code);
    checks.After(result, code);
    EXPECT_EQ(expectCode, code);
    Bytes bytes;
    ReadFileBytes(p, &bytes);
    return bytes;
}

// The n bytes from `at`, or nothing when the file ends before at + n. A file cut short then fails
// the comparison with the expected bytes instead of being read past its end.
Bytes Slice(const Bytes &b, size_t at, size_t n) {
    if (b.size() < at + n) return Bytes();
    return Bytes(b.begin() + at, b.begin() + at + n);
}

// Sixteen distinct colours as 0xRRGGBB whose three channels all differ, so swapped channels show
// up. Entry 2 is red 32, green 253, blue 14, that is 0x20FD0E.
std::vector<uint32_t> Sixteen() {
    std::vector<uint32_t> t;
    for (uint32_t i = 0; i < 16; ++i) t.push_back((i * 16) << 16 | (255 - i) << 8 | (i * 7));
    return t;
}

TEST(SaveStart, EightBitBitmapHeaderAndDescriptor) {
    // Without initial bits the pixels are undefined, so only the header and the image descriptor
    // are compared, not the image data.
    HBITMAP bitmap = CreateBitmap(100, 50, 1, 8, nullptr);
    ASSERT_NE(nullptr, bitmap);
    const Bytes file = SaveBitmap(bitmap);
    DeleteObject(bitmap);
    // Width 100 and height 50 are stored low byte first. The packed byte 0xF7 is 0x80 for a global
    // table, 0x70 for the colour resolution and 7 for 2^(7+1) = 256 entries.
    EXPECT_EQ((Bytes{0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 0x64, 0x00, 0x32, 0x00, 0xF7, 0x00, 0x00}), Slice(file, 0, 13));
    // The descriptor follows the 13 header bytes and 256 x 3 = 768 table bytes. The image sits at
    // 0, 0 and covers the whole screen; bit 0x80 of its last byte is clear, so it has no local
    // table.
    EXPECT_EQ((Bytes{0x2C, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x32, 0x00, 0x07}), Slice(file, 13 + 768, 10));
}

TEST(SaveStart, MonochromeBitmapIsBlackAndWhite) {
    // 16 x 2: top row alternating bytes, bottom row set.
    const uint8_t bits[] = {0xF0, 0x0F, 0xFF, 0xFF};
    // CreateBitmap takes rows from the top, each padded to 16 bits. At 16 pixels a row is exactly
    // two bytes, so 0xF0, 0x0F sets pixels 0 to 3 and 12 to 15 of the top row.
    HBITMAP bitmap = CreateBitmap(16, 2, 1, 1, bits);
    ASSERT_NE(nullptr, bitmap);
    std::string path;
    const Bytes file = SaveBitmap(bitmap, &path);
    DeleteObject(bitmap);
    // 0x80 is a global table with size field 0, so two entries. The -1 for a file that is too
    // short can never equal a byte, and the index stays inside the buffer.
    EXPECT_EQ(0x80, file.size() > 10 ? file[10] : -1);
    // A set bit in a monochrome bitmap is white, so black has to be entry 0 and white entry 1.
    EXPECT_EQ((Bytes{0, 0, 0, 0xFF, 0xFF, 0xFF}), Slice(file, 13, 6));
    const Decoded d = DecodeGif(path);
    ASSERT_TRUE(d.ok);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(x < 4 || x >= 12 ? 1 : 0, d.indices[x]) << x;
        EXPECT_EQ(1, d.indices[16 + x]) << x;
    }
}

TEST(SaveStart, FourBitDibKeepsItsTable) {
    DibSpec s;
    s.bits = 4; s.width = 5; s.height = 3; s.table = Sixteen();
    // The indices run from 0 to 4 + 5 * 2 = 14, so they all fit in 4 bits.
    HGLOBAL dib = MakeDib(s, [](int x, int y) { return uint32_t(x + 5 * y); });
    const Bytes file = SaveDib(dib);
    GlobalFree(dib);
    // 0xB3 is 0x80 for the global table, 3 in the colour resolution field and 3 in the size field:
    // 2^(3+1) = 16 entries, 48 bytes.
    EXPECT_EQ(0xB3, file.size() > 10 ? file[10] : -1);
    Bytes table;
    // The file stores red, green, blue, whereas a DIB's table entries start with blue.
    for (uint32_t c : Sixteen()) { table.push_back(c >> 16); table.push_back((c >> 8) & 0xFF); table.push_back(c & 0xFF); }
    EXPECT_EQ(table, Slice(file, 13, 48));
    // Offset 9 in the descriptor is its packed byte, after the separator and four 16-bit fields.
    // The low bits repeat the table size, 3.
    EXPECT_EQ(0x03, file.size() > 13 + 48 + 9 ? file[13 + 48 + 9] : -1);
}

TEST(SaveStart, EightBitDibWithTwoColoursUsedLeavesTheRestBlack) {
    DibSpec s;
    // With clrUsed at 2 the DIB carries two table entries although 8 bits could address 256; the
    // file's table has the full 256 all the same.
    s.bits = 8; s.width = 4; s.height = 2; s.clrUsed = 2; s.table = {0x123456, 0xABCDEF};
    std::string path;
    HGLOBAL dib = MakeDib(s, [](int x, int) { return uint32_t(x & 1); });
    const Bytes file = SaveDib(dib, &path);
    GlobalFree(dib);
    // Stops the test before file[10] could be read from a file that is too short.
    ASSERT_GE(file.size(), 13u + 768);
    EXPECT_EQ(0xF7, file[10]);
    EXPECT_EQ((Bytes{0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF}), Slice(file, 13, 6));
    // The two colours take bytes 13 to 18; the other 254 entries, 762 bytes from offset 19, have
    // to be zero.
    EXPECT_EQ(Bytes(762, 0), Slice(file, 19, 762));
}

TEST(SaveStart, BottomScanLineBecomesTheLastRow) {
    DibSpec s;
    s.bits = 8; s.width = 3; s.height = 4; s.table = {0, 0xFFFFFF};
    // The pixel function counts rows from the top, so only the bottom row of the image gets index
    // 1.
    HGLOBAL dib = MakeDib(s, [](int, int y) { return uint32_t(y == 3 ? 1 : 0); });
    // The first scan line in memory is the bottom row.
    {
        const uint8_t *b = static_cast<uint8_t *>(GlobalLock(dib));
        // The pixels start after the 40-byte header and a full table of 256 x 4 = 1024 bytes,
        // although the spec names only two colours.
        EXPECT_EQ(1, b[40 + 1024]);
        GlobalUnlock(dib);
    }
    std::string path;
    SaveDib(dib, &path);
    GlobalFree(dib);
    const Decoded d = DecodeGif(path);
    ASSERT_TRUE(d.ok);
    // Rows are 3 indices wide, so y * 3 is the first pixel of each row; the set row has to come
    // out at the end.
    for (int y = 0; y < 4; ++y) EXPECT_EQ(y == 3 ? 1 : 0, d.indices[size_t(y) * 3]) << y;
}

// Indexed DIBs of every form: pixels and colours come back as they were,
// also through LoadGIFIntoDIBW.
TEST(SaveRoundTrip, IndexedDibs) {
    struct Case {
        const char *name;
        DWORD headerSize;
        int bits, width, height;
        bool topDown;
    };
    // Every width leaves unused bits at the end of a row, which must not leak into the image: 13
    // pixels at 1 bit use 13 of 32 bits, and 33 pixels spill a single bit into a second DWORD.
    const Case cases[] = {
        {"1-bit, 13 wide", 40, 1, 13, 5, false}, {"4-bit, 7 wide", 40, 4, 7, 4, false},
        {"8-bit, 5 wide", 40, 8, 5, 6, false},   {"8-bit top-down", 40, 8, 6, 3, true},
        {"4-bit core header", 12, 4, 9, 3, false}, {"8-bit V5 header", 124, 8, 3, 3, false},
        {"1-bit V4 top-down", 108, 1, 33, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DibSpec s;
        s.headerSize = c.headerSize; s.bits = c.bits; s.width = c.width; s.height = c.height; s.topDown = c.topDown;
        // The multiplier is odd, so entries stay distinct after the cut to 24 bits. An index that
        // moves to another entry therefore also changes its colour. Entry 1 is 0x415263.
        for (uint32_t i = 0; i < (1u << c.bits); ++i) s.table.push_back((i * 0x010203u + 0x405060u) & 0xFFFFFF);
        // The pattern shifts from row to row, so a wrong stride or row order shows. At 4 bits,
        // pixel 6 of row 3 is (18 + 15) % 16 = 1; at 1 bit the pattern is a checkerboard.
        auto pixel = [&](int x, int y) { return uint32_t((x * 3 + y * 5) % (1 << c.bits)); };
        HGLOBAL dib = MakeDib(s, pixel);
        std::string path;
        SaveDib(dib, &path);
        GlobalFree(dib);
        const Decoded d = DecodeGif(path);
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(c.width, d.width);
        ASSERT_EQ(c.height, d.height);
        EXPECT_EQ(c.bits, d.bitsPerPixel);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Index and colour are checked separately: equal colours alone would also pass if
                // the save had reordered the table.
                ASSERT_EQ(pixel(x, y), d.indices[size_t(y) * c.width + x]) << x << "," << y;
                ASSERT_EQ(s.table[pixel(x, y)], d.Colour(x, y));
            }
        // The library's own loader gives back the same pixel array.
        if (c.headerSize != 40 || c.topDown) continue;
        // The byte comparison below counts on a 40-byte header and bottom-up rows on both sides,
        // which is why the other header forms and the top-down cases stop above.
        int code = -1;
        HGLOBAL loaded = LoadGIFIntoDIBW(W(path).c_str(), 0, &code);
        ASSERT_NE(nullptr, loaded) << code;
        // The first DIB is already freed; the same spec and pixel function build an equal one.
        HGLOBAL original = MakeDib(s, pixel);
        const uint8_t *a = static_cast<uint8_t *>(GlobalLock(loaded));
        const uint8_t *b = static_cast<uint8_t *>(GlobalLock(original));
        // Rows are rounded up to whole DWORDs: 5 pixels at 8 bits give (40 + 31) / 32 * 4 = 8
        // bytes.
        const size_t stride = ((size_t(c.bits) * c.width + 31) / 32) * 4;
        // A biClrUsed of 0 stands for a full table of 2^bits entries, so the loader may write
        // either form and the pixels are still found.
        const size_t offA = 40 + 4 * size_t(reinterpret_cast<const BITMAPINFOHEADER *>(a)->biClrUsed ? reinterpret_cast<const BITMAPINFOHEADER *>(a)->biClrUsed : (1u << c.bits));
        EXPECT_EQ(c.bits, reinterpret_cast<const BITMAPINFOHEADER *>(a)->biBitCount);
        // Whole rows are compared, padding included, so the loader and MakeDib have to fill the
        // padding alike.
        EXPECT_EQ(0, memcmp(a + offA, b + 40 + 4 * (size_t(1) << c.bits), stride * c.height));
        EXPECT_EQ(0, memcmp(a + 40, b + 40, 4 * (size_t(1) << c.bits)));
        GlobalUnlock(loaded); GlobalUnlock(original);
        GlobalFree(loaded); GlobalFree(original);
    }
}

// True-colour DIBs with few colours come back exact at the smallest depth.
TEST(SaveRoundTrip, TrueColourDibsWithFewColoursAreExact) {
    struct Case {
        const char *name;
        int bits;
        DWORD compression;
        DWORD masks[3];
        bool topDown;
        int colours;
        int wantBits;
    };
    // wantBits is the smallest of 1, 4 and 8 that holds the colours; there is no step between 1
    // and 4, so 3 colours need 4 bits and 30 need 8.
    const Case cases[] = {
        {"24-bit, 2 colours", 24, BI_RGB, {}, false, 2, 1},
        {"24-bit top-down, 16 colours", 24, BI_RGB, {}, true, 16, 4},
        {"32-bit, 200 colours", 32, BI_RGB, {}, false, 200, 8},
        {"32-bit bit fields, 256 colours", 32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}, true, 256, 8},
        {"32-bit swapped fields, 9 colours", 32, BI_BITFIELDS, {0xFF, 0xFF00, 0xFF0000}, false, 9, 4},
        {"16-bit 565, 30 colours", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, false, 30, 8},
        {"16-bit 555, 3 colours", 16, BI_RGB, {}, false, 3, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DibSpec s;
        s.bits = c.bits; s.width = 37; s.height = 21; s.topDown = c.topDown; s.compression = c.compression;
        for (int i = 0; i < 3; ++i) s.masks[i] = c.masks[i];
        // Colour k as 0xRRGGBB; the raw value is built from the channels.
        auto colour = [&](int x, int y) {
            // k is below c.colours and is itself the blue channel, so different k give different
            // colours. For k = 5 red is 485 % 256 = 229, green 25 and blue 5: 0xE51905.
            const uint32_t k = uint32_t(x * 7 + y * 13) % c.colours;
            return (k * 97 % 256) << 16 | (k * 5 % 256) << 8 | k;
        };
        // The value stored in the DIB for that colour, in the layout the case's masks describe.
        // With red and blue swapped, 0xE51905 is stored as 0x0519E5; the 16-bit forms drop the low
        // bits of each channel.
        auto raw = [&](int x, int y) -> uint32_t {
            const uint32_t v = colour(x, y);
            const uint32_t r = v >> 16, g = (v >> 8) & 0xFF, b = v & 0xFF;
            if (c.bits == 24) return v;
            if (c.bits == 32) return c.masks[0] == 0xFF ? (b << 16 | g << 8 | r) : v;
            if (c.compression == BI_RGB) return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
            return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
        };
        // What GDI shows of a 16-bit pixel: the bits widened by repetition.
        auto expected = [&](int x, int y) -> uint32_t {
            if (c.bits != 16) return colour(x, y);
            const uint32_t v = raw(x, y);
            // Copies the top bits into the freed low ones, so that full intensity stays 255: 31
            // gives 248 | 7. Red 229 is stored as 28 in 5 bits and comes back as 224 | 7 = 231.
            auto widen = [](uint32_t value, int bits) { return bits == 5 ? (value << 3 | value >> 2) : (value << 2 | value >> 4); };
            if (c.compression == BI_RGB)
                return widen(v >> 10 & 31, 5) << 16 | widen(v >> 5 & 31, 5) << 8 | widen(v & 31, 5);
            return widen(v >> 11 & 31, 5) << 16 | widen(v >> 5 & 63, 6) << 8 | widen(v & 31, 5);
        };
        HGLOBAL dib = MakeDib(s, raw);
        std::string path;
        SaveDib(dib, &path);
        GlobalFree(dib);
        const Decoded d = DecodeGif(path);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(c.wantBits, d.bitsPerPixel);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) ASSERT_EQ(expected(x, y), d.Colour(x, y)) << x << "," << y;
    }
}

// The photographs of the corpus, as the BITMAPV5 DIBs they hold.
TEST(SaveRoundTrip, PhotographsAtTheMeasuredQuality) {
    WINGIF_REQUIRE_CORPUS(dir);
    // A photograph is reduced to a table of at most 256 colours, so the test asks for a minimum
    // PSNR per picture instead of equal pixels.
    const struct { const char *name; double atLeast; } cases[] = {
        {"hibiscus.regular.bmp", 36.0}, {"hibiscus.primitive.bmp", 51.0}, {"harvesters.bmp", 39.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file;
        if (!ReadFileBytes(dir + "/truecolour/" + c.name, &file)) GTEST_SKIP() << "missing " << c.name;
        // A BMP file is a 14-byte file header followed by the packed DIB, so dropping those bytes
        // leaves the block the save takes.
        HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE, file.size() - 14);
        memcpy(GlobalLock(dib), file.data() + 14, file.size() - 14);
        GlobalUnlock(dib);
        // The source's own colours, read by GDI for comparison.
        const uint8_t *b = static_cast<uint8_t *>(GlobalLock(dib));
        const auto *h = reinterpret_cast<const BITMAPINFOHEADER *>(b);
        const int width = h->biWidth, height = h->biHeight, bytes = h->biBitCount / 8;
        const size_t stride = ((size_t(h->biBitCount) * width + 31) / 32) * 4;
        // The file header holds the pixel offset at byte 10, counted from the start of the file;
        // less 14 it counts from the start of the block.
        const size_t at = *reinterpret_cast<const uint32_t *>(file.data() + 10) - 14;
        std::vector<uint32_t> source(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Expects a positive biHeight, with the bottom row first in memory, and pixels of
                // 3 or 4 bytes that begin with blue, green, red.
                const uint8_t *p = b + at + stride * (height - 1 - y) + size_t(x) * bytes;
                source[size_t(y) * width + x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
        GlobalUnlock(dib);
        std::string path;
        SaveDib(dib, &path);
        GlobalFree(dib);
        const Decoded d = DecodeGif(path);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(8, d.bitsPerPixel);
        EXPECT_GE(PsnrAgainst(d, [&](int x, int y) { return source[size_t(y) * width + x]; }), c.atLeast);
    }
}

// Device bitmaps and DIB sections of 16, 24 and 32 bits, read in strips
// by GDI: few colours come back exact.
TEST(SaveRoundTrip, TrueColourBitmapsWithFewColoursAreExact) {
    const int width = 45, height = 70;  // more rows than one strip
    // Channels that 5 bits hold exactly once widened, so 16 bits keep them.
    auto widen5 = [](uint32_t v) { return (v << 3) | (v >> 2); };
    auto colour = [&](int x, int y) {
        // Blocks of 5 x 7 pixels share one of 12 values of k, while blue changes on every row. For
        // k = 3 on an odd row the channels are 49, 231 and 74.
        const uint32_t k = uint32_t(x / 5 + y / 7) % 12;
        return widen5(k * 2) << 16 | widen5(31 - k) << 8 | widen5((y % 2) * 9);
    };
    for (int bits : {32, 24, 16}) {
        SCOPED_TRACE(bits);
        HDC screen = GetDC(nullptr);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // A negative height means top-down rows, matching `pixels`, which starts with row 0.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = static_cast<WORD>(bits);
        void *sectionBits = nullptr;
        // The 32-bit case is a device bitmap and takes the screen's depth, so it needs a 32-bit
        // screen; the depth check below reports any other. The 24- and 16-bit cases are DIB
        // sections, whose depth is set by `info`.
        HBITMAP bitmap = bits == 32 ? CreateCompatibleBitmap(screen, width, height)
                                    : CreateDIBSection(screen, &info, DIB_RGB_COLORS, &sectionBits, nullptr, 0);
        ASSERT_NE(nullptr, bitmap);
        BITMAP bm;
        GetObjectW(bitmap, sizeof bm, &bm);
        EXPECT_EQ(bits, bm.bmBitsPixel * bm.bmPlanes);
        std::vector<uint32_t> pixels(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = colour(x, y);
        // From here on `info` describes the source array and no longer the bitmap, which keeps its
        // own depth; SetDIBits converts between the two.
        info.bmiHeader.biBitCount = 32;
        ASSERT_EQ(height, SetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS));
        ReleaseDC(nullptr, screen);
        std::string path;
        SaveBitmap(bitmap, &path);
        DeleteObject(bitmap);
        const Decoded d = DecodeGif(path);
        ASSERT_TRUE(d.ok);
        // Two blues for each of 12 red and green pairs make 24 colours, too many for a 16-entry
        // table.
        EXPECT_EQ(8, d.bitsPerPixel);  // 12 colours x 2 blues
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) ASSERT_EQ(colour(x, y), d.Colour(x, y)) << x << "," << y;
    }
}

TEST(SaveFailures, CodesAndNoFile) {
    // The valid 2 x 2 base of the cases; each one copies it and spoils a single property or a few.
    // GIF sizes are 16-bit fields, so 65536 is the first width or height that cannot be written.
    DibSpec small;
    small.bits = 8; small.width = 2; small.height = 2;
    auto zero = [](int, int) { return 0u; };
    struct Case {
        const char *name;
        std::function<HGLOBAL()> make;
    };
    const Case cases[] = {
        {"RLE8", [&] { DibSpec s = small; s.compression = BI_RLE8; return MakeDib(s, zero); }},
        {"RLE4", [&] { DibSpec s = small; s.bits = 4; s.compression = BI_RLE4; return MakeDib(s, zero); }},
        {"PNG", [&] { DibSpec s = small; s.bits = 24; s.compression = BI_PNG; return MakeDib(s, zero); }},
        {"JPEG", [&] { DibSpec s = small; s.bits = 24; s.compression = BI_JPEG; return MakeDib(s, zero); }},
        {"65536 wide", [&] { DibSpec s = small; s.bits = 1; s.width = 65536; s.height = 1; return MakeDib(s, zero); }},
        {"65536 high", [&] { DibSpec s = small; s.bits = 1; s.width = 1; s.height = 65536; return MakeDib(s, zero); }},
        {"pixels cut short", [&] {
             // Two rows of 4 bytes are needed after header and table, and only one is left.
             // GlobalReAlloc may return a different handle, so its result is the one handed on.
             HGLOBAL dib = MakeDib(small, zero);
             return GlobalReAlloc(dib, 40 + 1024 + 4, GMEM_MOVEABLE);
         }},
        {"zero width", [&] { DibSpec s = small; s.width = 0; return MakeDib(s, zero); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HGLOBAL dib = c.make();
        ASSERT_NE(nullptr, dib);
        std::string path;
        // The code alone is not enough: the refusal has to come without leaving a file behind,
        // which the returned path lets the next check see.
        SaveDib(dib, &path, GIF_ERR_COLOR);
        EXPECT_FALSE(FileExists(path));
        GlobalFree(dib);
    }
    // A block that cannot be locked: discarded.
    HGLOBAL discarded = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 64);
    ASSERT_NE(nullptr, discarded);
    // Whether the block is really discarded is up to the system, so the case runs only if it was
    // and a lock gives null.
    if (GlobalDiscard(discarded) == discarded && GlobalLock(discarded) == nullptr) {
        const std::string path = TempPath("discarded.gif");
        int code = -1;
        // SaveDib is not used here because it goes on to check the DIB's contents, and a discarded
        // block has none.
        CallChecks checks;
        const int result = SaveDIBInGIFFormatW(W(path).c_str(), discarded, 0, &code);
        checks.After(result, code);
        EXPECT_EQ(GIF_ERR_COLOR, code);
        EXPECT_FALSE(FileExists(path));
    }
    GlobalFree(discarded);
    // Handles that are not bitmaps, and a bitmap wider than a GIF.
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HBITMAP wide = CreateBitmap(65536, 1, 1, 1, nullptr);
    ASSERT_NE(nullptr, wide);
    // The brush is a live GDI handle of the wrong type, which a plain null check would let
    // through. SaveBitmap does not take over the handles; brush and bitmap are deleted after the
    // loop.
    for (HBITMAP handle : {reinterpret_cast<HBITMAP>(brush), static_cast<HBITMAP>(nullptr), wide}) {
        std::string path;
        SaveBitmap(handle, &path, GIF_ERR_COLOR);
        EXPECT_FALSE(FileExists(path));
    }
    DeleteObject(brush);
    DeleteObject(wide);
}

TEST(SaveFailures, ExistingFileAndLongPath) {
    DibSpec s;
    s.bits = 8; s.width = 2; s.height = 2;
    HGLOBAL dib = MakeDib(s, [](int, int) { return 1u; });
    // Eight pixels fill one byte, and the second pads the row to 16 bits.
    HBITMAP bitmap = CreateBitmap(8, 1, 1, 1, "\xAA\x00");
    const std::string existing = TempPath("existing.gif");
    const Bytes before = {'k', 'e', 'e', 'p'};
    ASSERT_TRUE(testing_support::WriteFileBytes(existing, before));
    // The loop below pads the name until the path has at least 150 characters, a length the save
    // refuses with GIF_ERR_PATH.
    std::string longPath = testing_support::TempDir() + "\\";
    while (longPath.size() < 150) longPath += 'x';
    for (const std::string &path : {existing, longPath}) {
        // An existing file is reported as GIF_ERR_EOF, not as a path error. Both entry points have
        // to give the same code for the same path.
        const int want = path == existing ? GIF_ERR_EOF : GIF_ERR_PATH;
        for (int which = 0; which < 2; ++which) {
            SCOPED_TRACE(path.size());
            int code = -1;
            CallChecks checks;
            const int result = which == 0 ? SaveDIBInGIFFormatW(W(path).c_str(), dib, 0, &code)
                                          : SaveBitmapInGIFFormatW(W(path).c_str(), bitmap, 0, &code);
            checks.After(result, code);
            EXPECT_EQ(want, code);
        }
    }
    Bytes after;
    // Read back after both refused saves: the four bytes must still be there, so the file was
    // neither truncated nor replaced.
    ASSERT_TRUE(ReadFileBytes(existing, &after));
    EXPECT_EQ(before, after);
    EXPECT_FALSE(FileExists(longPath));
    ExpectDibIntact(dib);
    GlobalFree(dib);
    DeleteObject(bitmap);
}

TEST(SaveFailures, IndexOtherThanZeroIsRefusedWithoutAFile) {
    // The image is always described in slot 0: any other slot is refused
    // with code 3 before a file is created.
    DibSpec s;
    s.bits = 8; s.width = 2; s.height = 2;
    HGLOBAL dib = MakeDib(s, [](int, int) { return 0u; });
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 8, nullptr);
    ASSERT_NE(nullptr, bitmap);
    // All six calls can share one path, because none of them may create the file.
    const std::string path = TempPath("index1.gif");
    for (int index : {1, -1, 999}) {
        SCOPED_TRACE(index);
        for (int bitmapForm = 0; bitmapForm < 2; ++bitmapForm) {
            int code = -1;
            CallChecks checks;
            const int result = bitmapForm ? SaveBitmapInGIFFormatW(W(path).c_str(), bitmap, index, &code)
                                          : SaveDIBInGIFFormatW(W(path).c_str(), dib, index, &code);
            checks.After(result, code);
            EXPECT_EQ(0, result);
            EXPECT_EQ(GIF_ERR_INDEX, code);
            EXPECT_FALSE(FileExists(path));
        }
    }
    DeleteObject(bitmap);
    GlobalFree(dib);
}

TEST(SaveAnsi, AnsiPathsSaveTheSameFile) {
    DibSpec s;
    s.bits = 4; s.width = 3; s.height = 2; s.table = Sixteen();
    HGLOBAL dib = MakeDib(s, [](int x, int) { return uint32_t(x); });
    // The low four bits are the right half of the row, so pixels 4 to 7 are set and pixel 7
    // decodes as 1. In the DIB the index equals x, so pixel 2 decodes as 2.
    HBITMAP bitmap = CreateBitmap(8, 1, 1, 1, "\x0F\x00");
    const std::string dibPath = TempPath("ansi-dib.gif"), bitmapPath = TempPath("ansi-bitmap.gif");
    int code = -1;
    EXPECT_EQ(1, SaveDIBInGIFFormatA(dibPath.c_str(), dib, 0, &code));
    EXPECT_EQ(GIF_OK, code);
    EXPECT_EQ(1, SaveBitmapInGIFFormatA(bitmapPath.c_str(), bitmap, 0, &code));
    EXPECT_EQ(GIF_OK, code);
    EXPECT_EQ(2, DecodeGif(dibPath).indices[2]);
    EXPECT_EQ(1, DecodeGif(bitmapPath).indices[7]);
    GlobalFree(dib);
    DeleteObject(bitmap);
}

}  // namespace

// 16- and 256-colour bitmaps are saved in their own colours, on a
// true-colour screen as on a palette screen (this test runs on both): a
// DIB section's table is saved byte for byte, and a device bitmap on a
// palette screen gets the system palette.
namespace {

// Tests the palette capability alone and not the depth; the caller that needs 256 system entries
// asserts that count itself.
bool PaletteScreen() {
    HDC screen = GetDC(nullptr);
    const bool palette = (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0;
    ReleaseDC(nullptr, screen);
    return palette;
}

// The GIF table (red, green, blue) of 0xRRGGBB colours.
Bytes GifTable(const std::vector<uint32_t> &colours) {
    Bytes t;
    // Only the red byte goes unmasked, so the colours must have nothing above bit 23.
    for (uint32_t c : colours) { t.push_back(c >> 16); t.push_back((c >> 8) & 0xFF); t.push_back(c & 0xFF); }
    return t;
}

}  // namespace

TEST(SaveBitmapColours, DibSectionsKeepTheirOwnTable) {
    std::vector<uint32_t> grey(256), sixteen = Sixteen();
    // Multiplying by 0x010101 copies i into all three channels: 128 becomes 0x808080.
    for (uint32_t i = 0; i < 256; ++i) grey[i] = i * 0x010101u;
    struct Case {
        const char *what;
        int bits;
        const std::vector<uint32_t> *table;
        uint8_t packed;
    } cases[] = {
        {"8-bit grey ramp", 8, &grey, 0xF7},
        {"4-bit table", 4, &sixteen, 0xB3},
    };
    constexpr int kW = 16, kH = 16;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int colours = 1 << c.bits;
        // BITMAPINFO declares a single table entry, so the buffer is sized by hand, with room for
        // 256 entries in both cases.
        std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto *bi = reinterpret_cast<BITMAPINFO *>(info.data());
        bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi->bmiHeader.biWidth = kW;
        bi->bmiHeader.biHeight = kH;
        bi->bmiHeader.biPlanes = 1;
        bi->bmiHeader.biBitCount = static_cast<WORD>(c.bits);
        bi->bmiHeader.biClrUsed = colours;
        for (int i = 0; i < colours; ++i) {
            const uint32_t v = (*c.table)[i];
            // RGBQUAD is ordered blue, green, red, the reverse of 0xRRGGBB.
            bi->bmiColors[i] = RGBQUAD{BYTE(v & 0xFF), BYTE((v >> 8) & 0xFF), BYTE(v >> 16), 0};
        }
        void *bits = nullptr;
        HBITMAP section = CreateDIBSection(nullptr, bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(nullptr, section);
        const int stride = (kW * c.bits + 31) / 32 * 4;
        // The highest value is 15 + 45 = 60, so the 8-bit case leaves most of its table unused.
        // The table still has to be saved whole, not cut down to the colours in use.
        auto index = [&](int x, int y) { return (x + 3 * y) % colours; };
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // The positive height makes the section bottom-up, so row 0 lies in the last line
                // of memory.
                uint8_t *line = static_cast<uint8_t *>(bits) + stride * (kH - 1 - y);
                // At 4 bits two pixels share a byte, the left one in the high half. They are
                // merged with OR, so the bytes have to start at zero.
                if (c.bits == 8) line[x] = static_cast<uint8_t>(index(x, y));
                else line[x / 2] |= static_cast<uint8_t>(index(x, y) << (x % 2 ? 0 : 4));
            }
        GdiFlush();
        std::string path;
        const Bytes file = SaveBitmap(section, &path);
        DeleteObject(section);
        ASSERT_GT(file.size(), 13u + 3 * colours);
        EXPECT_EQ(c.packed, file[10]);
        EXPECT_EQ(GifTable(*c.table), Slice(file, 13, 3 * colours));
        const Decoded d = DecodeGif(path);
        ASSERT_TRUE(d.ok);
        // Guards the loop below, which indexes the decoded pixels without a check of its own.
        ASSERT_EQ(size_t(kW * kH), d.indices.size());
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) EXPECT_EQ(index(x, y), d.indices[size_t(y) * kW + x]) << x << "," << y;
    }
}

TEST(SaveBitmapColours, DeviceBitmapsOnAPaletteScreenGetTheSystemPalette) {
    if (!PaletteScreen()) {
        // A run that promises a palette screen must not pass by skipping, so there the missing
        // palette is a failure.
        if (std::getenv("WINGIF_EXPECT_PALETTE_SCREEN")) FAIL() << "the screen has no palette";
        GTEST_SKIP() << "the screen has no palette";
    }
    HDC screen = GetDC(nullptr);
    PALETTEENTRY entries[256] = {};
    ASSERT_EQ(256u, GetSystemPaletteEntries(screen, 0, 256, entries));
    // A device bitmap has no colour table of its own, unlike a DIB section, so the save has to
    // take the colours from the screen. Its pixels are never set, and only the table is compared.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 4);
    ReleaseDC(nullptr, screen);
    ASSERT_NE(nullptr, bitmap);
    const Bytes file = SaveBitmap(bitmap);
    DeleteObject(bitmap);
    std::vector<uint32_t> system;
    for (const PALETTEENTRY &e : entries) system.push_back(uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue);
    EXPECT_EQ(GifTable(system), Slice(file, 13, 768));
}

// errorOut may be NULL: the loads and saves work the same and leave their
// outcome in the thread's code only.
TEST(SaveAnsi, NullErrorOutIsTolerated) {
    DibSpec s;
    s.bits = 8; s.width = 3; s.height = 2; s.table = {0x102030, 0x405060};
    HGLOBAL dib = MakeDib(s, [](int x, int) { return uint32_t(x & 1); });
    const std::string path = TempPath("null-error-out.gif");
    // The calls build on each other: this save creates the file, the next one fails because of it,
    // and the loads then read it. GifError is read straight after each call, before the next one
    // can change it.
    EXPECT_EQ(1, SaveDIBInGIFFormatW(W(path).c_str(), dib, 0, nullptr));
    EXPECT_EQ(GIF_OK, GifError());
    EXPECT_EQ(0, SaveDIBInGIFFormatW(W(path).c_str(), dib, 0, nullptr));  // the file exists now
    EXPECT_EQ(GIF_ERR_EOF, GifError());
    HGLOBAL loaded = LoadGIFIntoDIBW(W(path).c_str(), 0, nullptr);
    EXPECT_NE(nullptr, loaded);
    // The refused save before left GIF_ERR_EOF, so this also shows that a success replaces an
    // earlier error.
    EXPECT_EQ(GIF_OK, GifError());
    if (loaded) GlobalFree(loaded);
    // The file holds a single image, in slot 0, so slot 1 gives a null bitmap and the index error.
    EXPECT_EQ(nullptr, LoadGIFIntoBitmapW(W(path).c_str(), 1, nullptr));
    EXPECT_EQ(GIF_ERR_INDEX, GifError());
    GlobalFree(dib);
}
