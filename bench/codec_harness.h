// Runs one LZW coder (production or reference) over a CodingContext set up the way
// DecodeGifImage and EncodeGifImage set it up, so the benches and the
// differential tests can drive either coder on the same file and rows.
// Also finds an image's data in a GIF held in memory, and makes the
// generated images of the benches.
#pragma once

#include "codec/coding_context.h"
#include "codec/lzw_decoder.h"
#include "codec/lzw_encoder.h"
#include "codec/reference/reference_coders.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bench_support {

using Bytes = std::vector<uint8_t>;
using Runner = int (*)(wingif::CodingContext *);

struct GifImage {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;     // of the colour table in use
    bool interlaced = false;
    uint32_t dataOffset = 0;  // the minimum code size byte
    uint32_t dataLength = 0;  // summed sub-block lengths
};

namespace detail {
// Paths here are plain ASCII temp and corpus paths.
inline std::basic_string<WCHAR> Wide(const std::string &path) { return std::basic_string<WCHAR>(path.begin(), path.end()); }
inline uint16_t Word(const Bytes &b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
// Skips sub-blocks from at; returns the offset after the terminator (or
// the end of the file) and their summed length in *length.
inline size_t SkipSubBlocks(const Bytes &b, size_t at, uint32_t *length) {
    uint32_t sum = 0;
    while (at < b.size()) {
        uint8_t n = b[at++];
        if (n == 0) break;
        sum += n;
        at += n;
    }
    if (length) *length = sum;
    return at;
}
}  // namespace detail

// The index-th image of a GIF file in memory; false when there is none.
inline bool FindImage(const Bytes &b, int index, GifImage *image) {
    constexpr size_t kHeader = 13;
    if (b.size() < kHeader) return false;
    int globalBits = (b[10] & 0x07) + 1;
    size_t at = kHeader + ((b[10] & 0x80) ? 3u * (1u << globalBits) : 0u);
    int seen = 0;
    while (at < b.size()) {
        uint8_t kind = b[at++];
        if (kind == 0x21) {
            at = detail::SkipSubBlocks(b, at + 1, nullptr);
        } else if (kind == 0x2C) {
            if (at + 9 > b.size()) return false;
            GifImage found;
            found.width = detail::Word(b, at + 4);
            found.height = detail::Word(b, at + 6);
            uint8_t flags = b[at + 8];
            found.interlaced = (flags & 0x40) != 0;
            found.bitsPerPixel = (flags & 0x80) ? (flags & 0x07) + 1 : globalBits;
            at += 9;
            if (flags & 0x80) at += 3u * (1u << ((flags & 0x07) + 1));
            found.dataOffset = static_cast<uint32_t>(at);
            at = detail::SkipSubBlocks(b, at + 1, &found.dataLength);
            if (seen++ == index) {
                *image = found;
                return found.dataOffset < b.size();
            }
        } else {
            return false;
        }
    }
    return false;
}

// Decodes an image of the file at path with run, as DecodeGifImage does
// (without the progress window); the coder's status.
inline int DecodeImageWith(Runner run, const std::string &path, const GifImage &image, LineCallback callback,
                           void *callbackContext) {
    wingif::CodingContext context;
    memset(&context, 0, sizeof context);
    context.callback = callback;
    context.callbackContext = callbackContext;
    context.progressPos = 1;
    context.pixelDepth = static_cast<uint16_t>(wingif::CodecPixelDepth(image.bitsPerPixel));
    context.width = image.width;
    context.height = image.height;
    context.planes = 1;
    context.rowBytes = (context.pixelDepth * image.width + 7) / 8;
    context.interlaced = image.interlaced ? 1 : 0;
    HANDLE file = CreateFileW(detail::Wide(path).c_str(), GENERIC_READ, 0,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return wingif::kStatusEof;
    context.file = file;
    context.requestedSize = image.dataLength;
    uint8_t codeSize = 0;
    DWORD got = 0;
    int status = wingif::kStatusEof;
    if (SetFilePointer(file, static_cast<LONG>(image.dataOffset), nullptr, FILE_BEGIN) == image.dataOffset &&
        ReadFile(file, &codeSize, 1, &got, nullptr) && got == 1) {
        context.fileCodeSize = codeSize;
        status = run(&context);
    }
    CloseHandle(file);
    wingif::FreeCodingBuffers(&context);
    return status;
}

// Encodes rows supplied by callback into a new file at path with run, as
// EncodeGifImage does after the header: the code size byte, the data
// sub-blocks, and on success the terminator and the trailer. The last data
// area goes out as each encoder writes its areas: the production one in one
// write, the reference one a sub-block at a time.
inline int EncodeImageWith(Runner run, const std::string &path, int width, int height, int pixelDepth,
                           LineCallback callback, void *callbackContext) {
    wingif::CodingContext context;
    memset(&context, 0, sizeof context);
    context.callback = callback;
    context.callbackContext = callbackContext;
    context.progressPos = 1;
    context.pixelDepth = static_cast<uint16_t>(pixelDepth);
    context.width = width;
    context.height = height;
    context.planes = 1;
    context.rowBytes = (pixelDepth * width + 7) / 8;
    HANDLE file = CreateFileW(detail::Wide(path).c_str(),
                              GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return wingif::kStatusEof;
    context.file = file;
    int status = run(&context);
    if (status == wingif::kStatusOk) {
        status = run == wingif::RunEncoder ? wingif::FlushDataAreaAtOnce(&context) : wingif::reference::FlushDataArea(&context);
        if (status == wingif::kStatusOk) {
            static const uint8_t kTail[2] = {0x00, 0x3B};
            DWORD written = 0;
            WriteFile(file, kTail, 2, &written, nullptr);
        }
    }
    CloseHandle(file);
    wingif::FreeCodingBuffers(&context);
    return status;
}

// Rows of indices at one byte per pixel, handed out packed at a depth.
struct IndexRows {
    const uint8_t *pixels = nullptr;
    int width = 0;
    int depth = 8;
};

inline int WINAPI FillRowFromIndices(BYTE *line, int row, void *context) {
    const IndexRows *rows = static_cast<const IndexRows *>(context);
    const uint8_t *src = rows->pixels + static_cast<size_t>(row) * rows->width;
    if (rows->depth == 8) {
        memcpy(line, src, rows->width);
        return 0;
    }
    int perByte = 8 / rows->depth;
    int bytes = (rows->width * rows->depth + 7) / 8;
    memset(line, 0, bytes);
    for (int x = 0; x < rows->width; ++x)
        line[x / perByte] |= static_cast<uint8_t>(src[x] << (8 - rows->depth * (1 + x % perByte)));
    return 0;
}

inline int WINAPI IgnoreRow(BYTE *, int, void *) { return 0; }

// A deterministic xorshift generator, so generated images are the same in
// every run.
struct Random {
    uint32_t state = 2463534242u;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// Photo-like: smooth gradients and waves with a little noise, 256 levels.
inline Bytes PhotoLikeIndices(int width, int height) {
    Bytes pixels(static_cast<size_t>(width) * height);
    Random random;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int wave = ((x * 7 + y * 3) >> 4) + ((x ^ y) >> 6) + static_cast<int>((x * y) >> 17);
            int noise = static_cast<int>(random.Next() % 5) - 2;
            pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(wave + noise);
        }
    }
    return pixels;
}

// Flat art: large shapes of a few colours with sharp edges.
inline Bytes FlatArtIndices(int width, int height) {
    Bytes pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int dx = x - width / 2, dy = y - height / 2;
            uint8_t color = static_cast<uint8_t>(((x / 512) + (y / 384)) & 3);
            if (static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy < static_cast<int64_t>(width) * width / 9)
                color = 4;
            if (((x + y) / 256) % 7 == 0) color = 5;
            pixels[static_cast<size_t>(y) * width + x] = color;
        }
    }
    return pixels;
}

}  // namespace bench_support
