// Shared pieces of the load tests: fixture GIFs written to temporary
// files, reading pixels out of packed DIBs and bitmaps, the reference
// placement of an image on its screen, and hooks on the DLL's imports
// that watch its real GDI and USER calls.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include "decode_helpers.h"
#include "gif_builder.h"
#include "process_measures_win32.h"
#include "test_files.h"
#include "wingif.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace load_test {

using testing_support::Bytes;
using testing_support::GifBuilder;
using testing_support::WideString;

// A GIF written to a fresh temporary file.
struct GifFile {
    std::string path;
    WideString wide;
};

inline GifFile WriteGif(const Bytes &bytes, const char *name = "load.gif") {
    GifFile f;
    f.path = testing_support::TempPath(name);
    EXPECT_TRUE(testing_support::WriteFileBytes(f.path, bytes));
    f.wide = testing_support::Widen(f.path);
    return f;
}

// 2^bits distinct colours, 0xRRGGBB.
inline std::vector<uint32_t> Colors(int bits, uint32_t seed = 0x1F3A5C) {
    std::vector<uint32_t> c(static_cast<size_t>(1) << bits);
    for (size_t i = 0; i < c.size(); ++i) c[i] = (seed * static_cast<uint32_t>(i + 1) + 0x102030u * static_cast<uint32_t>(i)) & 0xFFFFFF;
    return c;
}

// Pixel indices below 2^bits with a pattern that differs from row to row.
inline Bytes Pattern(int width, int height, int bits) {
    Bytes p(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((x * 3 + y * 5 + x * y) % (1 << bits));
    return p;
}

inline uint8_t MinCodeSize(int bits) { return static_cast<uint8_t>(bits < 2 ? 2 : bits); }

// A single-image file whose image covers the screen.
inline Bytes SimpleGif(int width, int height, int bits, const Bytes &pixels) {
    GifBuilder b;
    b.Header("GIF87a", static_cast<uint16_t>(width), static_cast<uint16_t>(height), bits, Colors(bits));
    b.ImageDescriptor(0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    b.CompressedImage(MinCodeSize(bits), pixels);
    b.Trailer();
    return b.bytes();
}

// Rows of an image in the interlaced order of the file.
inline Bytes InterlacedOrder(const Bytes &pixels, int width, int height) {
    Bytes out;
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass])
            out.insert(out.end(), pixels.begin() + static_cast<long>(y) * width, pixels.begin() + static_cast<long>(y + 1) * width);
    return out;
}

// A path in the temporary folder, in the ANSI code page, whose name holds
// a character outside ASCII that the code page maps both ways; its wide
// form and the folder (ANSI, with a separator) beside it.
inline bool AnsiPathWithNonAscii(const std::string &stem, std::string *ansi, WideString *wide, std::string *dirAnsi) {
    std::string name = stem + "-";
    bool found = false;
    for (int byte = 0xE9; byte < 0x100 && !found; ++byte) {
        char c = static_cast<char>(byte);
        WCHAR w = 0;
        BOOL usedDefault = FALSE;
        if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &c, 1, &w, 1) == 1 &&
            WideCharToMultiByte(CP_ACP, 0, &w, 1, nullptr, 0, nullptr, &usedDefault) == 1 && !usedDefault) {
            name += c;
            found = true;
        }
    }
    if (!found) return false;
    const WideString dir = testing_support::Widen(testing_support::TempDir());
    char buffer[MAX_PATH * 2];
    BOOL lossy = FALSE;
    if (WideCharToMultiByte(CP_ACP, 0, dir.c_str(), -1, buffer, sizeof buffer, nullptr, &lossy) <= 0 || lossy) return false;
    *dirAnsi = buffer;
    if (!dirAnsi->empty() && dirAnsi->back() != '\\' && dirAnsi->back() != '/') *dirAnsi += '\\';
    *ansi = *dirAnsi + name + ".gif";
    WCHAR widePath[MAX_PATH * 2];
    if (MultiByteToWideChar(CP_ACP, 0, ansi->c_str(), -1, widePath, MAX_PATH * 2) <= 0) return false;
    *wide = widePath;
    return true;
}

// A packed DIB, locked for the lifetime of the view.
class DibView {
public:
    explicit DibView(HGLOBAL dib) : dib_(dib), bytes_(dib ? static_cast<const uint8_t *>(GlobalLock(dib)) : nullptr) {}
    ~DibView() { if (bytes_) GlobalUnlock(dib_); }
    DibView(const DibView &) = delete;
    DibView &operator=(const DibView &) = delete;

    const uint8_t *bytes() const { return bytes_; }
    size_t size() const { return GlobalSize(dib_); }
    const BITMAPINFOHEADER &header() const { return *reinterpret_cast<const BITMAPINFOHEADER *>(bytes_); }
    const RGBQUAD *colors() const { return reinterpret_cast<const RGBQUAD *>(bytes_ + header().biSize); }
    int stride() const { return (header().biBitCount * header().biWidth + 31) / 32 * 4; }
    const uint8_t *bits() const { return bytes_ + header().biSize + 4 * header().biClrUsed; }
    // Index of pixel x of row y, row 0 at the top.
    int Pixel(int x, int y) const {
        const uint8_t *line = bits() + static_cast<size_t>(header().biHeight - 1 - y) * stride();
        const int depth = header().biBitCount;
        if (depth == 8) return line[x];
        const int bit = x * depth;
        return (line[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
    }

private:
    HGLOBAL dib_;
    const uint8_t *bytes_;
};

// The bitmap's pixels as 0xRRGGBB, row 0 at the top, read with GetDIBits
// at 24 bits.
inline std::vector<uint32_t> ReadBitmap24(HBITMAP bitmap, int *width = nullptr, int *height = nullptr) {
    BITMAP bm{};
    if (!GetObjectW(bitmap, sizeof bm, &bm)) return {};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bm.bmWidth;
    info.bmiHeader.biHeight = -bm.bmHeight;  // top-down: row 0 first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    const int stride = (bm.bmWidth * 3 + 3) / 4 * 4;
    std::vector<uint8_t> raw(static_cast<size_t>(stride) * bm.bmHeight);
    HDC dc = GetDC(nullptr);
    int lines = GetDIBits(dc, bitmap, 0, bm.bmHeight, raw.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    if (lines != bm.bmHeight) return {};
    std::vector<uint32_t> out(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
    for (int y = 0; y < bm.bmHeight; ++y)
        for (int x = 0; x < bm.bmWidth; ++x) {
            const uint8_t *p = raw.data() + static_cast<size_t>(y) * stride + 3 * x;
            out[static_cast<size_t>(y) * bm.bmWidth + x] = static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
        }
    if (width) *width = bm.bmWidth;
    if (height) *height = bm.bmHeight;
    return out;
}

// Where an image should land: screen-sized indices, the image's pixels at
// its left, top, clipped at the edges, everything else `fill`. -1 marks
// pixels the image does not cover when fill is -1.
inline std::vector<int> PlaceOnScreen(const std::vector<uint8_t> &image, int width, int height, int left, int top,
                                      int screenWidth, int screenHeight, int fill) {
    std::vector<int> out(static_cast<size_t>(screenWidth) * screenHeight, fill);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int sx = left + x, sy = top + y;
            if (sx < screenWidth && sy < screenHeight)
                out[static_cast<size_t>(sy) * screenWidth + sx] = image[static_cast<size_t>(y) * width + x];
        }
    return out;
}

// Replaces the DLL's import of `function` from `module` with `hook` for
// the guard's lifetime; *original receives the real function. The hooks
// forward to the real calls, so GDI still does the work.
class ImportHook {
public:
    ImportHook(const char *module, const char *function, void *hook, void **original) {
        HMODULE dll = GetModuleHandleA("wingif.dll");
        void *target = reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA(module), function));
        if (!dll || !target) return;
        auto *base = reinterpret_cast<uint8_t *>(dll);
        auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
        auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto *imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); imp->Name; ++imp) {
            if (lstrcmpiA(reinterpret_cast<const char *>(base + imp->Name), module) != 0) continue;
            for (auto *thunk = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->FirstThunk); thunk->u1.Function; ++thunk) {
                if (reinterpret_cast<void *>(thunk->u1.Function) != target) continue;
                slot_ = reinterpret_cast<void **>(&thunk->u1.Function);
                saved_ = target;
                *original = target;
                Write(hook);
                return;
            }
        }
    }
    ~ImportHook() { if (slot_) Write(saved_); }
    ImportHook(const ImportHook &) = delete;
    ImportHook &operator=(const ImportHook &) = delete;
    bool ok() const { return slot_ != nullptr; }

private:
    void Write(void *value) {
        DWORD old;
        VirtualProtect(slot_, sizeof(void *), PAGE_READWRITE, &old);
        *slot_ = value;
        VirtualProtect(slot_, sizeof(void *), old, &old);
    }
    void **slot_ = nullptr;
    void *saved_ = nullptr;
};

using testing_support::CommittedPrivateBytes;
using testing_support::HeapBytesInUse;
using testing_support::LiveGdiObjects;

}  // namespace load_test
