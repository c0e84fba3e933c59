// Byte-exact output: the writers' header and descriptor, small code
// streams, the data area boundary and a callback that ends the image.
#include "encode_fixtures.h"

#include "codec/coding_context.h"
#include "container/gif_file.h"

using namespace encode_test;
using testing_support::TempPath;
using testing_support::Widen;

namespace {

// Runs one writer on a new file and returns the file's bytes.
template <typename Write>
Bytes WriteWith(const Description &d, Write write, const Bytes &before = {}) {
    std::string path = TempPath("writer.gif");
    HGLOBAL gif = Prepare(path, d);
    HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    if (!before.empty()) {
        WriteFile(file, before.data(), static_cast<DWORD>(before.size()), &written, nullptr);
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    }
    EXPECT_EQ(1, write(gif, file));
    CloseHandle(file);
    CloseGifFile(gif);
    Bytes bytes;
    testing_support::ReadFileBytes(path, &bytes);
    return bytes;
}

Bytes Slice(const Bytes &b, size_t from, size_t count) {
    if (from >= b.size()) return {};
    return Bytes(b.begin() + from, b.begin() + std::min(b.size(), from + count));
}

}  // namespace

TEST(WritersBytes, HeaderPackedByteAndTable) {
    struct Case {
        int bitsPerPixel, colorResolution;
        bool table;
        uint8_t packed;
    } cases[] = {
        {8, 8, true, 0xF7}, {1, 1, true, 0x80}, {8, 8, false, 0x77}, {4, 0, true, 0x83}, {3, 5, true, 0xC2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "bpp " << c.bitsPerPixel << " res " << c.colorResolution);
        Description d = Describe(320, 200, c.bitsPerPixel);
        d.global.colorResolution = static_cast<uint8_t>(c.colorResolution);
        d.global.hasColorMap = c.table ? 1 : 0;
        Bytes bytes = WriteWith(d, [](HGLOBAL g, HANDLE f) { return WriteGifHeader(g, f); });
        Bytes front = {0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 0x40, 0x01, 0xC8, 0x00, c.packed, 0x00, 0x00};
        EXPECT_EQ(front, Slice(bytes, 0, 13));
        ASSERT_EQ(13u + (c.table ? 3u << c.bitsPerPixel : 0u), bytes.size());
        // Entries leave as red, green, blue.
        for (int i = 0; c.table && i < (1 << c.bitsPerPixel); ++i) {
            uint32_t rgb = PaletteColor(i);
            Bytes entry = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
            ASSERT_EQ(entry, Slice(bytes, 13 + 3 * i, 3)) << "entry " << i;
        }
    }
}

TEST(WritersBytes, BlackAndWhiteAndEntryOrder) {
    Description d = Describe(2, 1, 1);
    memset(d.global.colorMap, 0, sizeof d.global.colorMap);
    memset(d.global.colorMap + 3, 0xFF, 3);
    d.global.colorResolution = 1;
    Bytes bytes = WriteWith(d, [](HGLOBAL g, HANDLE f) { return WriteGifHeader(g, f); });
    EXPECT_EQ((Bytes{0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF}), Slice(bytes, 10, 9));

    // Stored blue 0x10, green 0x20, red 0x30.
    d.global.colorMap[0] = 0x10;
    d.global.colorMap[1] = 0x20;
    d.global.colorMap[2] = 0x30;
    bytes = WriteWith(d, [](HGLOBAL g, HANDLE f) { return WriteGifHeader(g, f); });
    EXPECT_EQ((Bytes{0x30, 0x20, 0x10}), Slice(bytes, 13, 3));
}

// A table always has the 2^bitsPerPixel entries that its packed byte
// announces: colours beyond colorCount are written black, whatever the
// record's table holds there.
TEST(WritersBytes, ShortColourCountsArePaddedWithBlack) {
    struct Case {
        const char *what;
        int bitsPerPixel, colorCount;
        bool local;
    } cases[] = {
        {"global, 8 bits, 200 colours", 8, 200, false},
        {"global, 1 bit, 0 colours", 1, 0, false},
        {"local, 4 bits, 3 colours", 4, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Description d = Describe(4, 2, c.bitsPerPixel, c.local);
        (c.local ? d.local.colorCount : d.global.colorCount) = static_cast<uint16_t>(c.colorCount);
        Bytes bytes = c.local ? WriteWith(d, [](HGLOBAL g, HANDLE f) { return WriteImageDescriptor(g, f, 0); })
                              : WriteWith(d, [](HGLOBAL g, HANDLE f) { return WriteGifHeader(g, f); });
        const size_t at = c.local ? 10 : 13;
        ASSERT_EQ(at + (3u << c.bitsPerPixel), bytes.size());
        for (int i = 0; i < (1 << c.bitsPerPixel); ++i) {
            const uint32_t rgb = i < c.colorCount ? PaletteColor(i) : 0;
            ASSERT_EQ((Bytes{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)}), Slice(bytes, at + 3 * i, 3)) << "entry " << i;
        }
    }
}

TEST(WritersBytes, ImageDescriptors) {
    Description plain = Describe(320, 200, 8);
    Bytes bytes = WriteWith(plain, [](HGLOBAL g, HANDLE f) { return WriteImageDescriptor(g, f, 0); });
    EXPECT_EQ((Bytes{0x2C, 0x00, 0x00, 0x00, 0x00, 0x40, 0x01, 0xC8, 0x00, 0x07}), bytes);

    Description local = Describe(5, 3, 4, /*localTable=*/true, /*interlaced=*/true);
    local.local.left = 0x0102;
    local.local.top = 0x0304;
    bytes = WriteWith(local, [](HGLOBAL g, HANDLE f) { return WriteImageDescriptor(g, f, 0); });
    EXPECT_EQ((Bytes{0x2C, 0x02, 0x01, 0x04, 0x03, 0x05, 0x00, 0x03, 0x00, 0xC3}), Slice(bytes, 0, 10));
    ASSERT_EQ(10u + 48u, bytes.size());
    uint32_t rgb = PaletteColor(15);
    EXPECT_EQ((Bytes{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)}), Slice(bytes, 10 + 45, 3));

    // Appended after the last byte although the position was at the start.
    const Bytes before = {1, 2, 3, 4, 5};
    bytes = WriteWith(plain, [](HGLOBAL g, HANDLE f) { return WriteImageDescriptor(g, f, 0); }, before);
    ASSERT_EQ(15u, bytes.size());
    EXPECT_EQ(before, Slice(bytes, 0, 5));
    EXPECT_EQ(0x2C, bytes[5]);
}

TEST(EncodeBytes, TwoPixelFileWhole) {
    Raster r = MakeRaster(2, 1, 8, Content::kFlat);
    r.pixels = {0, 0};
    RowSource source;
    source.raster = &r;
    Description d = Describe(2, 1, 8);
    EncodeResult out = Encode("two.gif", d, &source);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(GIF_OK, out.code);

    Bytes expected = {'G', 'I', 'F', '8', '7', 'a', 0x02, 0x00, 0x01, 0x00, 0xF7, 0x00, 0x00};
    for (int i = 0; i < 256; ++i) {
        uint32_t rgb = PaletteColor(i);
        expected.insert(expected.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
    }
    expected.insert(expected.end(), {0x2C, 0, 0, 0, 0, 0x02, 0x00, 0x01, 0x00, 0x07});
    expected.insert(expected.end(), {0x08, 0x05, 0x00, 0x01, 0x00, 0x08, 0x08, 0x00, 0x3B});
    EXPECT_EQ(expected, out.file);
    EXPECT_EQ((std::vector<int>{0}), source.rowsAsked);
}

// The code stream of small images: minimum code size, clear code width and
// the end code at the width a decoder reads it with.
TEST(EncodeBytes, SmallCodeStreams) {
    struct Case {
        const char *what;
        int tableBits, width, height;
        Bytes pixels;
        Bytes expected;  // minimum code size byte and sub-blocks, terminator included
    } cases[] = {
        // Clear, 0, 1, 0, end: the end code is read with 4 bits; its top
        // bit is the zero fourth bit of the last byte.
        {"1-bit 0,1,0", 1, 3, 1, {0, 1, 0}, {0x02, 0x02, 0x44, 0x50, 0x00}},
        // The last prefix code leaves the table at 8 entries, so a decoder
        // reads the end code with 4 bits; written with 3 it would end on a
        // byte boundary one bit short.
        {"1-bit flat 8x7", 1, 8, 7, Bytes(56, 0), {0x02, 0x07, 0x84, 0x8F, 0xA9, 0xCB, 0xED, 0x50, 0x00, 0x00}},
        // 16 colours: minimum code size 4, clear code 16 in 5 bits.
        {"4-bit single", 4, 1, 1, {5}, {0x04, 0x02, 0xB0, 0x44, 0x00}},
        // 4 or 8 entries are coded at 4 bits a pixel.
        {"2-bit table", 2, 1, 1, {3}, {0x04, 0x02, 0x70, 0x44, 0x00}},
        {"5-bit table", 5, 1, 1, {9}, {0x08, 0x04, 0x00, 0x13, 0x04, 0x04, 0x00}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Raster r;
        r.width = c.width;
        r.height = c.height;
        r.pixels = c.pixels;
        RowSource source;
        source.raster = &r;
        source.depth = c.tableBits == 1 ? 1 : c.tableBits <= 4 ? 4 : 8;
        Description d = Describe(c.width, c.height, c.tableBits);
        EncodeResult out = Encode("small.gif", d, &source);
        ASSERT_TRUE(out.ok) << out.code;
        size_t front = FrontBytes(d);
        Bytes expected = c.expected;
        expected.push_back(0x3B);
        EXPECT_EQ(expected, Slice(out.file, front, out.file.size()));
    }
}

// Compressed data of exactly one full data area: 128 sub-blocks of 255
// bytes and one of 127 leave during the run; the last flush adds nothing.
TEST(EncodeBytes, FullDataAreaEndsWithTerminatorAndTrailer) {
    const int kArea = static_cast<int>(wingif::kMaxDataArea);
    Raster noise = MakeRaster(60000, 1, 8, Content::kNoise, 7);
    Description d = Describe(1, 1, 8);
    auto dataSize = [&](int width, EncodeResult *keep) {
        Raster r;
        r.width = width;
        r.height = 1;
        r.pixels.assign(noise.pixels.begin(), noise.pixels.begin() + width);
        RowSource source;
        source.raster = &r;
        Description dw = d;
        dw.global.screenWidth = dw.local.width = static_cast<uint16_t>(width);
        EncodeResult out = Encode("area.gif", dw, &source);
        EXPECT_TRUE(out.ok);
        SubBlocks s = ReadSubBlocks(out.file, FrontBytes(dw));
        if (keep) *keep = out;
        return static_cast<int>(s.data.size());
    };
    // The size grows with the width by at most a few bytes a step: find the
    // width whose data is exactly one area.
    int lo = 1, hi = 60000;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (dataSize(mid, nullptr) < kArea) lo = mid + 1; else hi = mid;
    }
    EncodeResult out;
    int width = lo;
    while (dataSize(width, &out) != kArea && width < lo + 8) ++width;
    ASSERT_EQ(kArea, dataSize(width, &out)) << "no width gives one full area near " << lo;

    size_t front = FrontBytes(d);
    SubBlocks s = ReadSubBlocks(out.file, front);
    ASSERT_EQ(129u, s.lengths.size());
    for (int i = 0; i < 128; ++i) ASSERT_EQ(255, s.lengths[i]) << i;
    EXPECT_EQ(127, s.lengths[128]);
    EXPECT_EQ(s.end + 1, out.file.size());
    EXPECT_EQ((Bytes{0x00, 0x3B}), Slice(out.file, out.file.size() - 2, 2));
}

// A callback that answers GIF_ERR_INDEX for row 5 ends a sequential image
// there: the file is the very file of the five rows given (the image
// descriptor's height says 5; the logical screen keeps its 9), while the
// record keeps its height of 9.
TEST(EncodeBytes, CallbackEndsImageAtRowFive) {
    Raster r = MakeRaster(13, 9, 4, Content::kNoise);
    RowSource stopping;
    stopping.raster = &r;
    stopping.depth = 4;
    stopping.stopAtRow = 5;
    stopping.stopResult = 3;
    const std::string path = TempPath("cut.gif");
    HGLOBAL gif = Prepare(path, Describe(13, 9, 4));
    EXPECT_TRUE(EncodeGifImage(gif, 0, &stopping, FillRow, 0));
    EXPECT_EQ(GIF_OK, GifError());
    GifLocalInfo kept{};
    ASSERT_TRUE(GetGifLocalInfo(gif, 0, &kept));
    EXPECT_EQ(9, kept.height);
    CloseGifFile(gif);
    Bytes cut;
    ASSERT_TRUE(testing_support::ReadFileBytes(path, &cut));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), stopping.rowsAsked);

    Raster five = r;
    five.height = 5;
    five.pixels.resize(13 * 5);
    RowSource whole;
    whole.raster = &five;
    whole.depth = 4;
    Description d5 = Describe(13, 5, 4);
    d5.global.screenHeight = 9;  // the logical screen stays as described
    EncodeResult reference = Encode("five.gif", d5, &whole);
    ASSERT_TRUE(reference.ok);
    EXPECT_EQ(reference.file, cut);
}

// Ended early, an interlaced image keeps its height: the rows given stay
// in their places and the rows never asked for are colour index 0.
TEST(EncodeBytes, CallbackEndsInterlacedImageWithRowsOfIndexZero) {
    Raster r = MakeRaster(6, 10, 8, Content::kNoise);
    for (uint8_t &p : r.pixels) p = static_cast<uint8_t>(p | 1);  // no given pixel is 0
    RowSource stopping;
    stopping.raster = &r;
    stopping.stopAtRow = 6;  // passes: 0 8 | 4 | 2 6: stops at the fifth row asked for
    stopping.stopResult = 3;
    EncodeResult cut = Encode("cut-interlaced.gif", Describe(6, 10, 8, false, true), &stopping);
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(GIF_OK, cut.code);
    EXPECT_EQ((std::vector<int>{0, 8, 4, 2, 6}), stopping.rowsAsked);

    Raster expected = r;
    for (int y = 0; y < 10; ++y)
        if (y != 0 && y != 8 && y != 4 && y != 2)
            for (int x = 0; x < 6; ++x) expected.pixels[size_t(y) * 6 + x] = 0;
    RowSource whole;
    whole.raster = &expected;
    EncodeResult reference = Encode("whole-interlaced.gif", Describe(6, 10, 8, false, true), &whole);
    ASSERT_TRUE(reference.ok);
    EXPECT_EQ(reference.file, cut.file);
}

// The record's colour tables stay in memory order: the same handle encoded
// twice writes the same file.
TEST(EncodeBytes, RecordTablesUnchangedByEncoding) {
    Raster r = MakeRaster(7, 3, 4, Content::kGradient);
    Description d = Describe(7, 3, 4, /*localTable=*/true);
    d.global.hasColorMap = 1;
    d.global.colorCount = 16;
    d.global.bitsPerPixel = 4;
    memcpy(d.global.colorMap, d.local.colorMap, sizeof d.global.colorMap);
    std::string first = TempPath("twice-a.gif"), second = TempPath("twice-b.gif");
    HGLOBAL gif = Prepare(first, d);
    RowSource source;
    source.raster = &r;
    source.depth = 4;
    ASSERT_TRUE(EncodeGifImage(gif, 0, &source, FillRow, 0));
    ASSERT_EQ(1, ModiGifFileInfoW(gif, Widen(second).c_str()));
    ASSERT_TRUE(EncodeGifImage(gif, 0, &source, FillRow, 0));
    CloseGifFile(gif);
    Bytes a, b;
    ASSERT_TRUE(testing_support::ReadFileBytes(first, &a));
    ASSERT_TRUE(testing_support::ReadFileBytes(second, &b));
    EXPECT_EQ(a, b);
}
