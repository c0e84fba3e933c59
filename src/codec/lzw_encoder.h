// The library's LZW encoder, and how its data area reaches the file.
#pragma once

#include "codec/coding_context.h"

namespace wingif {

// Encodes the image of a prepared context (shape, callback, file after
// the image descriptor): the minimum code size byte, then the code stream
// from a clear code to the end code, asking the callback for rows in the
// image's row order. What is left in the data area stays for the caller to
// write (FlushDataAreaAtOnce), and the coding block for it to free.
//
// Returns kStatusOk when every row was encoded (or the callback ended the
// image with GIF_ERR_INDEX after the first row), kStatusNoMemory,
// kStatusNoMoreRows when the image has no row, kStatusCodec when a write
// failed, the image has no pixel or a later row failed, or
// kStatusCallbackFailed (its result in callbackResult) when the callback
// failed the first row.
int RunEncoder(CodingContext *context);

// RunEncoder without allocating: the string table, the unpacked row and
// the coding block lie in a workspace of the caller's (EncodeGifImage's
// comes from the thread's reusable buffer), 8-byte aligned and
// EncodeWorkspaceBytesFor long (0 when that exceeds 2 GiB).
uint64_t EncodeWorkspaceBytesFor(CodingContext *context);
int RunEncoderIn(CodingContext *context, void *workspace);

// Readies a context for encoding: a data area of kMaxDataArea bytes, and
// the first row fetched. Returns kStatusOk, kStatusNoMemory, or the first
// row's status (kStatusNoMoreRows when the image has no row).
int StartEncoding(CodingContext *context);

// Writes the bytes stored in the data area as data sub-blocks of 255
// bytes and one shorter tail, in one WriteFile; the area's bytes are
// rearranged on the way. Returns kStatusOk, or kStatusEof when the write
// did not reach the file whole.
int FlushDataAreaAtOnce(CodingContext *context);

// Writes the encoder's bytes to the context's sink, or to its file when it
// has none: true when all of them were taken.
bool WriteCodedBytes(CodingContext *context, const void *bytes, uint32_t size);

}  // namespace wingif
