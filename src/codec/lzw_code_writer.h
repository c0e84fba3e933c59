// How the encoder writes its codes: a 64-bit bit buffer whose whole
// bytes go to the data area with one unaligned store while the area has
// room, one at a time near its end, so that the area goes out at the very
// code that fills it.
#pragma once

#include "codec/coding_context.h"
#include "codec/lzw_tables.h"

#include <stddef.h>
#include <stdint.h>

namespace wingif {
namespace lzw {

constexpr int32_t kBatchMargin = 8;   // bytes of room for an 8-byte store

struct BitWriter {
    uint64_t bits;
    uint32_t bitCount;
    uint8_t *dataPos;
    int32_t dataCount;
};

// Stores whole bytes one at a time: the byte that fills the data area
// sends it out at once (FlushDataAreaAtOnce).
// False when that write failed.
bool DrainBytes(CodingContext *context, BitWriter *w);

// The last partial byte, its bits above the last code zero.
bool FlushBits(CodingContext *context, BitWriter *w);

// Appends one code to w, a copy of *home kept in registers by the caller.
// While the area has room for an 8-byte store, the buffer is stored whole
// and the position moves past its whole bytes (at most 19 bits are
// pending, so at most two), without a branch; the area cannot fill there.
// Near its end bytes go one at a time through *home, so that w's address
// is never taken.
WINGIF_INLINE bool AppendCode(CodingContext *context, BitWriter *home, BitWriter &w, uint32_t code, uint32_t size) {
    w.bits |= static_cast<uint64_t>(code) << w.bitCount;
    w.bitCount += size;
    if (WINGIF_USUAL(w.dataCount > kBatchMargin)) {
        const uint32_t whole = w.bitCount >> 3;
        Store64(w.dataPos, w.bits);
        w.dataPos += whole;
        w.dataCount -= static_cast<int32_t>(whole);
        w.bits >>= whole * 8;
        w.bitCount &= 7;
        return true;
    }
    *home = w;
    const bool ok = DrainBytes(context, home);
    w = *home;
    return ok;
}

// Appends codes of one width while the area has room for all of them
// (two bytes each at most, checked by the caller): four codes are joined
// first, away from the writer's chain of dependent steps, and their whole
// bytes go out with one unaligned store.
WINGIF_INLINE void PackCodes(BitWriter &w, const uint16_t *code, const uint16_t *end, uint32_t size) {
    constexpr ptrdiff_t kGroup = 4;   // at most 48 bits, beside the 7 bits pending
    uint64_t bits = w.bits;
    uint32_t bitCount = w.bitCount;
    uint8_t *dataPos = w.dataPos;
    for (; end - code >= kGroup; code += kGroup) {
        const uint64_t group = static_cast<uint64_t>(code[0]) | static_cast<uint64_t>(code[1]) << size |
                               static_cast<uint64_t>(code[2]) << 2 * size | static_cast<uint64_t>(code[3]) << 3 * size;
        bits |= group << bitCount;
        bitCount += kGroup * size;
        Store64(dataPos, bits);
        const uint32_t whole = bitCount >> 3;
        dataPos += whole;
        bits >>= whole * 8;
        bitCount &= 7;
    }
    for (; code != end; ++code) {
        bits |= static_cast<uint64_t>(*code) << bitCount;
        bitCount += size;
        Store64(dataPos, bits);
        const uint32_t whole = bitCount >> 3;
        dataPos += whole;
        bits >>= whole * 8;
        bitCount &= 7;
    }
    w.dataCount -= static_cast<int32_t>(dataPos - w.dataPos);
    w.bits = bits;
    w.bitCount = bitCount;
    w.dataPos = dataPos;
}

}  // namespace lzw
}  // namespace wingif
