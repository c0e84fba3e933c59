// One image's table-based image data (the LZW minimum code size, the
// code stream as sub-blocks and the block terminator), coded by the
// library's production LZW encoder from one-byte indices.
#pragma once

#include <stdint.h>

#include "wingifx/write_sink.h"

namespace wingif::wingifx {

// Codes width x height indices (rows stride bytes apart, each index below
// 1 << bits, bits 1..8) to out. width and height are at least 1. kOk,
// kNoMemory, or the sink's failure.
WriteStatus EncodeImageData(const uint8_t *indices, int32_t stride, int32_t width, int32_t height, int bits,
                           ByteSink *out);

}  // namespace wingif::wingifx
