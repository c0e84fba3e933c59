// Runs one LZW coder, production or reference, over a CodingContext set up
// the way DecodeGifImage and EncodeGifImage set it up, so that tests,
// fuzzers and benches drive either coder on the same file and rows.
// Native tree only (the reference coders are not in the DLL); header-only,
// so that a bench's timed loop calls it as it called its own copy.
#pragma once

#include <windows.h>

#include "codec/coding_context.h"
#include "codec/lzw_decoder.h"
#include "codec/lzw_encoder.h"
#include "codec/reference/reference_coders.h"
#include "decode_helpers.h"
#include "gif_walk.h"
#include "test_files.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace testing_support {

using Coder = int (*)(wingif::CodingContext *);

// Decodes an image of the file at path (as WalkGif found it) with decode,
// as DecodeGifImage does without the progress window, with the decoder
// quirks quirksOff switched off; the coder's status.
inline int DecodeImageWith(Coder decode, const std::string &path, const WalkedImage &image, LineCallback callback,
                           void *callbackContext, uint32_t quirksOff = 0) {
    wingif::CodingContext context;
    std::memset(&context, 0, sizeof context);
    context.quirksOff = quirksOff;
    context.callback = callback;
    context.callbackContext = callbackContext;
    context.progressPos = 1;
    context.pixelDepth = static_cast<uint16_t>(RowDepthFor(image.bitsPerPixel));
    context.width = image.width;
    context.height = image.height;
    context.planes = 1;
    context.rowBytes = static_cast<int>(RowBytesFor(context.pixelDepth, image.width));
    context.interlaced = image.interlaced ? 1 : 0;
    HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return wingif::kStatusEof;
    context.file = file;
    context.requestedSize = image.dataLength;
    uint8_t codeSize = 0;
    DWORD got = 0;
    int status = wingif::kStatusEof;
    if (SetFilePointer(file, static_cast<LONG>(image.dataOffset), nullptr, FILE_BEGIN) == image.dataOffset &&
        ReadFile(file, &codeSize, 1, &got, nullptr) && got == 1) {
        context.fileCodeSize = codeSize;
        status = decode(&context);
    }
    CloseHandle(file);
    wingif::FreeCodingBuffers(&context);
    return status;
}

// Encodes rows supplied by callback into a new file at path with encode,
// as EncodeGifImage does after the header: the code size byte, the data
// sub-blocks, and on success the terminator and the trailer. The last data
// area goes out as each encoder writes its areas: the production one in
// one write, the reference one a sub-block at a time.
inline int EncodeImageWith(Coder encode, const std::string &path, int width, int height, int pixelDepth,
                           LineCallback callback, void *callbackContext) {
    wingif::CodingContext context;
    std::memset(&context, 0, sizeof context);
    context.callback = callback;
    context.callbackContext = callbackContext;
    context.progressPos = 1;
    context.pixelDepth = static_cast<uint16_t>(pixelDepth);
    context.width = width;
    context.height = height;
    context.planes = 1;
    context.rowBytes = static_cast<int>(RowBytesFor(pixelDepth, width));
    HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return wingif::kStatusEof;
    context.file = file;
    int status = encode(&context);
    if (status == wingif::kStatusOk) {
        status = encode == wingif::RunEncoder ? wingif::FlushDataAreaAtOnce(&context)
                                              : wingif::reference::FlushDataArea(&context);
        if (status == wingif::kStatusOk) {
            static const uint8_t kTail[2] = {0x00, 0x3B};   // block terminator, trailer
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
        std::memcpy(line, src, rows->width);
        return GIF_OK;
    }
    int perByte = 8 / rows->depth;
    std::memset(line, 0, static_cast<size_t>(RowBytesFor(rows->depth, rows->width)));
    for (int x = 0; x < rows->width; ++x)
        line[x / perByte] |= static_cast<uint8_t>(src[x] << (8 - rows->depth * (1 + x % perByte)));
    return GIF_OK;
}

inline int WINAPI IgnoreRow(BYTE *, int, void *) { return GIF_OK; }

}  // namespace testing_support
