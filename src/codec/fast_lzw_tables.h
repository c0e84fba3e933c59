// Tables and memory helpers of the fast LZW coders.
#pragma once

#include "codec/coding_context.h"

#include <stdint.h>
#include <string.h>

namespace gif {
namespace fast {

constexpr uint32_t kChunkBytes = 8;   // strings are copied this many bytes at a time

// Unaligned little-endian 64-bit access; both targets are little-endian.
inline uint64_t Load64(const uint8_t *p) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
    return v;
}
inline void Store64(uint8_t *p, uint64_t v) { memcpy(p, &v, sizeof v); }
inline void Store32(uint8_t *p, uint32_t v) { memcpy(p, &v, sizeof v); }

// The decoder's block. A string of the current table is its last 1..8
// pixels (chunk) behind the string of chunkPrefix, whose length is a
// multiple of 8; the plain prefix/suffix pair of every entry is kept too,
// for streams that reach entries of an earlier table. The gathering row of
// 1- and 4-bit images follows the record in the same block.
struct DecoderTables {
    uint64_t chunk[kMaxCodes];
    uint16_t lengthMinusOne[kMaxCodes];
    uint16_t chunkPrefix[kMaxCodes];
    uint16_t prefixes[kMaxCodes];
    uint8_t suffixes[kMaxCodes];
    uint8_t firstPixel[kMaxCodes];
    uint8_t stack[kMaxCodes + kChunkBytes];
    uint8_t scratch[kMaxCodes + kChunkBytes];
};

}  // namespace fast
}  // namespace gif
