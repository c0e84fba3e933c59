// LoadGIFIntoDIBW/A through the DLL under Wine: the packed DIB byte for
// byte at every colour table size, local tables, interlaced files,
// images placed on a larger screen, sizes that cannot fit, failures, the
// ANSI form, and a sample of the corpus against the decoder's own rows.
#include "load_support.h"

#include <algorithm>
#include <cstdio>

using namespace load_test;
using testing_support::Widen;

namespace {

// The DIB a load must give for a full-screen image: header, table, rows
// packed at depth with zero padding, bottom-up.
Bytes ExpectedDib(int width, int height, int depth, const std::vector<uint32_t> &colors, const Bytes &pixels) {
    const int n = static_cast<int>(colors.size());
    // Scan lines round up to whole 32-bit words: 33 pixels at depth 1 give (33 + 31) / 32 * 4 = 8
    // bytes, 17 pixels at depth 8 give (136 + 31) / 32 * 4 = 20.
    const int stride = (depth * width + 31) / 32 * 4;
    // The zero fill is part of the expected result: it supplies the fourth byte of each table
    // entry and the row padding, and the pixel loop below ORs into it.
    Bytes out(40 + 4 * n + static_cast<size_t>(stride) * height, 0);
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(depth);
    h.biSizeImage = static_cast<DWORD>(stride * height);
    h.biXPelsPerMeter = h.biYPelsPerMeter = 3778;
    h.biClrUsed = h.biClrImportant = static_cast<DWORD>(n);
    std::memcpy(out.data(), &h, sizeof h);
    // Table entries are stored low byte first, the RGBQUAD order of blue, green, red: a colour of
    // 0x102030 becomes the bytes 30 20 10 00.
    for (int i = 0; i < n; ++i) {
        out[40 + 4 * i] = static_cast<uint8_t>(colors[i]);
        out[41 + 4 * i] = static_cast<uint8_t>(colors[i] >> 8);
        out[42 + 4 * i] = static_cast<uint8_t>(colors[i] >> 16);
    }
    uint8_t *bits = out.data() + 40 + 4 * n;
    for (int y = 0; y < height; ++y) {
        // y counts image rows from the top, while the scan lines run from the bottom, so row 0
        // goes to the last one.
        uint8_t *line = bits + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const int v = pixels[static_cast<size_t>(y) * width + x];
            const int bit = x * depth;
            // The leftmost pixel takes the highest bits of its byte. At depth 4, x = 3 starts at
            // bit 12, so it lands in byte 1 with shift 8 - 4 - 4 = 0, the low nibble; at depth 1,
            // x = 10 lands in byte 1 with shift 5. This holds for depths that divide 8 and for
            // values that fit the depth; a larger value would spill into the neighbouring pixel.
            line[bit / 8] = static_cast<uint8_t>(line[bit / 8] | v << (8 - depth - bit % 8));
        }
    }
    return out;
}

// Copies the whole block out through a view, so the result stays usable after the DIB is freed.
// The handle still belongs to the caller.
Bytes DibBytes(HGLOBAL dib) {
    DibView view(dib);
    return Bytes(view.bytes(), view.bytes() + view.size());
}

// The two codes start at different values, so an error output that the load leaves unwritten shows
// up when the tests compare it with the thread's code.
struct Loaded {
    HGLOBAL dib = nullptr;
    int errorOut = -1;
    int threadCode = -2;
};

// Runs one load and reads GifError straight after it, before another library call can replace the
// code. The caller frees dib with GlobalFree when it is not null.
Loaded LoadDib(const WideString &path, int index) {
    Loaded l;
    l.dib = LoadGIFIntoDIBW(path.c_str(), index, &l.errorOut);
    l.threadCode = GifError();
    return l;
}

}  // namespace

// Every colour table size gives the documented depth, table and layout;
// the 33 x 10 two-colour case is the 128-byte DIB with its top row last.
TEST(LoadDib, ByteExactForEveryTableSize) {
    // Tables of 1 bit keep depth 1, those of 2 to 4 bits use depth 4 and those of 5 to 8 bits
    // depth 8, while the table itself keeps 2^bits entries. The totals are written out as header,
    // table and stride times height: 9 pixels at depth 4 are 36 bits, hence 8 bytes a row in the
    // third case.
    struct Case {
        int bits, width, height, depth;
        size_t totalBytes;
    } cases[] = {
        {1, 33, 10, 1, 128},          // 40 + 8 + 8 * 10
        {2, 7, 3, 4, 40 + 16 + 4 * 3},
        {3, 9, 4, 4, 40 + 32 + 8 * 4},
        {4, 8, 2, 4, 40 + 64 + 4 * 2},
        {5, 5, 3, 8, 40 + 128 + 8 * 3},
        {6, 6, 2, 8, 40 + 256 + 8 * 2},
        {7, 3, 3, 8, 40 + 512 + 4 * 3},
        {8, 17, 5, 8, 40 + 1024 + 20 * 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        const Bytes pixels = Pattern(c.width, c.height, c.bits);
        GifFile f = WriteGif(SimpleGif(c.width, c.height, c.bits, pixels));
        // A shape other than the wait cursor is set first, so that a load which did not put the
        // old cursor back would be noticed.
        HCURSOR before = LoadCursorW(nullptr, IDC_SIZEALL);
        SetCursor(before);
        Loaded l = LoadDib(f.wide, 0);
        EXPECT_EQ(before, GetCursor());
        ASSERT_NE(nullptr, l.dib);
        EXPECT_EQ(GIF_OK, l.errorOut);
        EXPECT_EQ(l.threadCode, l.errorOut);
        EXPECT_EQ(0u, GlobalFlags(l.dib) & GMEM_LOCKCOUNT) << "returned unlocked";
        const Bytes got = DibBytes(l.dib);
        const Bytes want = ExpectedDib(c.width, c.height, c.depth, Colors(c.bits), pixels);
        // This checks ExpectedDib itself against the total worked out by hand, so a wrong stride
        // in the helper cannot agree with the same mistake in the library.
        EXPECT_EQ(c.totalBytes, want.size());
        ASSERT_EQ(want.size(), got.size());
        EXPECT_TRUE(want == got);
        GlobalFree(l.dib);
    }
}

// Files that peers show whole load whole: one whose data is complete but
// lacks its block terminator and trailer, and one whose codes after the
// last pixel are junk (a string that loops for ever), which is never read.
TEST(LoadDib, CompleteImagesLoadWhateverFollowsTheirLastPixel) {
    const Bytes pixels = Pattern(30, 20, 8);
    Bytes unterminated = SimpleGif(30, 20, 8, pixels);
    // The last two bytes are the empty sub-block that ends the image data and the trailer, one
    // byte each; the sub-blocks with the codes stay whole.
    unterminated.resize(unterminated.size() - 2);
    // Minimum code size 2, 3-bit codes: clear, 6 (a pixel), 6 (defines
    // entry 6 with prefix 6: pixels 0, 6), then 6 again, which loops.
    auto pack = [](std::initializer_list<int> codes) {
        Bytes out;
        // GIF codes fill each byte from its low bit up. For 4, 6, 6, 6, 6 the first three codes
        // make 4 + 48 + 384 = 0x1B4, so 0xB4 is written and one bit carries over; the last two
        // codes bring the rest to 0x6D, written after the loop with its top bit zero.
        uint32_t bits = 0;
        int count = 0;
        for (int code : codes) {
            bits |= static_cast<uint32_t>(code) << count;
            for (count += 3; count >= 8; count -= 8, bits >>= 8) out.push_back(static_cast<uint8_t>(bits));
        }
        if (count) out.push_back(static_cast<uint8_t>(bits));
        return out;
    };
    GifBuilder junk;
    junk.Header("GIF87a", 2, 1, 8, Colors(8)).ImageDescriptor(0, 0, 2, 1).ImageData(2, pack({4, 6, 6, 6, 6})).Trailer();
    struct Case {
        const char *what;
        Bytes file;
        int width, height;
        Bytes pixels;
    } cases[] = {
        {"no terminator and trailer", unterminated, 30, 20, pixels},
        {"junk after the last pixel", junk.bytes(), 2, 1, Bytes{6, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GifFile f = WriteGif(c.file);
        Loaded l = LoadDib(f.wide, 0);
        ASSERT_NE(nullptr, l.dib);
        EXPECT_EQ(GIF_OK, l.errorOut);
        const Bytes want = ExpectedDib(c.width, c.height, 8, Colors(8), c.pixels);
        EXPECT_TRUE(want == DibBytes(l.dib));
        GlobalFree(l.dib);
        int error = -1;
        // The bitmap loader must accept the same files. Its result is a GDI object, so it is
        // released with DeleteObject and not with GlobalFree.
        HBITMAP bitmap = LoadGIFIntoBitmapW(reinterpret_cast<LPCWSTR>(f.wide.c_str()), 0, &error);
        EXPECT_NE(nullptr, bitmap);
        EXPECT_EQ(GIF_OK, error);
        if (bitmap) DeleteObject(bitmap);
    }
}

TEST(LoadDib, ImageWithLocalTableUsesIt) {
    // The local table has 16 colours and the global one 256, so the choice of table shows in the
    // layout too: with the local one the DIB has depth 4 and 40 + 64 + 4 * 4 = 120 bytes.
    const std::vector<uint32_t> local = Colors(4, 0xABCDEF);
    const Bytes pixels = Pattern(6, 4, 4);
    GifBuilder b;
    b.Header("GIF89a", 6, 4, 8, Colors(8));
    b.ImageDescriptor(0, 0, 6, 4, false, 4, local);
    b.CompressedImage(4, pixels);
    b.Trailer();
    GifFile f = WriteGif(b.bytes());
    Loaded l = LoadDib(f.wide, 0);
    ASSERT_NE(nullptr, l.dib);
    EXPECT_TRUE(ExpectedDib(6, 4, 4, local, pixels) == DibBytes(l.dib));
    GlobalFree(l.dib);
}

TEST(LoadDib, InterlacedAndSequentialGiveTheSameDib) {
    // Small heights leave some interlace passes empty: at 1 only the first pass has a row, at 5
    // the stored order is 0, 4, 2, 1, 3. From 13 up every pass has at least two rows.
    for (int height : {1, 5, 8, 13, 29}) {
        SCOPED_TRACE(height);
        const int width = 11;
        const Bytes pixels = Pattern(width, height, 8);
        GifBuilder seq, inter;
        seq.Header("GIF87a", width, static_cast<uint16_t>(height), 8, Colors(8));
        seq.ImageDescriptor(0, 0, width, static_cast<uint16_t>(height));
        seq.CompressedImage(8, pixels);
        seq.Trailer();
        inter.Header("GIF87a", width, static_cast<uint16_t>(height), 8, Colors(8));
        inter.ImageDescriptor(0, 0, width, static_cast<uint16_t>(height), true);
        // The rows are reordered to match the interlace flag, so both files describe the same
        // picture and differ only in how it is stored.
        inter.CompressedImage(8, InterlacedOrder(pixels, width, height));
        inter.Trailer();
        GifFile fs = WriteGif(seq.bytes(), "seq.gif"), fi = WriteGif(inter.bytes(), "inter.gif");
        Loaded ls = LoadDib(fs.wide, 0), li = LoadDib(fi.wide, 0);
        ASSERT_NE(nullptr, ls.dib);
        ASSERT_NE(nullptr, li.dib);
        EXPECT_TRUE(DibBytes(ls.dib) == DibBytes(li.dib));
        // Only the sequential DIB is compared with the expected bytes; the interlaced one is
        // covered through its equality with it.
        EXPECT_TRUE(ExpectedDib(width, height, 8, Colors(8), pixels) == DibBytes(ls.dib));
        GlobalFree(ls.dib);
        GlobalFree(li.dib);
    }
}

// An image smaller than its screen, or partly off it, lands at its left,
// top, clipped; the rest is index 0. Sub-byte depths at unaligned lefts
// must keep their neighbours' bits.
TEST(LoadDib, ImagePlacedAndClippedOnTheScreen) {
    // On the 20 x 12 screen, left 15 with width 10 keeps 5 columns and top 9 with height 6 keeps 3
    // rows. In the interlaced case image row 8 falls on screen row 14, outside, yet row 4 comes
    // later and falls on row 10, inside: a row below the screen must not end the decode. The last
    // two cases lie wholly outside and still give a DIB, all index 0.
    struct Case {
        const char *what;
        int bits;
        int left, top, width, height;
        bool interlaced;
    } cases[] = {
        {"inside, 8 bits", 8, 5, 3, 8, 4, false},
        {"inside, 4 bits, odd left", 4, 3, 2, 7, 5, false},
        {"inside, 1 bit, unaligned left", 1, 5, 1, 13, 3, false},
        {"1 bit, aligned left", 1, 8, 0, 9, 2, false},
        {"clipped right and bottom", 8, 15, 9, 10, 6, false},
        {"clipped, 1 bit, interlaced", 1, 14, 6, 30, 20, true},
        {"wider and taller than the screen", 4, 0, 0, 40, 20, false},
        {"wholly off the screen", 8, 30, 2, 4, 4, false},
        {"below the screen", 8, 0, 12, 4, 4, false},
    };
    const int screenWidth = 20, screenHeight = 12;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes pixels = Pattern(c.width, c.height, c.bits);
        // Index 0 never appears in the image, so the background shows.
        Bytes shifted(pixels);
        // The result lies in 1 to 2^bits - 1: at 8 bits 254 becomes 255 and 255 wraps to 1. At 1
        // bit the modulus is 1, so every pixel becomes 1.
        for (auto &p : shifted) p = static_cast<uint8_t>(p % ((1 << c.bits) - 1) + 1);
        GifBuilder b;
        b.Header("GIF89a", screenWidth, screenHeight, c.bits, Colors(c.bits));
        b.ImageDescriptor(static_cast<uint16_t>(c.left), static_cast<uint16_t>(c.top), static_cast<uint16_t>(c.width),
                          static_cast<uint16_t>(c.height), c.interlaced);
        // The code size comes from a helper because it is not always the table's bit count: GIF
        // uses a minimum code size of 2 for one-bit images.
        b.CompressedImage(MinCodeSize(c.bits), c.interlaced ? InterlacedOrder(shifted, c.width, c.height) : shifted);
        b.Trailer();
        GifFile f = WriteGif(b.bytes());
        Loaded l = LoadDib(f.wide, 0);
        ASSERT_NE(nullptr, l.dib);
        EXPECT_EQ(GIF_OK, l.errorOut);
        DibView view(l.dib);
        ASSERT_EQ(screenWidth, view.header().biWidth);
        ASSERT_EQ(screenHeight, view.header().biHeight);
        const int depth = testing_support::RowDepthFor(c.bits);
        ASSERT_EQ(depth, view.header().biBitCount);
        // The block's size is settled before the loops below, which find pixels and padding by the
        // header's stride and would otherwise read past a block that is too short.
        ASSERT_EQ(40 + 4u * (1u << c.bits) + static_cast<size_t>(view.stride()) * screenHeight, view.size());
        const std::vector<int> want = PlaceOnScreen(shifted, c.width, c.height, c.left, c.top, screenWidth, screenHeight, 0);
        // Mismatches are counted and checked once, so a misplaced image gives one failure instead
        // of one for each pixel.
        int wrong = 0;
        for (int y = 0; y < screenHeight; ++y)
            for (int x = 0; x < screenWidth; ++x)
                if (view.Pixel(x, y) != want[static_cast<size_t>(y) * screenWidth + x]) ++wrong;
        EXPECT_EQ(0, wrong);
        // Padding behind each scan line's pixels stays zero.
        const int usedBits = depth * screenWidth;
        for (int y = 0; y < screenHeight; ++y) {
            const uint8_t *line = view.bits() + static_cast<size_t>(y) * view.stride();
            if (usedBits % 8) EXPECT_EQ(0, line[usedBits / 8] & ((1 << (8 - usedBits % 8)) - 1));
            for (int i = (usedBits + 7) / 8; i < view.stride(); ++i) EXPECT_EQ(0, line[i]);
        }
        GlobalFree(l.dib);
    }
}

// A screen of 65535 x 65535 at 8 bits needs 4 GiB: refused with
// GIF_ERR_NO_MEMORY before anything big is allocated, never a wrapped size.
TEST(LoadDib, ScreenTooLargeForTheProcessIsRefused) {
    // Both sides overflow a signed 32-bit product. 65535 rounds up to a stride of 65536, and 65536
    // * 65535 = 4294901760 would read as -65536; 46341 is the smallest side whose square,
    // 2147488281, exceeds INT_MAX.
    for (int side : {65535, 46341}) {
        SCOPED_TRACE(side);
        GifBuilder b;
        b.Header("GIF87a", static_cast<uint16_t>(side), static_cast<uint16_t>(side), 8, Colors(8));
        // The image is a single pixel, so the file stays tiny and the size that has to be refused
        // comes from the screen alone.
        b.ImageDescriptor(0, 0, 1, 1);
        b.CompressedImage(8, Bytes(1, 7));
        b.Trailer();
        GifFile f = WriteGif(b.bytes());
        const long long committed = CommittedPrivateBytes();
        Loaded l = LoadDib(f.wide, 0);
        EXPECT_EQ(nullptr, l.dib);
        EXPECT_EQ(GIF_ERR_NO_MEMORY, l.errorOut);
        EXPECT_EQ(l.threadCode, l.errorOut);
        // The allowance of 64 MiB leaves room for small allocations on the way, but not for a
        // pixel buffer of about 2 or 4 GiB that was committed and then released late.
        EXPECT_LT(CommittedPrivateBytes() - committed, 64LL << 20);
    }
}

// Failures: null, the documented code in both places, the cursor as it
// was, and no memory left behind.
TEST(LoadDib, FailuresLeaveNothingBehind) {
    GifFile good = WriteGif(SimpleGif(9, 4, 3, Pattern(9, 4, 3)));
    GifFile notGif = WriteGif(Bytes{'P', 'N', 'G', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "not.gif");
    GifBuilder cut;
    // The data announces a code size of 3 and a sub-block of 5 bytes, but the file ends after the
    // first of them.
    cut.Header("GIF87a", 9, 4, 3, Colors(3)).ImageDescriptor(0, 0, 9, 4).Raw({3, 5, 0x88});
    GifFile truncated = WriteGif(cut.bytes(), "cut.gif");
    const WideString missing = Widen(testing_support::TempPath("missing.gif"));
    // No such file exists either; the expected GIF_ERR_PATH, and not the missing file's
    // GIF_ERR_EOF, shows that the length is what gets reported.
    const WideString tooLong(160, L'a');
    struct Case {
        const char *what;
        const WideString *path;
        int index;
        int code;
    } cases[] = {
        {"missing file", &missing, 0, GIF_ERR_EOF},
        {"not a GIF", &notGif.wide, 0, GIF_ERR_FORMAT},
        {"path too long", &tooLong, 0, GIF_ERR_PATH},
        {"index = image count", &good.wide, 1, GIF_ERR_INDEX},
        {"negative index", &good.wide, -1, GIF_ERR_INDEX},
        {"image data cut short", &truncated.wide, 0, GIF_ERR_EOF},
    };
    HCURSOR cross = LoadCursorW(nullptr, IDC_CROSS);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetCursor(cross);
        Loaded warm = LoadDib(*c.path, c.index);  // first-call allocations of the system settle
        if (warm.dib) GlobalFree(warm.dib);
        const long long heap = HeapBytesInUse();
        // Repeating the load makes small leaks visible: 7 bytes left by each of ten loads add up
        // to 70, above the limit of 64 checked after the loop.
        for (int i = 0; i < 10; ++i) {
            // None of the cases expects this code, so a load that fails without setting its own
            // code cannot pass on a leftover from the round before.
            SetGifError(GIF_ERR_COLOR);
            Loaded l = LoadDib(*c.path, c.index);
            // The path is compared by address because the missing file expects the same code.
            // Either outcome is accepted for the cut file: a DIB, which has to be freed here or it
            // would count as a leak, or null, which goes through the checks below.
            if (c.code == GIF_ERR_EOF && c.path == &truncated.wide && l.dib) {
                // A file cut inside the data keeps the rows decoded so far.
                GlobalFree(l.dib);
                continue;
            }
            EXPECT_EQ(nullptr, l.dib);
            EXPECT_EQ(c.code, l.errorOut);
            EXPECT_EQ(l.threadCode, l.errorOut);
            EXPECT_EQ(cross, GetCursor());
        }
        EXPECT_LT(HeapBytesInUse() - heap, 64) << "blocks left allocated";
    }
}

// The ANSI form gives the same DIB and codes for a path in the ANSI code
// page, one with a character outside ASCII included.
TEST(LoadDib, AnsiFormEqualsWideForm) {
    const Bytes pixels = Pattern(12, 7, 5);
    const Bytes gif = SimpleGif(12, 7, 5, pixels);
    std::string ansiPath, dirAnsi;
    WideString widePath;
    // The helper gives two spellings of one path. The file is written once, under the wide one, so
    // the ANSI load finds it only if its conversion arrives at the same name.
    ASSERT_TRUE(AnsiPathWithNonAscii("load-ansi", &ansiPath, &widePath, &dirAnsi)) << "code page " << GetACP();
    ASSERT_TRUE(testing_support::WriteFileBytes(testing_support::Narrow(widePath), gif));

    // The file holds one image, so index 0 compares two successful loads and index 1 two failures.
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        int wideCode = -1, ansiCode = -1;
        HGLOBAL w = LoadGIFIntoDIBW(widePath.c_str(), index, &wideCode);
        HGLOBAL a = LoadGIFIntoDIBA(ansiPath.c_str(), index, &ansiCode);
        // The ANSI load ran last, so this code is the one it left.
        EXPECT_EQ(ansiCode, GifError());
        EXPECT_EQ(wideCode, ansiCode);
        EXPECT_EQ(w == nullptr, a == nullptr);
        EXPECT_EQ(index == 0, a != nullptr);
        if (w && a) EXPECT_TRUE(DibBytes(w) == DibBytes(a));
        if (w) GlobalFree(w);
        if (a) GlobalFree(a);
    }
    int code = -1;
    EXPECT_EQ(nullptr, LoadGIFIntoDIBA((dirAnsi + "none.gif").c_str(), 0, &code));
    EXPECT_EQ(GIF_ERR_EOF, code);
}

// Every image of a sample of third-party files: the DIB's indices are the
// decoder's rows placed on the screen.
TEST(LoadDib, CorpusImagesEqualTheDecodersRowsPlaced) {
    WINGIF_REQUIRE_CORPUS(corpus);
    std::vector<std::string> files;
    for (const char *dir : {"/wuffs", "/giflib", "/gif-test-suite"}) {
        std::vector<std::string> found = testing_support::ListFiles(corpus + dir, ".gif");
        // Sorting fixes which files the sampling below picks, whatever order the directory is
        // listed in. Beyond 30 files every second one is taken: 31 files give 16.
        std::sort(found.begin(), found.end());
        for (size_t i = 0; i < found.size(); i += (found.size() > 30 ? 2 : 1)) files.push_back(found[i]);
    }
    ASSERT_FALSE(files.empty());
    int images = 0, placed = 0;
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        const WideString path = Widen(file);
        HGLOBAL gif = OpenGifFileW(path.c_str(), GIF_OPEN_READ);
        // A file that does not open is passed over without a failure; the minimum counts at the
        // end keep the test from passing with too few images.
        if (!gif) continue;
        GifGlobalInfo global{};
        GetGifGlobalInfo(gif, &global);
        for (int index = 0; index < global.imageCount && index < 12; ++index) {
            SCOPED_TRACE(index);
            testing_support::RowCollector rows;
            // The direct decode is the reference for damaged images too: the load must report the
            // same code and give a DIB exactly when the decode succeeded. The file is still open
            // here while LoadDib opens it a second time.
            const testing_support::DecodeOutcome decoded = testing_support::DecodeInto(gif, index, &rows);
            GifLocalInfo local{};
            GetGifLocalInfo(gif, index, &local);
            Loaded l = LoadDib(path, index);
            EXPECT_EQ(decoded.error, l.errorOut);
            EXPECT_EQ(decoded.result != FALSE, l.dib != nullptr);
            if (!l.dib) continue;
            ++images;
            if (local.left || local.top || local.width != global.screenWidth || local.height != global.screenHeight) ++placed;
            DibView view(l.dib);
            ASSERT_EQ(global.screenWidth, view.header().biWidth);
            ASSERT_EQ(global.screenHeight, view.header().biHeight);
            // The decoder's rows know nothing of the screen, so the expected raster puts them at
            // the image's left and top and fills the rest with index 0.
            const std::vector<int> want = PlaceOnScreen(rows.Raster(0), rows.width, rows.height, local.left, local.top,
                                                        global.screenWidth, global.screenHeight, 0);
            long wrong = 0;
            for (int y = 0; y < global.screenHeight; ++y)
                for (int x = 0; x < global.screenWidth; ++x)
                    if (view.Pixel(x, y) != want[static_cast<size_t>(y) * global.screenWidth + x]) ++wrong;
            EXPECT_EQ(0, wrong);
            GlobalFree(l.dib);
        }
        CloseGifFile(gif);
    }
    std::printf("%d images of %zu files compared, %d of them placed on a larger screen\n", images, files.size(), placed);
    // Without these minimums a run in which nearly all files were skipped, or none needed placing,
    // would pass with little compared.
    EXPECT_GT(images, 20);
    EXPECT_GT(placed, 0);
}

namespace {

// ImportHook receives the address of this pointer, and the replacement function forwards through
// it.
decltype(&ReadFile) g_realReadFile = nullptr;
// Set only around the load under test, so reads made at other times are not recorded.
std::vector<HCURSOR> *g_cursorsDuringReads = nullptr;

// Stands in for ReadFile with the same signature and calling convention. It notes the cursor
// before the read and passes arguments and result on unchanged, so the load behaves as it would
// without it.
BOOL WINAPI ReadFileWatchingTheCursor(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, LPOVERLAPPED overlapped) {
    if (g_cursorsDuringReads) g_cursorsDuringReads->push_back(GetCursor());
    return g_realReadFile(file, buffer, bytes, read, overlapped);
}

}  // namespace

// The wait cursor is shown for the whole load, the decode's reads
// included, and the previous one is back after.
TEST(LoadDib, WaitCursorDuringTheLoad) {
    GifFile f = WriteGif(SimpleGif(30, 20, 8, Pattern(30, 20, 8)));
    std::vector<HCURSOR> cursors;
    HCURSOR before = LoadCursorW(nullptr, IDC_HAND);
    SetCursor(before);
    {
        ImportHook hook("kernel32.dll", "ReadFile", reinterpret_cast<void *>(ReadFileWatchingTheCursor),
                        reinterpret_cast<void **>(&g_realReadFile));
        ASSERT_TRUE(hook.ok());
        g_cursorsDuringReads = &cursors;
        Loaded l = LoadDib(f.wide, 0);
        // Cleared before the assertion below, which may leave the test early; otherwise the global
        // would keep pointing at a vector that no longer exists.
        g_cursorsDuringReads = nullptr;
        ASSERT_NE(nullptr, l.dib);
        GlobalFree(l.dib);
    }
    EXPECT_EQ(before, GetCursor());
    // If the hook had seen no reads, the loop below would have nothing to check and would pass.
    ASSERT_FALSE(cursors.empty());
    // System cursors are shared, so loading IDC_WAIT again gives the same handle and the handles
    // can be compared directly.
    for (HCURSOR c : cursors) EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), c);
}
