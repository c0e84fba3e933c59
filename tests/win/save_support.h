// Helpers of the save and clipboard tests: packed DIBs built by hand, GIF
// files decoded through the library into indices and colours, and the
// checks every save call must pass (code, cursor, DIB block).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "decode_helpers.h"
#include "test_files.h"
#include "wingif.h"

namespace save_support {

using testing_support::Bytes;

// A packed DIB in a movable block. pixel(x, y) gives the value of the
// pixel at column x of row y (0 at the top): an index for 1..8 bits, the
// raw 16 or 32-bit value, or 0xRRGGBB for 24 bits. table holds 0xRRGGBB.
struct DibSpec {
    DWORD headerSize = 40;
    int bits = 8;
    int width = 1;
    int height = 1;            // rows; topDown stores them top first
    bool topDown = false;
    DWORD compression = BI_RGB;
    DWORD clrUsed = 0;
    std::vector<uint32_t> table;
    DWORD masks[3] = {0, 0, 0};  // red, green, blue for BI_BITFIELDS
};

inline HGLOBAL MakeDib(const DibSpec &s, const std::function<uint32_t(int, int)> &pixel) {
    const bool core = s.headerSize == 12;
    const size_t entry = core ? 3 : 4;
    const bool masksBehind = s.compression == BI_BITFIELDS && s.headerSize == 40;
    size_t entries = s.clrUsed ? s.clrUsed : (s.bits <= 8 ? (1u << s.bits) : 0);
    const size_t stride = ((size_t(s.bits) * s.width + 31) / 32) * 4;
    const size_t tableAt = s.headerSize + (masksBehind ? 12 : 0);
    const size_t pixelsAt = tableAt + entries * entry;
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, pixelsAt + stride * s.height);
    uint8_t *b = static_cast<uint8_t *>(GlobalLock(dib));
    auto put16 = [&](size_t at, uint32_t v) { b[at] = v & 0xFF; b[at + 1] = (v >> 8) & 0xFF; };
    auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF; };
    put32(0, s.headerSize);
    if (core) {
        put16(4, s.width); put16(6, s.height); put16(8, 1); put16(10, s.bits);
    } else {
        put32(4, s.width); put32(8, s.topDown ? -s.height : s.height); put16(12, 1); put16(14, s.bits);
        put32(16, s.compression); put32(32, s.clrUsed);
        if (s.compression == BI_BITFIELDS)
            for (int i = 0; i < 3; ++i) put32(40 + 4 * i, s.masks[i]);  // behind a 40-byte header or inside a V4/V5 one
    }
    for (size_t i = 0; i < s.table.size() && i < entries; ++i) {
        b[tableAt + i * entry] = s.table[i] & 0xFF;
        b[tableAt + i * entry + 1] = (s.table[i] >> 8) & 0xFF;
        b[tableAt + i * entry + 2] = (s.table[i] >> 16) & 0xFF;
    }
    for (int y = 0; y < s.height; ++y) {
        uint8_t *line = b + pixelsAt + stride * (s.topDown ? y : s.height - 1 - y);
        for (int x = 0; x < s.width; ++x) {
            const uint32_t v = pixel(x, y);
            switch (s.bits) {
            case 1: case 2: case 4: case 8: {
                const int perByte = 8 / s.bits;
                const int shift = (perByte - 1 - x % perByte) * s.bits;
                line[x / perByte] |= static_cast<uint8_t>(v << shift);
                break;
            }
            case 16: line[2 * x] = v & 0xFF; line[2 * x + 1] = (v >> 8) & 0xFF; break;
            case 24: line[3 * x] = v & 0xFF; line[3 * x + 1] = (v >> 8) & 0xFF; line[3 * x + 2] = (v >> 16) & 0xFF; break;
            case 32: for (int i = 0; i < 4; ++i) line[4 * x + i] = (v >> (8 * i)) & 0xFF; break;
            }
        }
    }
    GlobalUnlock(dib);
    return dib;
}

// An image of a GIF file as the library's decoder gives it.
struct Decoded {
    bool ok = false;
    int width = 0, height = 0, bitsPerPixel = 0;
    std::vector<uint32_t> table;  // 0xRRGGBB, colorCount entries
    std::vector<uint8_t> indices;
    uint32_t Colour(int x, int y) const { return table[indices[size_t(y) * width + x]]; }
};

inline Decoded DecodeGif(const std::string &path) {
    Decoded d;
    HGLOBAL gif = OpenGifFileW(reinterpret_cast<LPCWSTR>(testing_support::Widen(path).c_str()), GIF_OPEN_READ);
    if (!gif) return d;
    GifGlobalInfo global = {};
    GifLocalInfo local = {};
    GetGifGlobalInfo(gif, &global);
    if (GetGifLocalInfo(gif, 0, &local)) {
        d.width = local.width;
        d.height = local.height;
        d.bitsPerPixel = global.bitsPerPixel;
        for (int i = 0; i < global.colorCount; ++i)
            d.table.push_back((uint32_t(global.colorMap[3 * i + 2]) << 16) | (uint32_t(global.colorMap[3 * i + 1]) << 8) |
                              global.colorMap[3 * i]);
        testing_support::RowCollector rows;
        d.ok = testing_support::DecodeInto(gif, 0, &rows).result != FALSE;
        d.indices = rows.Raster();
    }
    CloseGifFile(gif);
    return d;
}

inline std::wstring W(const std::string &path) {
    const auto wide = testing_support::Widen(path);
    return std::wstring(wide.begin(), wide.end());
}

// Checks that hold after every save: the result is 1 exactly for GIF_OK,
// *errorOut is the thread's code, the cursor is the one shown before.
struct CallChecks {
    HCURSOR before;
    CallChecks() { before = SetCursor(LoadCursorW(nullptr, IDC_CROSS)); before = GetCursor(); }
    void After(int result, int errorOut) const {
        EXPECT_EQ(errorOut, GifError());
        EXPECT_EQ(result, errorOut == GIF_OK ? 1 : 0);
        EXPECT_EQ(before, GetCursor());
    }
};

// The DIB block is neither freed nor left locked.
inline void ExpectDibIntact(HGLOBAL dib) {
    const UINT flags = GlobalFlags(dib);
    EXPECT_NE(GMEM_INVALID_HANDLE, flags);
    EXPECT_EQ(0u, flags & GMEM_LOCKCOUNT);
    EXPECT_NE(0u, GlobalSize(dib));
}

inline double PsnrAgainst(const Decoded &d, const std::function<uint32_t(int, int)> &source) {
    double sum = 0;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const uint32_t a = d.Colour(x, y), b = source(x, y);
            for (int c = 0; c < 3; ++c) {
                const double e = double((a >> (8 * c)) & 0xFF) - double((b >> (8 * c)) & 0xFF);
                sum += e * e;
            }
        }
    const double mse = sum / (3.0 * d.width * d.height);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace save_support
