// The encoder's string table: every string of the current LZW table
// in a small hash table that stays in the nearest caches, and the
// strings of one pixel repeated, kept apart so that runs are crossed in
// one step.
#pragma once

#include "codec/coding_context.h"
#include "codec/lzw_tables.h"

#include <stdint.h>
#include <string.h>

namespace wingif {
namespace lzw {

// The hash table. An entry is (prefix << minCodeSize | pixel) << 12 |
// code; a key never reaches 0xFFFFF (4095 is never a prefix), so an empty
// slot, all ones, matches no key.
// 8192 buckets; 4096 for small images, which clear their table a few
// times in all and gain more from emptying and caching a smaller one.
constexpr uint32_t kMaxBucketBits = 13;
constexpr uint32_t kSmallBucketBits = 12;
constexpr uint32_t kMaxBuckets = 1u << kMaxBucketBits;
constexpr uint64_t kSmallImagePixels = 65536;
constexpr uint32_t kEntryCodeBits = wingif::kMaxCodeSize;
constexpr uint32_t kEntryCodeMask = (1u << kEntryCodeBits) - 1;
constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;
constexpr uint32_t kNotFound = 0xFFFFFFFFu;
static_assert(wingif::kMaxCodes <= 1u << kSmallBucketBits, "a prefix code picks a bucket by itself");

// The branching loop's run chains: run.pixel is 1 + p when the code is p
// repeated, a literal being p once, else 0; run.next is the code of that
// string with one more p, or 0. A literal's chain starts again at every
// clear (ResetLiteralRuns). Every string but the literals is in the hash
// table too.
struct RunLink {
    uint16_t pixel;
    uint16_t next;
};

// The run strings of each pixel value, by length, so that a run of pixels
// the table already holds is crossed in one step: runCodes[p << shift |
// n] is the code of p repeated n times, for 2 <= n <= runLongest[p]. A
// run string of p is defined only from the longest one before it, so
// those entries are all in use. 32 K entries are shared by the pixel
// values; runs longer than a pixel's share are followed on the chain.
// runLongest[p] is read only while a run of p is in the table, and every
// run string of p defined since the last clear has set it, so neither is
// reset at a clear.
constexpr uint32_t kRunCodeBits = 15;
constexpr uint32_t kMaxRunShift = wingif::kMaxCodeSize;   // no run is longer than the table
constexpr uint32_t kPixelValues = 256;                 // pixels have 8 bits at most

// The branch-free loop codes at most this many pixels between two looks at
// the width, the table and the data area; their codes wait in a small
// buffer.
constexpr int32_t kStretchCodes = 512;

// The entries the branch-free loop writes for strings that go on land in
// a slot after the buckets, never read.
constexpr uint32_t kSinkSlot = 2 * kMaxBuckets;

struct StringTable {
    uint32_t slots[2 * kMaxBuckets + 2];   // bucket b: slots 2b and 2b + 1, the first filled first; the sink
    uint32_t keyOf[wingif::kMaxCodes];     // [code] -> its key, for the branch-free loop's codes (LinkRuns)
    RunLink runs[wingif::kMaxCodes];
    uint16_t runLength[wingif::kMaxCodes];        // [code] -> n when the code is a run of n pixels (1: a literal)
    uint16_t runLongest[kPixelValues];         // [pixel] -> the longest of its runs in runCodes
    uint16_t runCodes[1u << kRunCodeBits];
    uint32_t runShift;                         // bits of a run length in a runCodes index
    uint16_t pending[kStretchCodes];    // codes of one stretch of the branch-free loop
    uint32_t pixelHash[kPixelValues];   // [pixel] -> its part of a bucket index (see PixelHashOf)
    uint32_t bucketMask;                // buckets in use - 1
};

// A string's bucket is its prefix xor its pixel's hash: the pixel is
// spread over the bucket bits so that the strings of one prefix land
// apart; for one pixel, prefixes map to distinct buckets. The hashes are
// a table, so a lookup's only step after the prefix is the xor.
inline uint32_t PixelHashOf(uint32_t pixel, uint32_t bucketBits) { return (pixel * 0x9E3779B1u) >> (32 - bucketBits); }

WINGIF_INLINE uint32_t BucketOf(const StringTable *t, uint32_t prefix, uint32_t pixel) {
    return prefix ^ t->pixelHash[pixel];
}

// Every slot of the buckets in use empty (all ones), and the sink.
inline void EmptyTable(StringTable *table) {
    memset(table->slots, 0xFF, (2 * (static_cast<size_t>(table->bucketMask) + 1)) * sizeof table->slots[0]);
    table->slots[kSinkSlot] = kEmptySlot;
}

// Records a new run string: code is pixel repeated length times.
WINGIF_INLINE void AddRun(StringTable *t, uint32_t code, uint32_t pixel, uint32_t length, uint32_t runShift) {
    t->runLength[code] = static_cast<uint16_t>(length);
    if (length < (1u << runShift)) {
        t->runCodes[(pixel << runShift) | length] = static_cast<uint16_t>(code);
        t->runLongest[pixel] = static_cast<uint16_t>(length);
    }
}

// A literal is a run of one pixel, with no longer run in a new table.
inline void ResetLiteralRuns(StringTable *t, uint32_t clearCode) {
    for (uint32_t p = 0; p < clearCode; ++p) t->runs[p] = RunLink{static_cast<uint16_t>(p + 1), 0};
}

WINGIF_INLINE uint32_t NextBucket(const StringTable *t, uint32_t bucket) { return (bucket + 1) & t->bucketMask; }

// The code of key in the buckets after a full one, or kNotFound: a search
// ends at the first slot that is still empty.
WINGIF_INLINE uint32_t FindAfterFullBucket(const StringTable *t, uint32_t bucket, uint32_t key) {
    const uint32_t *slots = t->slots;
    for (uint32_t b = NextBucket(t, bucket);; b = NextBucket(t, b)) {
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t entry = slots[2 * b + i];
            if (entry == kEmptySlot) return kNotFound;
            if (entry >> kEntryCodeBits == key) return entry & kEntryCodeMask;
        }
    }
}

// The first empty slot in the buckets after a full one; the table has
// at least twice as many slots as codes, so there is always one.
WINGIF_INLINE uint32_t EmptySlotAfter(const StringTable *t, uint32_t bucket) {
    const uint32_t *slots = t->slots;
    for (uint32_t b = NextBucket(t, bucket);; b = NextBucket(t, b)) {
        if (slots[2 * b] == kEmptySlot) return 2 * b;
        if (slots[2 * b + 1] == kEmptySlot) return 2 * b + 1;
    }
}

}  // namespace lzw
}  // namespace wingif
