// The library's LZW decoder.
#pragma once

#include "codec/coding_context.h"

#include <stddef.h>
#include <stdint.h>

namespace wingif {

// Decodes the image of a prepared context (shape, callback, file at the
// image's first data sub-block, its minimum code size in fileCodeSize,
// its indexed data length in requestedSize) into rows handed to the
// callback in the image's row order. Allocates the coding block, which
// stays for the caller to free.
//
// Returns kStatusOk when the image was decoded (or the callback ended it
// with GIF_ERR_INDEX), kStatusNoMemory, kStatusEof when the data cannot be
// read from the start, kStatusCodec for a broken code stream, or
// kStatusCallbackFailed with the callback's own result in callbackResult.
int RunDecoder(CodingContext *context);

// RunDecoder without allocating: the tables and the coding block lie in a
// workspace of the caller's (DecodeGifImage's comes from the thread's
// reusable buffer). DecodeWorkspaceBytesFor gives its size for a prepared
// context (shape and requestedSize set; 0 when that exceeds 2 GiB);
// PlaceDecodeWorkspace zeroes the coding block in it and points the
// context's row and data areas there, so that the first data can be read
// into the data area before the decode starts: bytes already there
// (dataCount of them at dataPos) are the first of the stream.
uint64_t DecodeWorkspaceBytesFor(CodingContext *context);
void PlaceDecodeWorkspace(CodingContext *context, void *workspace);
int RunDecoderIn(CodingContext *context, void *workspace);

// Decoding an image held in memory, for callers without a file record or a
// thread's record: everything the decode changes lies in the caller's
// workspace, so that threads decode at the same time with a workspace each.

// Alignment the workspace must have.
constexpr size_t kDecodeWorkspaceAlignment = 8;

// Bytes of workspace DecodeImageFromMemory needs for images up to width
// pixels wide (about 104 KiB and the width).
size_t DecodeWorkspaceBytes(uint16_t width);

// Decodes one image from its LZW data in memory: data holds the data
// sub-blocks that follow the image's minimum code size byte, through the
// block terminator, or as much of them as there is when the data is cut.
// Rows of width 8-bit pixels go to rowSink (with sinkContext) in the
// image's row order, exactly as RunDecoder gives them for a file with the
// same bytes (and a colour table of more than 4 bits): 16 bytes after
// each row belong to the sink too, and a sink that returns GIF_ERR_INDEX
// ends the image as a success. Cut data ends the image
// as the end of a file would at that byte. The workspace is not read
// before it is written; nothing else is allocated.
//
// Returns RunDecoder's statuses: kStatusOk, kStatusEof when the data is
// cut before the first data area fills (about 32 KiB of it, or all of a
// shorter image's), kStatusCodec for a broken or later cut code stream or a
// minimum code size outside 0..11, or kStatusCallbackFailed when the sink
// failed; and
// kStatusNoMoreRows for a null rowSink, kStatusNoMemory for a workspace
// that is null, smaller than DecodeWorkspaceBytes(width) or not aligned.
//
// poll, when given, is asked with sinkContext before each fill of the data
// area (at most 32 KiB of data apart); non-zero ends the data there.
int DecodeImageFromMemory(const uint8_t *data, size_t size, int minCodeSize, uint16_t width, uint16_t height,
                          bool interlaced, LineCallback rowSink, void *sinkContext, void *workspace,
                          size_t workspaceBytes, int (*poll)(void *sinkContext) = nullptr);

}  // namespace wingif
