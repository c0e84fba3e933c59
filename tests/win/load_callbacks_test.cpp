// The exported line callbacks: bottom-up mapping, the caller's callback
// before the copy, and the bounds they keep for contexts that do not
// match their image; SetDIBLine and GetDIBLine on real GDI bitmaps.
#include "load_support.h"

#include <climits>

using namespace load_test;

namespace {

constexpr uint8_t kSentinel = 0xAA;

// A pixel array with guard bytes on both sides.
struct GuardedArray {
    static constexpr int kGuard = 64;
    std::vector<uint8_t> memory;
    int stride, height;
    GuardedArray(int stride_, int height_) : memory(static_cast<size_t>(stride_) * height_ + 2 * kGuard, kSentinel), stride(stride_), height(height_) {}
    BYTE *bits() { return memory.data() + kGuard; }
    int Untouched() const {
        int n = 0;
        for (uint8_t b : memory) n += b == kSentinel;
        return n;
    }
};

DibLineContext ContextFor(GuardedArray &a, int rowBytes, LineCallback user = nullptr) {
    DibLineContext c{};
    c.stride = a.stride;
    c.bits = a.bits();
    c.height = a.height;
    c.rowBytes = rowBytes;
    c.userCallback = user;
    return c;
}

struct UserCalls {
    std::vector<int> rows;
    std::vector<BYTE *> lines;
    std::vector<void *> contexts;
    uint8_t write = 0;  // non-zero: written over line[0]
    bool expectUnstored = true;  // the scan line still holds the sentinel
};
UserCalls *g_calls = nullptr;

int WINAPI RecordingUser(BYTE *line, int row, void *context) {
    g_calls->rows.push_back(row);
    g_calls->lines.push_back(line);
    g_calls->contexts.push_back(context);
    // The copy has not happened yet: the scan line still holds its old bytes.
    auto *c = static_cast<DibLineContext *>(context);
    if (g_calls->expectUnstored && row >= 0 && row < c->height) EXPECT_EQ(kSentinel, c->bits[(c->height - 1 - row) * c->stride]);
    if (g_calls->write) line[0] = g_calls->write;
    return GIF_ERR_CODEC;  // ignored
}

}  // namespace

TEST(DibCallbacks, RowsMapBottomUpAndCopyOnlyRowBytes) {
    // 33 pixels at 1 bit in scan lines of 8 bytes: 5 bytes a row.
    GuardedArray a(8, 10);
    DibLineContext c = ContextFor(a, 5);
    BYTE line[5 + 16];
    for (int row = 0; row < 10; ++row) {
        std::memset(line, 0x10 + row, sizeof line);
        EXPECT_EQ(0, DllFlushGifLineDIB(line, row, &c));
    }
    for (int row = 0; row < 10; ++row) {
        const BYTE *scan = a.bits() + (9 - row) * 8;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(0x10 + row, scan[i]) << row;
        for (int i = 5; i < 8; ++i) EXPECT_EQ(kSentinel, scan[i]) << row;
    }
    EXPECT_EQ(0x10, a.bits()[9 * 8]) << "row 0 is the last scan line";
    EXPECT_EQ(0x19, a.bits()[0]) << "row 9 is scan line 0";

    for (int row = 0; row < 10; ++row) {
        std::memset(line, 0, sizeof line);
        EXPECT_EQ(0, DllFillGifLineDIB(line, row, &c));
        for (int i = 0; i < 5; ++i) EXPECT_EQ(0x10 + row, line[i]);
        for (int i = 5; i < 21; ++i) EXPECT_EQ(0, line[i]);
    }
}

TEST(DibCallbacks, UserCallbackRunsOnceBeforeTheCopy) {
    UserCalls calls;
    g_calls = &calls;
    GuardedArray a(4, 3);
    DibLineContext c = ContextFor(a, 4, RecordingUser);
    BYTE line[4 + 16] = {1, 2, 3, 4};

    // Decode side: the callback's change is what gets stored.
    calls.write = 0x77;
    DllFlushGifLineDIB(line, 1, &c);
    ASSERT_EQ(1u, calls.rows.size());
    EXPECT_EQ(1, calls.rows[0]);
    EXPECT_EQ(line, calls.lines[0]);
    EXPECT_EQ(&c, calls.contexts[0]);
    EXPECT_EQ(0x77, a.bits()[1 * 4]);
    EXPECT_EQ(2, a.bits()[1 * 4 + 1]);

    // Encode side: the callback's change is overwritten by the copy.
    std::memset(a.bits(), 0x33, 12);
    calls.write = 0x55;
    calls.expectUnstored = false;
    DllFillGifLineDIB(line, 2, &c);
    ASSERT_EQ(2u, calls.rows.size());
    EXPECT_EQ(2, calls.rows[1]);
    EXPECT_EQ(0x33, line[0]);
    g_calls = nullptr;
}

// A context that does not match its image writes nowhere outside it.
TEST(DibCallbacks, OutOfBoundsRowsAndLongRowsStayInside) {
    struct Case {
        const char *what;
        int row, rowBytes;
        int written;  // bytes of the array that change
    } cases[] = {
        {"row -1", -1, 4, 0},
        {"row = height", 5, 4, 0},
        {"far row", 0x40000000, 4, 0},
        {"rowBytes beyond the stride", 2, 1000, 8},
        {"negative rowBytes", 2, -5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GuardedArray a(8, 5);
        DibLineContext context = ContextFor(a, c.rowBytes);
        std::vector<BYTE> line(2048, 0x01);
        EXPECT_EQ(0, DllFlushGifLineDIB(line.data(), c.row, &context));
        EXPECT_EQ(static_cast<int>(a.memory.size()) - c.written, a.Untouched());
        std::vector<BYTE> fetched(2048, 0x02);
        EXPECT_EQ(0, DllFillGifLineDIB(fetched.data(), c.row, &context));
        int changed = 0;
        for (BYTE b : fetched) changed += b != 0x02;
        EXPECT_EQ(c.written, changed);
    }
    // A null context is no context.
    BYTE line[16] = {};
    EXPECT_EQ(0, DllFlushGifLineDIB(line, 0, nullptr));
    EXPECT_EQ(0, DllFillGifLineDIB(line, 0, nullptr));
}

// A scan line whose 64-bit offset or length does not fit the application
// address space is skipped: cut to 32 bits, the first offsets would land
// at bits itself (2^32), just below it, or 2 GiB away; the last ones, near
// 2^62, lie beyond a 64-bit process's address space too.
TEST(DibCallbacks, RowsBeyondTheAddressSpaceAreSkipped) {
    struct Case {
        const char *what;
        int stride, height, row;
        bool beyond64;  // beyond the address space of a 64-bit process too
    } cases[] = {
        {"stride 2^30, scan line 4", 0x40000000, 5, 0, false},
        {"stride INT_MIN, scan line 2", INT_MIN, 3, 0, false},
        {"stride INT_MIN, scan line 1", INT_MIN, 2, 0, false},
        {"stride INT_MAX, scan line 2", INT_MAX, 3, 0, false},
        {"stride INT_MAX, scan line INT_MAX - 1", INT_MAX, INT_MAX, 0, true},
        {"stride INT_MIN, scan line INT_MAX - 1", INT_MIN, INT_MAX, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (sizeof(void *) == 8 && !c.beyond64) continue;
        GuardedArray a(8, 1);
        DibLineContext context = ContextFor(a, 4);
        context.stride = c.stride;
        context.height = c.height;
        BYTE line[32];
        std::memset(line, 0x01, sizeof line);
        EXPECT_EQ(0, DllFlushGifLineDIB(line, c.row, &context));
        EXPECT_EQ(static_cast<int>(a.memory.size()), a.Untouched());
        std::memset(line, 0x02, sizeof line);
        EXPECT_EQ(0, DllFillGifLineDIB(line, c.row, &context));
        for (BYTE b : line) EXPECT_EQ(0x02, b);
    }
}

// Driven by the library's own codec, a rowBytes far above the image's
// row moves no more than the codec's row and its 16 spare bytes: the
// encode reads only the row's pixels (the codec's data behind its row
// area stays intact) and the decode stores no more than that.
TEST(DibCallbacks, TheCodecsRowAreaBoundsTheCopy) {
    constexpr int kW = 8, kH = 6, kStride = 4096;
    GuardedArray source(kStride, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kStride; ++x) source.bits()[y * kStride + x] = static_cast<uint8_t>(x < kW ? (x + 7 * y) & 0xFF : 0xEE);
    const std::string out = testing_support::TempPath("wide-rows.gif");
    DeleteFileA(out.c_str());
    HGLOBAL gif = OpenGifFileW(testing_support::Widen(out).c_str(), GIF_OPEN_CREATE);
    ASSERT_NE(nullptr, gif);
    GifGlobalInfo g{};
    g.screenWidth = kW;
    g.screenHeight = kH;
    g.bitsPerPixel = 8;
    g.hasColorMap = 1;
    g.colorResolution = 8;
    g.colorCount = 256;
    g.imageCount = 1;
    GifLocalInfo l{};
    l.width = kW;
    l.height = kH;
    l.bitsPerPixel = 8;
    l.colorCount = 256;
    ASSERT_TRUE(DefineGifGlobalInfo(gif, &g) && DefineGifLocalInfo(gif, 0, &l));
    DibLineContext fill = ContextFor(source, kStride);
    EXPECT_TRUE(EncodeGifImage(gif, 0, &fill, DllFillGifLineDIB, 0));
    EXPECT_EQ(GIF_OK, GifError());
    CloseGifFile(gif);

    gif = OpenGifFileW(testing_support::Widen(out).c_str(), GIF_OPEN_READ);
    ASSERT_NE(nullptr, gif);
    GuardedArray target(kStride, kH);
    DibLineContext flush = ContextFor(target, kStride);
    EXPECT_TRUE(DecodeGifImage(gif, 0, &flush, DllFlushGifLineDIB, 0));
    CloseGifFile(gif);
    DeleteFileA(out.c_str());
    for (int y = 0; y < kH; ++y) {
        const BYTE *scan = target.bits() + y * kStride;
        for (int x = 0; x < kW; ++x) EXPECT_EQ(source.bits()[y * kStride + x], scan[x]) << y << "," << x;
        int beyond = 0;
        for (int x = kW + 16; x < kStride; ++x) beyond += scan[x] != kSentinel;
        EXPECT_EQ(0, beyond) << "scan line " << y << " received bytes from beyond the codec's row";
    }
}

namespace {

// A 40 x 25 bitmap of the screen's format and its BitmapLineContext.
struct BitmapRig {
    HDC dc = GetDC(nullptr);
    HGLOBAL info = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    HGLOBAL context = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BitmapLineContext));
    HBITMAP bitmap = nullptr;

    BitmapRig(int width, int height) {
        auto *bi = static_cast<BITMAPINFO *>(GlobalLock(info));
        bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi->bmiHeader.biWidth = width;
        bi->bmiHeader.biHeight = height;
        bi->bmiHeader.biPlanes = 1;
        bi->bmiHeader.biBitCount = 8;
        bi->bmiHeader.biClrUsed = 256;
        for (int i = 0; i < 256; ++i) bi->bmiColors[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3), 0};
        bitmap = CreateDIBitmap(dc, &bi->bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS);
        GlobalUnlock(info);
        auto *c = static_cast<BitmapLineContext *>(GlobalLock(context));
        c->bitmap = bitmap;
        c->bitmapInfo = info;
        c->dc = dc;
        c->colorUse = DIB_RGB_COLORS;
        GlobalUnlock(context);
    }
    ~BitmapRig() {
        DeleteObject(bitmap);
        GlobalFree(context);
        GlobalFree(info);
        ReleaseDC(nullptr, dc);
    }
    uint32_t Colour(int index) const {
        return static_cast<uint32_t>((index * 3) & 0xFF) << 16 | (255 - index) << 8 | index;
    }
};

}  // namespace

TEST(BitmapCallbacks, SetAndGetMapRowsBottomUp) {
    BitmapRig rig(40, 25);
    ASSERT_NE(nullptr, rig.bitmap);
    BYTE line[40 + 16];
    for (int row = 0; row < 25; ++row) {
        std::memset(line, row * 9, sizeof line);
        EXPECT_EQ(0, SetDIBLine(line, row, rig.context));
    }
    EXPECT_EQ(0u, GlobalFlags(rig.context) & GMEM_LOCKCOUNT);
    EXPECT_EQ(0u, GlobalFlags(rig.info) & GMEM_LOCKCOUNT);
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = ReadBitmap24(rig.bitmap, &w, &h);
    ASSERT_EQ(40 * 25, static_cast<int>(pixels.size()));
    for (int row = 0; row < 25; ++row) EXPECT_EQ(rig.Colour(row * 9), pixels[static_cast<size_t>(row) * 40 + 17]) << row;

    // GetDIBLine reads scan line biHeight-1-row. GDI answers an 8-bit read
    // with indices into a table of its own, which it writes into the
    // header; black and white are in every such table.
    {
        auto *bi = static_cast<BITMAPINFO *>(GlobalLock(rig.info));
        bi->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
        bi->bmiColors[1] = RGBQUAD{255, 255, 255, 0};
        GlobalUnlock(rig.info);
    }
    for (int row = 0; row < 25; ++row) {
        std::memset(line, row == 0 ? 1 : 0, sizeof line);
        SetDIBLine(line, row, rig.context);
    }
    for (int row : {0, 24}) {
        std::memset(line, 0xEE, sizeof line);
        EXPECT_EQ(0, GetDIBLine(line, row, rig.context));
        auto *bi = static_cast<BITMAPINFO *>(GlobalLock(rig.info));
        for (int x : {0, 39}) {
            const RGBQUAD q = bi->bmiColors[line[x]];
            const int level = row == 0 ? 255 : 0;
            EXPECT_EQ(level, q.rgbRed) << row;
            EXPECT_EQ(level, q.rgbGreen) << row;
            EXPECT_EQ(level, q.rgbBlue) << row;
        }
        GlobalUnlock(rig.info);
    }
}

TEST(BitmapCallbacks, RowsOutsideAndBadHandlesChangeNothing) {
    BitmapRig rig(8, 4);
    BYTE line[8 + 16];
    std::memset(line, 5, sizeof line);
    for (int row = 0; row < 4; ++row) SetDIBLine(line, row, rig.context);
    const std::vector<uint32_t> before = ReadBitmap24(rig.bitmap);
    std::memset(line, 200, sizeof line);
    for (int row : {-1, 4, 1000}) EXPECT_EQ(0, SetDIBLine(line, row, rig.context));
    EXPECT_TRUE(before == ReadBitmap24(rig.bitmap));
    EXPECT_EQ(0, SetDIBLine(line, 0, nullptr));
    EXPECT_EQ(0, GetDIBLine(line, 0, nullptr));

    // A decode through SetDIBLine whose bitmap is not a bitmap stores
    // nothing and still succeeds.
    auto *c = static_cast<BitmapLineContext *>(GlobalLock(rig.context));
    c->bitmap = reinterpret_cast<HBITMAP>(rig.info);
    GlobalUnlock(rig.context);
    GifFile f = WriteGif(SimpleGif(8, 4, 8, Pattern(8, 4, 8)));
    HGLOBAL gif = OpenGifFileW(f.wide.c_str(), GIF_OPEN_READ);
    ASSERT_NE(nullptr, gif);
    EXPECT_TRUE(DecodeGifImage(gif, 0, rig.context, SetDIBLine, 0));
    EXPECT_EQ(GIF_OK, GifError());
    CloseGifFile(gif);
    EXPECT_TRUE(before == ReadBitmap24(rig.bitmap));
}

// A decode through DllFlushGifLineDIB with a caller's callback: each row
// once, in the file's order, and the callback's change stored.
TEST(DibCallbacks, DecodeThroughTheFlushCallback) {
    const Bytes pixels = Pattern(6, 9, 8);
    GifBuilder b;
    b.Header("GIF87a", 6, 9, 8, Colors(8)).ImageDescriptor(0, 0, 6, 9, true).CompressedImage(8, InterlacedOrder(pixels, 6, 9)).Trailer();
    GifFile f = WriteGif(b.bytes());
    HGLOBAL gif = OpenGifFileW(f.wide.c_str(), GIF_OPEN_READ);
    ASSERT_NE(nullptr, gif);
    UserCalls calls;
    calls.write = 0xFE;
    g_calls = &calls;
    GuardedArray a(8, 9);
    DibLineContext c = ContextFor(a, 6, RecordingUser);
    EXPECT_TRUE(DecodeGifImage(gif, 0, &c, DllFlushGifLineDIB, 0));
    g_calls = nullptr;
    CloseGifFile(gif);
    EXPECT_EQ((std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7}), calls.rows);
    for (int y = 0; y < 9; ++y) {
        const BYTE *scan = a.bits() + (8 - y) * 8;
        EXPECT_EQ(0xFE, scan[0]) << y;
        for (int x = 1; x < 6; ++x) EXPECT_EQ(pixels[y * 6 + x], scan[x]) << y;
        EXPECT_EQ(kSentinel, scan[6]);
    }
}
