// LoadGIFIntoBitmapW/A under Wine on a true-colour Xvfb screen: pixels
// read back at 24 bits are the colour table's colours, placed images keep
// the rest of the bitmap as it was made, interlaced files give the same
// bitmap, the palette and cursor are handled around the rows, and
// failures leave nothing behind.
#include "load_hooks.h"

#include <algorithm>
#include <cstdio>

using namespace load_test;
using testing_support::Widen;

namespace {

// On a palette device or below 24 bits, GDI may round a colour to a near one, and exact
// comparisons would fail without any error in the load.
bool TrueColourScreen() {
    HDC dc = GetDC(nullptr);
    const bool trueColour = !(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) && GetDeviceCaps(dc, BITSPIXEL) >= 24;
    ReleaseDC(nullptr, dc);
    return trueColour;
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body,
// before anything that needs releasing.
#define REQUIRE_TRUE_COLOUR() \
    if (!TrueColourScreen()) GTEST_SKIP() << "pixels read back exactly only from a true-colour screen"

// The two codes start with different values, neither of them a result, so a load that never ran
// cannot pass as one whose codes agree.
struct Loaded {
    HBITMAP bitmap = nullptr;
    int errorOut = -1;
    int threadCode = -2;
};

Loaded LoadIntoBitmap(const WideString &path, int index) {
    Loaded l;
    l.bitmap = LoadGIFIntoBitmapW(path.c_str(), index, &l.errorOut);
    // Read straight after the load, before another call can change the thread's code. The caller
    // owns the bitmap and has to delete it.
    l.threadCode = GifError();
    return l;
}

// What a bitmap of that size holds before anything is written to it.
std::vector<uint32_t> FreshBitmap(int width, int height) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 8;
    HDC dc = GetDC(nullptr);
    // Without CBM_INIT no pixels are passed, so the bitmap keeps what GDI gives a new one. Tests
    // compare with this instead of assuming a colour for uncovered parts.
    HBITMAP fresh = CreateDIBitmap(dc, &h, 0, nullptr, nullptr, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    std::vector<uint32_t> out = ReadBitmap24(fresh);
    DeleteObject(fresh);
    return out;
}

// The colours an image must show: table colours where it lies, the fresh
// bitmap's elsewhere.
std::vector<uint32_t> ExpectedColours(const std::vector<int> &placed, const std::vector<uint32_t> &table,
                                      const std::vector<uint32_t> &fresh) {
    std::vector<uint32_t> out(placed.size());
    // A negative entry marks a pixel the image does not cover. With placed {-1, 2} the result is
    // the fresh bitmap's first pixel, then table entry 2.
    for (size_t i = 0; i < placed.size(); ++i) out[i] = placed[i] < 0 ? fresh[i] : table[static_cast<size_t>(placed[i])];
    return out;
}

long Mismatches(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
    // Different sizes give -1, so a check for 0 fails on them as well and no vector is read past
    // its end.
    if (a.size() != b.size()) return -1;
    long n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

}  // namespace

// Every depth and a placed image: each pixel is its table colour, and the
// part the image does not cover stays as the bitmap was created.
TEST(BitmapLoad, PixelsAreTheTableColours) {
    REQUIRE_TRUE_COLOUR();
    // The clipped case starts at (25, 15) on a 30 x 20 screen, so only 5 of its 12 columns and 5
    // of its 9 rows are visible. The last case shows 10 x 6 of 16 x 9 pixels. The bitmap must have
    // the screen's size in each case.
    struct Case {
        const char *what;
        int bits, screenWidth, screenHeight, left, top, width, height;
        bool interlaced;
    } cases[] = {
        {"1 bit, full screen", 1, 33, 10, 0, 0, 33, 10, false},
        {"2 bits, full screen", 2, 7, 5, 0, 0, 7, 5, false},
        {"4 bits, full screen, interlaced", 4, 13, 11, 0, 0, 13, 11, true},
        {"8 bits, full screen", 8, 40, 25, 0, 0, 40, 25, false},
        {"8 bits, placed", 8, 30, 20, 7, 5, 10, 8, false},
        {"1 bit, placed and clipped", 1, 30, 20, 25, 15, 12, 9, true},
        {"4 bits, larger than the screen", 4, 10, 6, 0, 0, 16, 9, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes pixels = Pattern(c.width, c.height, c.bits);
        const std::vector<uint32_t> table = Colors(c.bits);
        GifBuilder b;
        b.Header("GIF89a", static_cast<uint16_t>(c.screenWidth), static_cast<uint16_t>(c.screenHeight), c.bits, table);
        b.ImageDescriptor(static_cast<uint16_t>(c.left), static_cast<uint16_t>(c.top), static_cast<uint16_t>(c.width),
                          static_cast<uint16_t>(c.height), c.interlaced);
        // An interlaced file stores its rows in pass order, so they are rearranged before
        // compression. The expected picture is still built from the rows top to bottom.
        b.CompressedImage(MinCodeSize(c.bits), c.interlaced ? InterlacedOrder(pixels, c.width, c.height) : pixels);
        b.Trailer();
        GifFile f = WriteGif(b.bytes());
        Loaded l = LoadIntoBitmap(f.wide, 0);
        ASSERT_NE(nullptr, l.bitmap);
        EXPECT_EQ(GIF_OK, l.errorOut);
        EXPECT_EQ(l.threadCode, l.errorOut);
        int w = 0, h = 0;
        const std::vector<uint32_t> got = ReadBitmap24(l.bitmap, &w, &h);
        EXPECT_EQ(c.screenWidth, w);
        EXPECT_EQ(c.screenHeight, h);
        // Puts the image where the descriptor says, cut at the screen's edges, with -1 for each
        // pixel it leaves uncovered.
        const std::vector<int> placed = PlaceOnScreen(pixels, c.width, c.height, c.left, c.top, c.screenWidth, c.screenHeight, -1);
        EXPECT_EQ(0, Mismatches(ExpectedColours(placed, table, FreshBitmap(c.screenWidth, c.screenHeight)), got));
        DeleteObject(l.bitmap);
    }
}

TEST(BitmapLoad, InterlacedAndSequentialGiveTheSameBitmap) {
    REQUIRE_TRUE_COLOUR();
    const int width = 19, height = 21;
    // The same picture goes into both files, so only the interlace flag and the row order differ.
    // Six bits give 64 colours.
    const Bytes pixels = Pattern(width, height, 6);
    GifBuilder seq, inter;
    seq.Header("GIF87a", width, height, 6, Colors(6)).ImageDescriptor(0, 0, width, height).CompressedImage(6, pixels).Trailer();
    inter.Header("GIF87a", width, height, 6, Colors(6))
        .ImageDescriptor(0, 0, width, height, true)
        .CompressedImage(6, InterlacedOrder(pixels, width, height))
        .Trailer();
    // Separate names keep the second file from replacing the first before either is loaded.
    GifFile fs = WriteGif(seq.bytes(), "seq.gif"), fi = WriteGif(inter.bytes(), "inter.gif");
    Loaded ls = LoadIntoBitmap(fs.wide, 0), li = LoadIntoBitmap(fi.wide, 0);
    ASSERT_NE(nullptr, ls.bitmap);
    ASSERT_NE(nullptr, li.bitmap);
    EXPECT_TRUE(ReadBitmap24(ls.bitmap) == ReadBitmap24(li.bitmap));
    DeleteObject(ls.bitmap);
    DeleteObject(li.bitmap);
}

// Full-screen images go through SetDIBLine into the screen's DC, placed
// ones through a memory DC holding the bitmap; both with the image's
// palette realised there, rows by palette index, the wait cursor shown,
// and afterwards the palette put back and deleted, the cursor restored.
TEST(BitmapLoad, PaletteAndCursorAroundTheRows) {
    // The first image has the 24 x 16 size of the screen and is expected to write its rows through
    // SetDIBits; the second covers part of it and uses SetDIBitsToDevice.
    struct Case {
        const char *what;
        int left, top, width, height;
        const char *rowCall;
    } cases[] = {
        {"full screen", 0, 0, 24, 16, "SetDIBits"},
        {"placed", 3, 4, 10, 7, "SetDIBitsToDevice"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GifBuilder b;
        b.Header("GIF89a", 24, 16, 8, Colors(8)).ImageDescriptor(static_cast<uint16_t>(c.left), static_cast<uint16_t>(c.top),
                                                                 static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height));
        b.CompressedImage(8, Pattern(c.width, c.height, 8)).Trailer();
        GifFile f = WriteGif(b.bytes());
        // The cross is neither the wait cursor nor the usual arrow, so a load that puts back a
        // default instead of the former cursor is noticed.
        HCURSOR before = LoadCursorW(nullptr, IDC_CROSS);
        SetCursor(before);
        Loaded l;
        // Created after the cursor is set, so that call is not among the recorded ones, and before
        // the load, so that its GDI calls are.
        GdiRecorder recorder;
        ASSERT_TRUE(recorder.ok());
        {
            l = LoadIntoBitmap(f.wide, 0);
        }
        ASSERT_NE(nullptr, l.bitmap);
        EXPECT_EQ(before, GetCursor());
        ExpectPaletteDrivenRows(recorder, c.rowCall, c.height, LoadCursorW(nullptr, IDC_WAIT));
        // Each row call has to work on the very bitmap that was returned, not on a temporary one.
        for (const GdiEvent &e : recorder.Of(c.rowCall)) EXPECT_EQ(l.bitmap, e.object);
        // The bitmap returned is deselected from every DC of the load.
        HDC probe = CreateCompatibleDC(nullptr);
        // GDI lets a bitmap be selected into only one memory DC at a time. If a DC of the load
        // still held it, this would return null.
        HGDIOBJ old = SelectObject(probe, l.bitmap);
        EXPECT_NE(nullptr, old);
        // The former bitmap goes back first, because a bitmap still selected into a DC cannot be
        // deleted.
        SelectObject(probe, old);
        DeleteDC(probe);
        DeleteObject(l.bitmap);
    }
}

// A bitmap GDI cannot make is an error, not a success without a bitmap.
TEST(BitmapLoad, BitmapThatCannotBeCreatedIsCodeOne) {
    GifFile f = WriteGif(SimpleGif(8, 8, 4, Pattern(8, 8, 4)));
    GdiRecorder recorder;
    ASSERT_TRUE(recorder.ok());
    // Makes the recorder fail the creation, so this error path runs without really exhausting
    // memory.
    recorder.failCreateDIBitmap = true;
    Loaded l = LoadIntoBitmap(f.wide, 0);
    EXPECT_EQ(nullptr, l.bitmap);
    EXPECT_EQ(GIF_ERR_NO_MEMORY, l.errorOut);
    EXPECT_EQ(l.threadCode, l.errorOut);
    // No row may be written without a bitmap, and as many objects must be deleted as palettes were
    // created.
    EXPECT_TRUE(recorder.Of("SetDIBits").empty());
    EXPECT_EQ(recorder.Of("CreatePalette").size(), recorder.Of("DeleteObject").size());
    // Switched off again so that the next load meets a real refusal from GDI.
    recorder.failCreateDIBitmap = false;

    // And one too large for the screen's format.
    GifBuilder huge;
    // The screen has about 4.3 billion pixels, but the only image is 1 x 1, so the file stays tiny
    // and just the bitmap is too large.
    huge.Header("GIF87a", 65535, 65535, 8, Colors(8)).ImageDescriptor(0, 0, 1, 1).CompressedImage(8, Bytes(1, 3)).Trailer();
    GifFile big = WriteGif(huge.bytes(), "huge.gif");
    Loaded h = LoadIntoBitmap(big.wide, 0);
    EXPECT_EQ(nullptr, h.bitmap);
    EXPECT_EQ(GIF_ERR_NO_MEMORY, h.errorOut);
}

TEST(BitmapLoad, FailuresLeaveNothingBehind) {
    GifFile good = WriteGif(SimpleGif(9, 4, 3, Pattern(9, 4, 3)));
    // "GIF80a" is no GIF version. The 13 bytes are as long as a full signature and screen
    // descriptor, so the load has to fail on the format and not for lack of data.
    GifFile notGif = WriteGif(Bytes{'G', 'I', 'F', '8', '0', 'a', 1, 2, 3, 4, 5, 6, 7}, "not.gif");
    const WideString missing = Widen(testing_support::TempPath("missing.gif"));
    struct Case {
        const char *what;
        const WideString *path;
        int index;
        int code;
    } cases[] = {
        {"missing file", &missing, 0, GIF_ERR_EOF},
        {"not a GIF", &notGif.wide, 0, GIF_ERR_FORMAT},
        {"index = image count", &good.wide, 1, GIF_ERR_INDEX},
        {"index far out", &good.wide, 5000, GIF_ERR_INDEX},
    };
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // One load before the readings, so that first-use allocations are not taken for a leak.
        LoadIntoBitmap(*c.path, c.index);
        const long gdi = LiveGdiObjects();
        const long long heap = HeapBytesInUse();
        {
            // The recorder lives in this block only: what it stores is released before the second
            // readings.
            GdiRecorder recorder;
            for (int i = 0; i < 10; ++i) {
                SetCursor(arrow);
                // Sets a code that none of the cases expects, so a failure that does not set its
                // own is noticed.
                SetGifError(GIF_ERR_COLOR);
                Loaded l = LoadIntoBitmap(*c.path, c.index);
                EXPECT_EQ(nullptr, l.bitmap);
                EXPECT_EQ(c.code, l.errorOut);
                EXPECT_EQ(l.threadCode, l.errorOut);
                EXPECT_EQ(arrow, GetCursor());
            }
            // A bitmap made for an index that is not an image is deleted.
            for (const GdiEvent &e : recorder.Of("CreateDIBitmap")) {
                // The load may create the bitmap before it finds out that the index is bad. Each
                // bitmap created must then appear among the deleted objects.
                bool deleted = false;
                for (const GdiEvent &d : recorder.Of("DeleteObject")) deleted |= d.object == e.result;
                EXPECT_TRUE(deleted);
            }
        }
        EXPECT_EQ(gdi, LiveGdiObjects());
        // Ten failed loads together may add less than 64 bytes, so even one small block left by
        // each is caught.
        EXPECT_LT(HeapBytesInUse() - heap, 64);
    }
}

TEST(BitmapLoad, AnsiFormEqualsWideForm) {
    REQUIRE_TRUE_COLOUR();
    std::string ansiPath, dirAnsi;
    WideString widePath;
    ASSERT_TRUE(AnsiPathWithNonAscii("bitmap-ansi", &ansiPath, &widePath, &dirAnsi)) << "code page " << GetACP();
    ASSERT_TRUE(testing_support::WriteFileBytes(testing_support::Narrow(widePath), SimpleGif(12, 9, 4, Pattern(12, 9, 4))));
    const char *ansi = ansiPath.c_str();
    // The file holds one image, so index 0 loads and index 1 fails. Both forms must agree on the
    // result and on the code.
    for (int index : {0, 1}) {
        int wideCode = -1, ansiCode = -1;
        HBITMAP w = LoadGIFIntoBitmapW(widePath.c_str(), index, &wideCode);
        HBITMAP a = LoadGIFIntoBitmapA(ansi, index, &ansiCode);
        // The ANSI load ran last, so the thread's code is the one it left.
        EXPECT_EQ(GifError(), ansiCode);
        EXPECT_EQ(wideCode, ansiCode);
        EXPECT_EQ(w == nullptr, a == nullptr);
        EXPECT_EQ(index == 0, a != nullptr);
        if (w && a) EXPECT_TRUE(ReadBitmap24(w) == ReadBitmap24(a));
        if (w) DeleteObject(w);
        if (a) DeleteObject(a);
    }
}

// A sample of third-party images through the bitmap load: every pixel
// the image covers shows its table colour.
TEST(BitmapLoad, CorpusImagesShowTheirColours) {
    REQUIRE_TRUE_COLOUR();
    WINGIF_REQUIRE_CORPUS(corpus);
    std::vector<std::string> files = testing_support::ListFiles(corpus + "/wuffs", ".gif");
    for (const std::string &g : testing_support::ListFiles(corpus + "/giflib", ".gif")) files.push_back(g);
    // Sorting gives the same order on each run, so taking every second file below picks the same
    // sample.
    std::sort(files.begin(), files.end());
    int images = 0;
    for (size_t k = 0; k < files.size(); k += 2) {
        const std::string &file = files[k];
        SCOPED_TRACE(file);
        const WideString path = Widen(file);
        HGLOBAL gif = OpenGifFileW(path.c_str(), GIF_OPEN_READ);
        // Third-party files that do not open, and images whose decode fails further down, are
        // skipped: this test is about colours, not about what decodes.
        if (!gif) continue;
        GifGlobalInfo global{};
        GetGifGlobalInfo(gif, &global);
        // At most the first three images of a file are compared, which limits the time spent on
        // long animations.
        for (int index = 0; index < global.imageCount && index < 3; ++index) {
            testing_support::RowCollector rows;
            if (!testing_support::DecodeInto(gif, index, &rows).result) continue;
            GifLocalInfo local{};
            GetGifLocalInfo(gif, index, &local);
            // An image's own colour table takes the place of the global one.
            const BYTE *map = local.hasColorMap ? local.colorMap : global.colorMap;
            const int count = local.hasColorMap ? local.colorCount : global.colorCount;
            std::vector<uint32_t> table(256, 0);
            // Red ends up in the low byte: the table bytes 0x11, 0x22, 0x33 become 0x332211, the
            // form compared with ReadBitmap24. Entries past the table's count stay 0.
            for (int i = 0; i < count && i < 256; ++i) table[i] = static_cast<uint32_t>(map[3 * i + 2]) << 16 | map[3 * i + 1] << 8 | map[3 * i];
            Loaded l = LoadIntoBitmap(path, index);
            ASSERT_NE(nullptr, l.bitmap);
            // Rows the decode never delivered keep the bitmap's own pixels.
            std::vector<uint8_t> raster = rows.Raster(0);
            // The raster has values for rows that never arrived too, so the rows really delivered
            // are marked from the callback's order list.
            std::vector<bool> delivered(static_cast<size_t>(rows.height), false);
            for (int y : rows.order) if (y >= 0 && y < rows.height) delivered[static_cast<size_t>(y)] = true;
            std::vector<int> placed = PlaceOnScreen(raster, rows.width, rows.height, local.left, local.top,
                                                    global.screenWidth, global.screenHeight, -1);
            for (int y = 0; y < rows.height; ++y) {
                // placed covers the screen only, so rows below its edge are left out; the column
                // limit in the next loop keeps a wide image from running into the following row.
                if (delivered[static_cast<size_t>(y)] || local.top + y >= global.screenHeight) continue;
                for (int x = 0; x < rows.width && local.left + x < global.screenWidth; ++x)
                    placed[static_cast<size_t>(local.top + y) * global.screenWidth + local.left + x] = -1;
            }
            const std::vector<uint32_t> got = ReadBitmap24(l.bitmap);
            ASSERT_EQ(placed.size(), got.size());
            // Only pixels the image covers are compared; an entry of -1, whether outside the image
            // or from an undelivered row, is passed over.
            long wrong = 0;
            for (size_t i = 0; i < placed.size(); ++i)
                if (placed[i] >= 0 && got[i] != table[static_cast<size_t>(placed[i])]) ++wrong;
            EXPECT_EQ(0, wrong) << index;
            DeleteObject(l.bitmap);
            ++images;
        }
        CloseGifFile(gif);
    }
    std::printf("%d corpus images compared\n", images);
    // Skipped files and images lower the count, so at least six comparisons are required;
    // otherwise the test could pass having checked almost nothing.
    EXPECT_GT(images, 5);
}
