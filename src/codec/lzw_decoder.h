// The library's LZW decoder.
#pragma once

#include "codec/coding_context.h"

namespace wingif {

// Decodes the image of a prepared context (shape, callback, file at the
// image's first data sub-block, its minimum code size in fileCodeSize,
// its indexed data length in requestedSize) into rows handed to the
// callback in the image's row order. Allocates the coding block, which
// stays for the caller to free.
//
// Returns kStatusOk when the image was decoded (or the callback ended it
// with kStatusNoMoreRows), kStatusNoMemory, kStatusEof when the data
// cannot be read from the start, kStatusCodec for a broken code stream,
// or the callback's own non-zero result.
int RunDecoder(CodingContext *context);

}  // namespace wingif
