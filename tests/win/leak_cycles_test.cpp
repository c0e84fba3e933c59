// 1000 cycles of each export family leave the process's GDI objects and
// memory where they were. The measures work under Wine as on Windows:
// live GDI objects (GetGuiResources, or where that answers 0 a scan of
// the GDI handle table through GetObjectType), bytes in use in every heap
// (a heap walk) and committed private memory (VirtualQuery). A first test
// shows that the measures see a deliberate leak of the same size.
#include <gtest/gtest.h>

#include <windows.h>

#include "gif_builder.h"
#include "process_measures_win32.h"
#include "test_files.h"
#include "wingif.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using testing_support::Bytes;
using testing_support::GifBuilder;
using testing_support::CommittedPrivateBytes;
using testing_support::HeapBytesInUse;
using testing_support::LiveGdiObjects;
using testing_support::Widen;

namespace {

// Sets how far a leak adds up: at 8 bytes a cycle the heap may grow by less than 8000 bytes over a
// full run.
constexpr int kCycles = 1000;
// The first calls may set up things that are kept for later ones. Running them before the first
// reading keeps such one-time costs out of the growth.
constexpr int kWarmUp = 20;

// Differences between two readings, not totals. cycles travels along because the heap bound in
// ExpectFlat scales with it.
struct Growth {
    long gdi;
    long long heap;
    long long committed;
    int failures;
    int cycles;
};

// Runs cycle() kWarmUp times, then `cycles` times between two readings.
Growth Measure(const std::function<bool()> &cycle, int cycles = kCycles) {
    int failures = 0;
    // Failed warm-up cycles count as well, so failures can be larger than cycles.
    for (int i = 0; i < kWarmUp; ++i) failures += cycle() ? 0 : 1;
    long gdi = LiveGdiObjects();
    long long heap = HeapBytesInUse(), committed = CommittedPrivateBytes();
    for (int i = 0; i < cycles; ++i) failures += cycle() ? 0 : 1;
    return {LiveGdiObjects() - gdi, HeapBytesInUse() - heap, CommittedPrivateBytes() - committed, failures, cycles};
}

void Report(const char *family, const Growth &g) {
    std::printf("%-24s %d cycles: GDI objects %+ld, heap bytes %+lld, committed bytes %+lld, failed cycles %d\n", family,
                g.cycles, g.gdi, g.heap, g.committed, g.failures);
}

// Flat: no GDI object, less than 8 heap bytes a cycle (a leak of even one
// small block a cycle is far above that), committed memory within 1 MiB.
// platform: what the same system calls cost without the library, for
// the few that keep memory of their own (Wine's clipboard does).
void ExpectFlat(const char *family, const Growth &g, const Growth &platform = Growth{0, 0, 0, 0, 0}) {
    Report(family, g);
    EXPECT_EQ(0, g.failures) << family;
    // Only growth is refused; a lower count than at the start passes, for instance when something
    // from the warm-up is released later.
    EXPECT_LE(g.gdi, platform.gdi) << family;
    // The bound follows the number of cycles: 8000 bytes for 1000 cycles, 400 for 50. The 1 MiB
    // for committed memory below is fixed, since such memory grows in large steps.
    EXPECT_LT(g.heap, platform.heap + 8LL * g.cycles) << family;
    EXPECT_LT(g.committed, platform.committed + (1LL << 20)) << family;
}

struct Files {
    std::string gif;
    std::wstring wide;
};

const Files &Sample() {
    // The file is built on the first call only, and the same paths are returned afterwards. Tests
    // call Sample before Measure, so building it is not counted as growth.
    static Files f = [] {
        std::vector<uint32_t> palette(256);
        for (int i = 0; i < 256; ++i) palette[i] = static_cast<uint32_t>(i * 0x010203);
        Bytes pixels(40 * 30);
        // The remainder keeps each index between 0 and 250, inside the 256-entry table, and varies
        // the data so that the compressed stream is not one long run.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 % 251);
        GifBuilder b;
        b.Header("GIF89a", 40, 30, 8, palette);
        b.Extension(0xF9, {{0, 0, 0, 0}});
        b.ImageDescriptor(0, 0, 40, 30);
        b.CompressedImage(8, pixels);
        // The second image is interlaced, 8 x 8 at (2, 2), with a colour table of its own. It adds
        // 8 rows to the 30 of the first image, the 38 rows the decode test expects.
        b.ImageDescriptor(2, 2, 8, 8, true, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
        b.CompressedImage(2, Bytes(64, 2));
        b.Trailer();
        Files out;
        out.gif = testing_support::TempPath("sample.gif");
        EXPECT_TRUE(testing_support::WriteFileBytes(out.gif, b.bytes()));
        auto w = Widen(out.gif);
        out.wide.assign(w.begin(), w.end());
        return out;
    }();
    return f;
}

// Called inside the cycles. The strings it makes are freed when the cycle returns, so they do not
// show up in the readings.
std::wstring FreshPath(const char *name) {
    auto w = Widen(testing_support::TempPath(name));
    return std::wstring(w.begin(), w.end());
}

// The context is the caller's int, which the callback only increments, so several decodes can add
// to one total. Returning 0 lets the decode go on.
int WINAPI CountRow(BYTE *, int, void *context) {
    ++*static_cast<int *>(context);
    return 0;
}

int WINAPI PatternRow(BYTE *line, int row, void *) {
    // Writes exactly 40 bytes, the width EncodeOnce declares; another image width needs another
    // length here. The mask keeps the index below 128, inside the 256-colour table.
    std::memset(line, row & 0x7F, 40);
    return 0;
}

// One complete encode from creating the file to deleting it. The result is kept in ok so that the
// handle is closed and the file removed whether or not the encode worked.
bool EncodeOnce() {
    std::wstring out = FreshPath("cycle.gif");
    HGLOBAL gif = OpenGifFileW(out.c_str(), GIF_OPEN_CREATE);
    if (!gif) return false;
    GifGlobalInfo g{};
    g.screenWidth = 40;
    g.screenHeight = 30;
    g.bitsPerPixel = 8;
    g.hasColorMap = 1;
    g.colorResolution = 8;
    g.colorCount = 256;
    g.imageCount = 1;
    // The global description announces one image, and the local one then describes that image as
    // index 0. Both are in place before EncodeGifImage asks PatternRow for rows.
    DefineGifGlobalInfo(gif, &g);
    GifLocalInfo l{};
    l.width = 40;
    l.height = 30;
    l.bitsPerPixel = 8;
    l.colorCount = 256;
    DefineGifLocalInfo(gif, 0, &l);
    BOOL ok = EncodeGifImage(gif, 0, nullptr, PatternRow, 0);
    CloseGifFile(gif);
    // The file goes after its handle is closed, so each cycle starts without the previous output.
    DeleteFileW(out.c_str());
    return ok == TRUE;
}

}  // namespace

TEST(LeakCycles, TheMeasuresSeeADeliberateLeak) {
    std::vector<HGDIOBJ> brushes;
    std::vector<HGLOBAL> blocks;
    Growth g = Measure([&] {
        // The handles are kept outside the cycle, so nothing is released between the two readings.
        // With the warm-up the vectors end up holding 1020 of each.
        brushes.push_back(CreateSolidBrush(RGB(1, 2, 3)));
        blocks.push_back(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64));
        return true;
    });
    Report("deliberate leak", g);
    // Only the 1000 measured cycles count, not the 20 warm-up ones. The brush count must match
    // exactly, while the heap may grow by more than 64000 bytes because block overhead and the
    // vectors add to it.
    EXPECT_EQ(kCycles, g.gdi);
    EXPECT_GE(g.heap, 64LL * kCycles);
    // Releases the deliberate leak, so it does not stay in the process for the tests that follow.
    for (HGDIOBJ b : brushes) DeleteObject(b);
    for (HGLOBAL b : blocks) GlobalFree(b);
}

TEST(LeakCycles, ErrorsAndVersion) {
    ExpectFlat("errors and version", Measure([] {
        char text[GIF_ERROR_MESSAGE_SIZE];
        SetGifError(GIF_ERR_CODEC);
        // -1 is no known code, so this takes the path that falls back to the thread's message.
        GifErrorString(text, -1);
        GetToviGIFFVersion(text, sizeof text);
        // SetGifError returns the previous code, so this both checks that GIF_ERR_CODEC stood and
        // puts GIF_OK back for the next cycle.
        return GifError() == GIF_ERR_CODEC && SetGifError(GIF_OK) == GIF_ERR_CODEC;
    }));
}

TEST(LeakCycles, FileHandleAndDescriptions) {
    const Files &f = Sample();
    const std::string narrow = f.gif;
    ExpectFlat("file handle, descriptions", Measure([&] {
        HGLOBAL gif = OpenGifFileW(f.wide.c_str(), GIF_OPEN_READ);
        if (!gif) return false;
        GifGlobalInfo g{};
        GifLocalInfo l{};
        bool ok = GetGifGlobalInfo(gif, &g) && g.imageCount == 2 && GetGifLocalInfo(gif, 1, &l);
        // Index 500 is far beyond the two images, yet the call is expected to succeed. Whatever
        // the handle sets aside for it must be gone after CloseGifFile.
        ok = ok && DefineGifLocalInfo(gif, 1, &l) && DefineGifLocalInfo(gif, 500, &l) && DropGifImage(gif, 0);
        ok = ok && ModiGifFileInfoW(gif, L"renamed.gif");
        // Closed whatever ok says, before the ANSI form opens the same file.
        CloseGifFile(gif);
        HGLOBAL ansi = OpenGifFileA(narrow.c_str(), GIF_OPEN_READ);
        ok = ok && ansi && ModiGifFileInfoA(ansi, "renamed.gif") && CloseGifFile(ansi);
        // Both forms still count two images by path, so describing, dropping and renaming on the
        // handles has not changed the file on disk.
        return ok && GetNumberOfImagesInGifFileW(f.wide.c_str()) == 2 && GetNumberOfImagesInGifFileA(narrow.c_str()) == 2;
    }));
}

TEST(LeakCycles, Decode) {
    const Files &f = Sample();
    // Opened once outside the cycles, so the figures are those of decoding alone and would also
    // show memory piling up on a handle that stays open.
    HGLOBAL gif = OpenGifFileW(f.wide.c_str(), GIF_OPEN_READ);
    ASSERT_NE(nullptr, gif);
    ExpectFlat("decode", Measure([&] {
        int rows = 0;
        // Both decodes add to the same counter: 30 rows of the first image and 8 of the second
        // make 38.
        return DecodeGifImage(gif, 0, &rows, CountRow, 0) && DecodeGifImage(gif, 1, &rows, CountRow, 0) && rows == 38;
    }));
    CloseGifFile(gif);
}

TEST(LeakCycles, Encode) {
    ExpectFlat("encode", Measure(EncodeOnce));
}

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
    ++*reinterpret_cast<int *>(count);
    return TRUE;
}

// Counts the top-level windows of the calling thread. Comparing the count before and after is how
// the progress test finds a window left behind.
int ThreadWindows() {
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

TEST(LeakCycles, ProgressWindows) {
    const Files &f = Sample();
    HGLOBAL gif = OpenGifFileW(f.wide.c_str(), GIF_OPEN_READ);
    ASSERT_NE(nullptr, gif);
    const int windows = ThreadWindows();
    // A visible window costs a good part of a second under Wine and Xvfb:
    // fewer cycles, the same per-cycle bound.
    ExpectFlat("decode with progress bar", Measure([&] {
        // The last argument of DecodeGifImage is 1 here and 0 in the other decode cycles. With 50
        // cycles after the usual 20 warm-up ones, the heap may grow by less than 400 bytes.
        int rows = 0;
        return DecodeGifImage(gif, 0, &rows, CountRow, 1) && rows == 30;
    }, 50));
    CloseGifFile(gif);
    // Windows are not GDI objects, so the figures checked by ExpectFlat could miss one.
    EXPECT_EQ(windows, ThreadWindows()) << "a progress window was left behind";
}

TEST(LeakCycles, LineCallbacks) {
    const Files &f = Sample();
    HGLOBAL gif = OpenGifFileW(f.wide.c_str(), GIF_OPEN_READ);
    ASSERT_NE(nullptr, gif);
    // Room for the whole 40 x 30 image, allocated outside the cycle so that it is not measured.
    std::vector<BYTE> bits(40 * 30);
    ExpectFlat("DIB line callbacks", Measure([&] {
        // A new context for each decode, so nothing the callback may change in it carries over. At
        // 8 bits a row takes 40 bytes, already a multiple of 4 as a DIB requires, so stride and
        // rowBytes are equal.
        DibLineContext context{};
        context.stride = 40;
        context.bits = bits.data();
        context.height = 30;
        context.rowBytes = 40;
        return DecodeGifImage(gif, 0, &context, DllFlushGifLineDIB, 0) == TRUE;
    }));
    CloseGifFile(gif);
}

TEST(LeakCycles, Loading) {
    const Files &f = Sample();
    ExpectFlat("load into DIB", Measure([&] {
        // Starts at -1, which is not GIF_OK, so a load that never writes the code fails the cycle.
        int error = -1;
        HGLOBAL dib = LoadGIFIntoDIBW(f.wide.c_str(), 1, &error);
        if (!dib) return false;
        // The caller owns the memory it is given and frees it with GlobalFree; the bitmap loads
        // below hand over a bitmap that needs DeleteObject.
        GlobalFree(dib);
        return error == GIF_OK;
    }));
    ExpectFlat("load into bitmap", Measure([&] {
        int error = -1;
        HBITMAP bitmap = LoadGIFIntoBitmapW(f.wide.c_str(), 0, &error);
        if (!bitmap) return false;
        DeleteObject(bitmap);
        return error == GIF_OK;
    }));
    ExpectFlat("load, ANSI forms", Measure([&] {
        int e1 = -1, e2 = -1;
        HGLOBAL dib = LoadGIFIntoDIBA(f.gif.c_str(), 0, &e1);
        HBITMAP bitmap = LoadGIFIntoBitmapA(f.gif.c_str(), 1, &e2);
        bool ok = dib && bitmap && e1 == GIF_OK && e2 == GIF_OK;
        // Each result is released on its own, so one failed load does not make the other look like
        // a leak.
        if (dib) GlobalFree(dib);
        if (bitmap) DeleteObject(bitmap);
        return ok;
    }));
    ExpectFlat("failed loads", Measure([&] {
        int error = -1;
        // Index 7 does not exist in a file of two images. Its code is checked before the second
        // load overwrites error, an order that the left-to-right evaluation of && guarantees.
        return !LoadGIFIntoDIBW(f.wide.c_str(), 7, &error) && error == GIF_ERR_INDEX &&
               !LoadGIFIntoBitmapW(L"no such file.gif", 0, &error) && error == GIF_ERR_EOF;
    }));
}

// A packed 8-bit DIB of 40 x 30 pixels in movable memory, and a screen
// bitmap made from it: the inputs of the save family.
HGLOBAL MakeDib() {
    constexpr int kW = 40, kH = 30, kColors = 256;
    // 40 bytes of header, 256 x 4 of colours and 40 x 30 of pixels, 2264 bytes in all. The rows
    // need no padding because 40 is a multiple of 4.
    const SIZE_T bytes = sizeof(BITMAPINFOHEADER) + kColors * sizeof(RGBQUAD) + kW * kH;
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto *info = static_cast<BITMAPINFO *>(GlobalLock(dib));
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = kW;
    info->bmiHeader.biHeight = kH;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 8;
    info->bmiHeader.biSizeImage = kW * kH;
    info->bmiHeader.biClrUsed = kColors;
    // RGBQUAD starts with blue, then green and red. The casts wrap: entry 100 has a red of 300 -
    // 256 = 44.
    for (int i = 0; i < kColors; ++i) info->bmiColors[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i * 3), 0};
    // In a packed DIB the pixels follow the colour table directly. MakeBitmap finds them by the
    // same offset of 256 entries, so both must change together.
    BYTE *bits = reinterpret_cast<BYTE *>(info->bmiColors + kColors);
    for (int i = 0; i < kW * kH; ++i) bits[i] = static_cast<BYTE>(i * 5);
    GlobalUnlock(dib);
    return dib;
}

HBITMAP MakeBitmap(HGLOBAL dib) {
    auto *info = static_cast<BITMAPINFO *>(GlobalLock(dib));
    HDC screen = GetDC(nullptr);
    // CBM_INIT fills the bitmap from the DIB's pixels, so it does not depend on the DIB
    // afterwards. The DIB stays locked for the call because both pointers lead into it.
    HBITMAP bitmap = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, info->bmiColors + 256, info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    GlobalUnlock(dib);
    return bitmap;
}

TEST(LeakCycles, Saving) {
    // Both inputs are made once and reused by each save, so the saves must leave them intact. They
    // are released only after the last cycle.
    HGLOBAL dib = MakeDib();
    HBITMAP bitmap = MakeBitmap(dib);
    ASSERT_NE(nullptr, bitmap);
    ExpectFlat("save DIB", Measure([&] {
        std::wstring out = FreshPath("dib.gif");
        int e = -1;
        int ok = SaveDIBInGIFFormatW(out.c_str(), dib, 0, &e);
        DeleteFileW(out.c_str());
        return ok == 1 && e == GIF_OK;
    }));
    ExpectFlat("save, ANSI forms", Measure([&] {
        std::string out = testing_support::TempPath("ansi.gif");
        int e1 = -1, e2 = -1;
        int ok = SaveDIBInGIFFormatA(out.c_str(), dib, 0, &e1);
        // The two ANSI saves share one path, so the first file is removed before the second is
        // written.
        DeleteFileA(out.c_str());
        ok = ok && SaveBitmapInGIFFormatA(out.c_str(), bitmap, 0, &e2);
        DeleteFileA(out.c_str());
        return ok && e1 == GIF_OK && e2 == GIF_OK;
    }));
    ExpectFlat("save bitmap", Measure([&] {
        std::wstring out = FreshPath("bitmap.gif");
        int e = -1;
        int ok = SaveBitmapInGIFFormatW(out.c_str(), bitmap, 0, &e);
        DeleteFileW(out.c_str());
        return ok == 1 && e == GIF_OK;
    }));
    GlobalFree(dib);
    DeleteObject(bitmap);
}

TEST(LeakCycles, Clipboard) {
    const Files &f = Sample();
    // A message-only window is never shown but can own the clipboard. EmptyClipboard gives
    // ownership to the window that opened it, and SetClipboardData fails if that was none.
    HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, owner);
    // The clipboard protocol alone, with a bitmap of the loaded image's size.
    HDC screen = GetDC(nullptr);
    // The baseline for this test: what storing and reading a bitmap costs the system by itself.
    // Passed to ExpectFlat, it is added to each bound.
    Growth platform = Measure([&] {
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 30);
        if (!OpenClipboard(owner)) return false;
        EmptyClipboard();
        // From here the bitmap belongs to the clipboard and must not be deleted by the cycle. The
        // next EmptyClipboard releases it, so one bitmap is held at both readings.
        SetClipboardData(CF_BITMAP, bitmap);
        CloseClipboard();
        if (!OpenClipboard(nullptr)) return false;
        BITMAP info;
        bool ok = GetObjectW(GetClipboardData(CF_BITMAP), sizeof info, &info) != 0;
        CloseClipboard();
        return ok;
    });
    ReleaseDC(nullptr, screen);
    Report("clipboard without wingif", platform);
    Growth withLibrary = Measure([&] {
        int e = GIF_OK;
        // The put leaves the image on the clipboard, and the save below reads it back from there
        // into a file.
        if (!PutGIFToClipboardW(owner, 0, f.wide.c_str(), &e, 0)) return false;
        std::wstring out = FreshPath("clip.gif");
        int ok = SaveGIFFileFromClipboardW(out.c_str(), &e, 0);
        DeleteFileW(out.c_str());
        return ok == 1 && e == GIF_OK;
    });
    ExpectFlat("clipboard put and save", withLibrary, platform);
    // The last image is still on the clipboard; it is removed while its owner window exists.
    if (OpenClipboard(owner)) {
        EmptyClipboard();
        CloseClipboard();
    }
    DestroyWindow(owner);
}
