// Helpers of the encoder tests: a described record ready to encode, a
// raster that a LineCallback packs row by row, and readers of the written
// file's parts.
#pragma once

#include <gtest/gtest.h>

#include "host_outstanding.h"
#include "test_files.h"
#include "wingif.h"
#include "wingif_host.h"

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace encode_test {

using testing_support::Bytes;
using testing_support::Outstanding;

// Pixel indices, one byte a pixel, rows top to bottom.
struct Raster {
    int width = 0;
    int height = 0;
    Bytes pixels;
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

enum class Content { kFlat, kGradient, kNoise };

inline const char *ContentName(Content c) {
    return c == Content::kFlat ? "flat" : c == Content::kGradient ? "gradient" : "noise";
}

// Deterministic content with indices below 2^depth.
inline Raster MakeRaster(int width, int height, int depth, Content content, uint32_t seed = 1) {
    Raster r;
    r.width = width;
    r.height = height;
    r.pixels.resize(static_cast<size_t>(width) * height);
    const unsigned limit = 1u << depth;
    uint32_t state = seed * 2654435761u + 12345u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned v = 0;
            switch (content) {
            case Content::kFlat: v = limit - 1; break;
            case Content::kGradient: v = static_cast<unsigned>(x + 3 * y) % limit; break;
            case Content::kNoise:
                state = state * 1664525u + 1013904223u;
                v = (state >> 24) % limit;
                break;
            }
            r.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v);
        }
    }
    return r;
}

// What the row callback packs and records.
struct RowSource {
    const Raster *raster = nullptr;
    int depth = 8;              // bits per pixel of the packed row
    int stopAtRow = -1;         // row at which the callback returns stopResult
    int stopResult = 0;
    std::vector<int> rowsAsked; // row arguments, in call order
};

// Packs a raster row at depth bits, leftmost pixel in the high bits, and
// fills the spare bytes past it with ones, which the encoder must ignore.
inline int WINAPI FillRow(BYTE *line, int row, void *context) {
    auto *source = static_cast<RowSource *>(context);
    source->rowsAsked.push_back(row);
    if (row == source->stopAtRow) return source->stopResult;
    const Raster &r = *source->raster;
    const int rowBytes = (source->depth * r.width + 7) / 8;
    memset(line, 0, rowBytes);
    for (int x = 0; x < r.width; ++x) {
        int bit = x * source->depth;
        line[bit / 8] |= static_cast<uint8_t>(r.at(x, row) << (8 - source->depth - bit % 8));
    }
    // Bits after the last pixel of the row carry ones too.
    int usedBits = source->depth * r.width;
    if (usedBits % 8) line[rowBytes - 1] |= static_cast<uint8_t>((1u << (8 - usedBits % 8)) - 1);
    return 0;
}

// A palette of distinct, non-grey colours (r, g, b), so that no decoder
// reads the indices as grey levels.
inline uint32_t PaletteColor(int i) {
    return (static_cast<uint32_t>((i * 37 + 11) & 0xFF) << 16) | (static_cast<uint32_t>((i * 91 + 3) & 0xFF) << 8) |
           static_cast<uint32_t>((i * 53 + 200) & 0xFF);
}

// A record prepared for writing: screen and image of the raster's size,
// table of 2^tableBits entries, global or local.
struct Description {
    GifGlobalInfo global = {};
    GifLocalInfo local = {};
};

inline Description Describe(int width, int height, int tableBits, bool localTable = false, bool interlaced = false) {
    Description d;
    d.global.screenWidth = static_cast<uint16_t>(width);
    d.global.screenHeight = static_cast<uint16_t>(height);
    d.global.bitsPerPixel = static_cast<uint8_t>(tableBits);
    d.global.hasColorMap = localTable ? 0 : 1;
    d.global.colorResolution = 8;
    d.global.colorCount = static_cast<uint16_t>(1u << tableBits);
    d.global.imageCount = 1;
    d.local.width = static_cast<uint16_t>(width);
    d.local.height = static_cast<uint16_t>(height);
    d.local.hasColorMap = localTable ? 1 : 0;
    d.local.interlaced = interlaced ? 1 : 0;
    d.local.bitsPerPixel = static_cast<uint16_t>(tableBits);
    d.local.colorCount = static_cast<uint16_t>(1u << tableBits);
    uint8_t *map = localTable ? d.local.colorMap : d.global.colorMap;
    for (int i = 0; i < (1 << tableBits); ++i) {
        uint32_t rgb = PaletteColor(i);
        map[3 * i + 0] = static_cast<uint8_t>(rgb);        // blue
        map[3 * i + 1] = static_cast<uint8_t>(rgb >> 8);   // green
        map[3 * i + 2] = static_cast<uint8_t>(rgb >> 16);  // red
    }
    return d;
}

// A handle for a new file at path with the description in slot 0.
inline HGLOBAL Prepare(const std::string &path, const Description &d) {
    HGLOBAL gif = OpenGifFileW(testing_support::Widen(path).c_str(), GIF_OPEN_CREATE);
    EXPECT_NE(nullptr, gif);
    EXPECT_EQ(1, DefineGifGlobalInfo(gif, &d.global));
    EXPECT_EQ(1, DefineGifLocalInfo(gif, 0, &d.local));
    return gif;
}

struct EncodeResult {
    BOOL ok = FALSE;
    int code = -1;
    Bytes file;
    bool fileExists = false;
};

// Encodes slot 0 of d into a new file and reads the file back.
inline EncodeResult Encode(const std::string &name, const Description &d, RowSource *source, int showProgress = 0) {
    std::string path = testing_support::TempPath(name);
    HGLOBAL gif = Prepare(path, d);
    EncodeResult result;
    result.ok = EncodeGifImage(gif, 0, source, FillRow, showProgress);
    result.code = GifError();
    CloseGifFile(gif);
    result.fileExists = testing_support::FileExists(path);
    if (result.fileExists) testing_support::ReadFileBytes(path, &result.file);
    return result;
}

// Bytes of the header, global table and image descriptor with its table.
inline size_t FrontBytes(const Description &d) {
    size_t n = 13 + 10;
    if (d.global.hasColorMap) n += 3u << d.global.bitsPerPixel;
    if (d.local.hasColorMap) n += 3u << d.local.bitsPerPixel;
    return n;
}

// The data sub-blocks after the minimum code size byte at offset start:
// their lengths, and the offset just past the terminator (0 when the
// terminator is missing).
struct SubBlocks {
    std::vector<int> lengths;
    Bytes data;
    size_t end = 0;
};

inline SubBlocks ReadSubBlocks(const Bytes &file, size_t start) {
    SubBlocks s;
    size_t pos = start + 1;
    while (pos < file.size()) {
        int n = file[pos++];
        if (n == 0) {
            s.end = pos;
            return s;
        }
        if (pos + n > file.size()) return s;
        s.lengths.push_back(n);
        s.data.insert(s.data.end(), file.begin() + pos, file.begin() + pos + n);
        pos += n;
    }
    return s;
}

}  // namespace encode_test
