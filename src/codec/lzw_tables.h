// Tables and memory helpers of the LZW coders.
#pragma once

#include "codec/coding_context.h"

#include <stdint.h>
#include <string.h>

// Hints to the compiler for the coders' hot loops.
#if defined(__GNUC__)
#define WINGIF_INLINE inline __attribute__((always_inline))
#define WINGIF_NOINLINE __attribute__((noinline))
// A hot loop's function starts a cache line, so that where the linker puts
// it does not move the loop across line boundaries from build to build.
#define WINGIF_HOT_LOOP __attribute__((noinline, aligned(64)))
#define WINGIF_RARE(x) __builtin_expect(!!(x), 0)
#define WINGIF_USUAL(x) __builtin_expect(!!(x), 1)
// Hides a value's origin from the optimiser, so that a test on it stays one branch.
#define WINGIF_OPAQUE(v) __asm__("" : "+r"(v))
#else
#define WINGIF_OPAQUE(v) ((void)0)
#define WINGIF_INLINE inline
#define WINGIF_NOINLINE
#define WINGIF_HOT_LOOP
#define WINGIF_RARE(x) (x)
#define WINGIF_USUAL(x) (x)
#endif

// The decoder's bit buffer is one register of the target: 64 bits on
// x86-64, refilled once per four codes; 32 bits on i686, refilled once per
// two, where a 64-bit buffer takes a register pair and a double shift per
// code. WINGIF_LZW_WORD_BITS set on the command line picks one for tests.
#if !defined(WINGIF_LZW_WORD_BITS)
#if UINTPTR_MAX > 0xFFFFFFFFu
#define WINGIF_LZW_WORD_BITS 64
#else
#define WINGIF_LZW_WORD_BITS 32
#endif
#endif

namespace wingif {
namespace lzw {

#if WINGIF_LZW_WORD_BITS == 64
using BitWord = uint64_t;
#else
using BitWord = uint32_t;
#endif
constexpr uint32_t kBitWordBits = 8 * sizeof(BitWord);
// Unaligned little-endian load of a bit buffer's worth of bytes.
inline BitWord LoadBitWord(const uint8_t *p) {
    BitWord v;
    memcpy(&v, p, sizeof v);
    return v;
}

constexpr uint32_t kChunkBytes = 8;   // strings are copied this many bytes at a time

// Unaligned little-endian 64-bit access; both targets are little-endian.
inline uint64_t Load64(const uint8_t *p) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
    return v;
}
inline void Store64(uint8_t *p, uint64_t v) { memcpy(p, &v, sizeof v); }
inline void Store32(uint8_t *p, uint32_t v) { memcpy(p, &v, sizeof v); }

// One string of the decoder's table, in 16 bytes so that a code's
// string is one load away. A string of the current table is its last
// 1..8 pixels (chunk, the bytes above them zero) behind the string of
// the entry at byte offset chunkPrefixOffset of the table (an offset, so
// that walking a long string takes no multiply), whose length is a
// multiple of 8. The prefix/suffix pair of the standard LZW table is
// kept too, for streams that reach entries of an earlier table.
// The eight bytes from lengthMinusOne on are read and written as one
// word (see the kMeta constants).
struct DecoderEntry {
    uint64_t chunk;
    uint16_t lengthMinusOne;
    uint16_t chunkPrefixOffset;
    uint16_t prefix;
    uint8_t firstPixel;
    uint8_t suffix;
};
static_assert(sizeof(DecoderEntry) == 16, "an entry is two words");

// Bit positions of the fields in an entry's second word.
constexpr int kMetaChunkPrefixShift = 16;
constexpr int kMetaPrefixShift = 32;
constexpr int kMetaFirstPixelShift = 48;
constexpr int kMetaSuffixShift = 56;
constexpr uint64_t kMetaLengthMask = 0xFFFF;
constexpr uint64_t kMetaChunkPrefixMask = 0xFFFFull << kMetaChunkPrefixShift;
constexpr uint64_t kMetaFirstPixelMask = 0xFFull << kMetaFirstPixelShift;

inline uint64_t LoadMeta(const DecoderEntry &e) {
    uint64_t v;
    memcpy(&v, &e.lengthMinusOne, sizeof v);
    return v;
}
// The word of an entry that holds its length in the low 16 bits, for the
// loop that reads length and first pixel: the whole second word on
// x86-64, whose first pixel is then a shift away; its low half on i686,
// where the first pixel is a byte load of its own.
#if WINGIF_LZW_WORD_BITS == 64
using LengthWord = uint64_t;
inline LengthWord LoadLengthWord(const DecoderEntry &e) { return LoadMeta(e); }
inline LengthWord FirstPixelOf(const DecoderEntry &, LengthWord meta) {
    return (meta >> kMetaFirstPixelShift) & 0xFF;
}
#else
using LengthWord = uint32_t;
inline LengthWord LoadLengthWord(const DecoderEntry &e) {
    uint32_t v;
    memcpy(&v, &e.lengthMinusOne, sizeof v);
    return v;
}
inline LengthWord FirstPixelOf(const DecoderEntry &e, LengthWord) { return e.firstPixel; }
#endif

inline void StoreEntry(DecoderEntry *e, uint64_t chunk, uint64_t meta) {
    e->chunk = chunk;
    memcpy(&e->lengthMinusOne, &meta, sizeof meta);
}

// The decoder's block. Nothing in it is zeroed when it is allocated: an
// entry is read only once it is defined, except by the prefix/suffix walk,
// which first zeroes every entry no table has defined. The gathering row
// of 1- and 4-bit images follows the record in the same block.
struct DecoderTables {
    DecoderEntry entries[kMaxCodes + 1];   // the last one takes a full table's definitions
    uint8_t stack[kMaxCodes + kChunkBytes];
    uint8_t scratch[kMaxCodes + kChunkBytes];
};

}  // namespace lzw
}  // namespace wingif
