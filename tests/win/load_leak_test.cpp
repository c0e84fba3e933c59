// 1000 loads leave the process's GDI objects, heap blocks and committed
// memory where they were; the same measures see the results of 1000
// loads that are deliberately kept.
#include "load_support.h"

#include <cstdio>
#include <functional>

using namespace load_test;

namespace {

constexpr int kLoads = 1000;
// Unmeasured loads that let one-time allocations, such as caches and the sample file's setup,
// happen before the baseline is read.
constexpr int kWarmUp = 20;

// After minus before, and signed, so memory given back shows as a negative number.
struct Growth {
    long gdi;
    long long heap;
    long long committed;
};

// Runs the load 1020 times but compares only the last 1000. Whatever the load keeps must stay
// alive until this returns, or it will not be counted.
Growth Measure(const std::function<void()> &load) {
    for (int i = 0; i < kWarmUp; ++i) load();
    const long gdi = LiveGdiObjects();
    const long long heap = HeapBytesInUse(), committed = CommittedPrivateBytes();
    for (int i = 0; i < kLoads; ++i) load();
    return {LiveGdiObjects() - gdi, HeapBytesInUse() - heap, CommittedPrivateBytes() - committed};
}

void Report(const char *what, const Growth &g) {
    std::printf("%-28s %d loads: GDI objects %+ld, heap bytes %+lld, committed bytes %+lld\n", what, kLoads, g.gdi, g.heap,
                g.committed);
}

// A two-image file: a full-screen 8-bit image and a smaller 2-bit one
// with a local table placed inside the screen.
const GifFile &Sample() {
    // Built once, on the first call. Callers reach it inside a measured load, so writing the file
    // falls into the warm-up and not into the growth.
    static const GifFile f = [] {
        GifBuilder b;
        b.Header("GIF89a", 48, 32, 8, Colors(8));
        b.ImageDescriptor(0, 0, 48, 32).CompressedImage(8, Pattern(48, 32, 8));
        b.ImageDescriptor(4, 6, 10, 9, true, 2, Colors(2, 0x445566)).CompressedImage(2, Pattern(10, 9, 2));
        b.Trailer();
        return WriteGif(b.bytes(), "leak.gif");
    }();
    return f;
}

}  // namespace

// Proves that the measures can detect a leak; without it, a measure that always read 0 would let
// the flat test pass.
TEST(LoadLeaks, TheMeasuresSeeKeptResults) {
    std::vector<HBITMAP> bitmaps;
    std::vector<HGLOBAL> dibs;
    int code = -1;
    const Growth g = Measure([&] {
        bitmaps.push_back(LoadGIFIntoBitmapW(Sample().wide.c_str(), 0, &code));
        dibs.push_back(LoadGIFIntoDIBW(Sample().wide.c_str(), 1, &code));
    });
    Report("results kept", g);
    // One GDI object a load: the bitmap. The DIB is a global memory block and shows in the heap
    // figure, which is a lower bound because the vectors grow there too.
    EXPECT_EQ(kLoads, g.gdi);
    // Each kept DIB holds 40 + 16 + 24 * 32 bytes.
    EXPECT_GE(g.heap, (40 + 16 + 24 * 32) * static_cast<long long>(kLoads));
    // Frees the warm-up results as well, 1020 of each, before the second measurement takes its
    // baseline.
    for (HBITMAP b : bitmaps) DeleteObject(b);
    for (HGLOBAL d : dibs) GlobalFree(d);

    // The smallest things a load makes: a 32-byte context block and a
    // palette, forgotten once a load, are far above the flat thresholds.
    std::vector<HGLOBAL> blocks;
    std::vector<HPALETTE> palettes;
    // The DIB is freed at once, leaving just the small block and the palette as growth.
    const Growth small = Measure([&] {
        HGLOBAL dib = LoadGIFIntoDIBW(Sample().wide.c_str(), 1, &code);
        GlobalFree(dib);
        blocks.push_back(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DibLineContext)));
        LOGPALETTE one = {0x300, 1, {{1, 2, 3, 0}}};
        palettes.push_back(CreatePalette(&one));
    });
    Report("one block and palette kept", small);
    EXPECT_EQ(kLoads, small.gdi);
    // At least 32,000 bytes, four times the 8,000 that the flat test tolerates.
    EXPECT_GE(small.heap, 32LL * kLoads);
    for (HGLOBAL b : blocks) GlobalFree(b);
    for (HPALETTE p : palettes) DeleteObject(p);
}

// Covers successful and failing loads alike, since an early exit must release what it had already
// acquired. Each case returns true only for its expected outcome, so a load that fails
// unexpectedly cannot pass as flat.
TEST(LoadLeaks, ThousandLoadsStayFlat) {
    const WideString missing = testing_support::Widen(testing_support::TempPath("missing.gif"));
    struct Case {
        const char *what;
        std::function<bool()> load;
    } cases[] = {
        {"bitmap, full screen", [] {
             int code = -1;
             HBITMAP b = LoadGIFIntoBitmapW(Sample().wide.c_str(), 0, &code);
             // DeleteObject returns nonzero on success, while GlobalFree returns null on success,
             // hence the negation in the DIB cases.
             return b && DeleteObject(b);
         }},
        {"bitmap, placed", [] {
             int code = -1;
             HBITMAP b = LoadGIFIntoBitmapW(Sample().wide.c_str(), 1, &code);
             return b && DeleteObject(b);
         }},
        {"bitmap, index out of range", [] {
             int code = -1;
             // The file has images 0 and 1, so 2 is the first invalid index. Starting code at -1
             // shows that the load itself set the error.
             return !LoadGIFIntoBitmapW(Sample().wide.c_str(), 2, &code) && code == GIF_ERR_INDEX;
         }},
        {"DIB, full screen", [] {
             int code = -1;
             HGLOBAL d = LoadGIFIntoDIBW(Sample().wide.c_str(), 0, &code);
             return d && !GlobalFree(d);
         }},
        {"DIB, placed", [] {
             int code = -1;
             HGLOBAL d = LoadGIFIntoDIBW(Sample().wide.c_str(), 1, &code);
             return d && !GlobalFree(d);
         }},
        {"DIB, index out of range", [] {
             int code = -1;
             return !LoadGIFIntoDIBW(Sample().wide.c_str(), 2, &code) && code == GIF_ERR_INDEX;
         }},
        {"DIB, missing file", [&missing] {
             int code = -1;
             // A file that cannot be found is reported as GIF_ERR_EOF, with no DIB returned.
             return !LoadGIFIntoDIBW(missing.c_str(), 0, &code) && code == GIF_ERR_EOF;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int failures = 0;
        const Growth g = Measure([&] { failures += c.load() ? 0 : 1; });
        Report(c.what, g);
        // Counts over all 1020 loads, warm-up included.
        EXPECT_EQ(0, failures);
        // Exact, because a GDI object count has no allocator noise, unlike the two byte measures
        // below.
        EXPECT_EQ(0, g.gdi);
        // Less than one small block a load.
        EXPECT_LT(g.heap, 8LL * kLoads);
        // Committed memory moves in whole pages, so it gets more slack: 1 MiB over 1000 loads is
        // about 1 KB each.
        EXPECT_LT(g.committed, 1LL << 20);
    }
}
