// The library's LZW decoder: codes are read least significant bit first
// from the data area and their strings written into the row, which goes
// to the caller's LineCallback in the image's row order. How it is laid
// out for speed:
//
//  - codes come from a 64-bit bit buffer that takes up to seven bytes once
//    per four codes; near the end of the buffered data it takes one byte
//    at a time, so that the data area is refilled when its last byte is
//    taken, and a refill that fails or finds the terminator already read
//    decides the code being read (ReadCodeSlowly);
//  - every string of the current table is kept in a 16-byte entry as a
//    chain of 8-byte chunks with its length and first pixel, so a string
//    is copied forward 8 bytes at a time, straight into the row when it
//    fits; the codes whose strings fit go through a loop without calls;
//  - rows of 1 and 4 bits per pixel are gathered one byte per pixel and
//    packed a byte at a time when the row is complete;
//  - the data area is filled by reading the stream ahead (data_fill).
//
// Its quirks (common/quirks.h: kQuirkNoLeadingClear,
// kQuirkAnyCodeAfterClear, kQuirkCodeAboveNext) live in DecodeCodes, on
// the paths the short-string loop leaves to it, so that switching them
// costs the loop nothing. A table that reaches entries it never defined
// goes the careful way until the next clear: through prefix and suffix
// tables that keep every entry an earlier table of the image defined,
// zero where none did.
#include "codec/lzw_decoder.h"

#include "codec/coding_context.h"
#include "codec/lzw_decoder_rows.h"
#include "codec/lzw_tables.h"
#include "codec/row_order.h"
#include "common/global_memory.h"
#include "common/gif_format.h"
#include "common/quirks.h"
#include "container/block_parser.h"
#include "frame/thread_state.h"

#include <stddef.h>
#include <string.h>

namespace wingif {

namespace {

using lzw::BeginRow;
using lzw::DecoderTables;
using lzw::EmitPixel;
using lzw::EmitPixels;
using lzw::LzwDecoder;
using lzw::FinishRow;
using lzw::Load64;
using lzw::Store64;

constexpr uint16_t kCarefulMinCodeSize = 2;   // smaller sizes never define entries
constexpr int kMaxFileCodeSize = 11;          // codes would need more than 12 bits
constexpr int kRefillMargin = sizeof(lzw::BitWord);   // bytes a refill may read

// The end of the buffered data, one byte at a time, with the refill
// rules of the format: the byte that empties the data area refills it
// at once; a refill that finds the terminator already read, or the file
// cut, leaves the data area empty, so that the codes the bits still hold
// are decoded and the next one ends the image (the terminator) or breaks
// it off (a cut).
uint32_t ReadCodeSlowly(LzwDecoder *d, uint32_t codeSize, uint16_t endCode) {
    CodingContext *c = d->context;
    while (d->bitCount < codeSize) {
        if (d->dataCount == 0) return c->dataCut ? wingif::kNoCode : endCode;
        d->bits |= static_cast<lzw::BitWord>(*d->dataPos++) << d->bitCount;
        d->bitCount += 8;
        d->dataCount--;
        if (d->dataCount == 0) {
            c->dataPos = const_cast<uint8_t *>(d->dataPos);
            c->dataCount = 0;
            wingif::lzw::FillAhead(c, &d->ahead);  // a cut shows as dataCut
            d->dataPos = c->dataPos;
            d->dataCount = c->dataCount;
        }
    }
    uint32_t code = static_cast<uint32_t>(d->bits) & ((1u << codeSize) - 1);
    d->bits >>= codeSize;
    d->bitCount -= codeSize;
    return code;
}

// Writes the string of a code defined in the current table at dst, whole
// chunks at a time; up to 7 bytes past the string are scribbled on.
inline void ExpandChunks(const wingif::lzw::DecoderEntry *entries, uint32_t code, uint8_t *dst) {
    const uint8_t *table = reinterpret_cast<const uint8_t *>(entries);
    uint32_t offset = entries[code].lengthMinusOne & ~(wingif::lzw::kChunkBytes - 1u);
    Store64(dst + offset, entries[code].chunk);
    uint32_t at = static_cast<uint32_t>(code * sizeof(wingif::lzw::DecoderEntry));
    while (offset) {
        uint16_t prefixAt;
        memcpy(&prefixAt, table + at + offsetof(wingif::lzw::DecoderEntry, chunkPrefixOffset), sizeof prefixAt);
        at = prefixAt;
        offset -= wingif::lzw::kChunkBytes;
        Store64(dst + offset, Load64(table + at));
    }
}

// Places the string of a code of the current table that the short-string
// path does not take: a long one, or one near the end of the row.
int PlaceString(LzwDecoder *d, uint32_t code, uint32_t length) {
    DecoderTables *t = d->tables;
    if (d->out + length <= d->directEnd) {
        ExpandChunks(t->entries, code, d->out);
        d->out += length;
    } else if (length <= wingif::lzw::kChunkBytes && d->out + length <= d->outEnd) {
        // The last pixels of the row, without touching the bytes behind it.
        uint64_t chunk = t->entries[code].chunk;
        for (uint32_t i = 0; i < length; ++i, chunk >>= 8) d->out[i] = static_cast<uint8_t>(chunk);
        d->out += length;
    } else {
        ExpandChunks(t->entries, code, t->scratch);
        return EmitPixels(d, t->scratch, length);
    }
    return d->out == d->outEnd ? FinishRow(d) : wingif::kStatusOk;
}

// Zeroes the prefix and suffix of every entry at or above clearCode that
// no table has defined yet (entries from firstUndefined on, and the clear
// and end codes' own), so that the string walk through the prefix and
// suffix tables reads zero there.
void ZeroUndefinedEntries(DecoderTables *t, uint32_t clearCode, uint32_t firstUndefined) {
    constexpr uint32_t kControlCodes = 2;   // clear and end
    for (uint32_t code = clearCode; code < clearCode + kControlCodes; ++code) {
        t->entries[code].prefix = 0;
        t->entries[code].suffix = 0;
    }
    for (uint32_t code = firstUndefined; code < static_cast<uint32_t>(wingif::kMaxCodes); ++code) {
        t->entries[code].prefix = 0;
        t->entries[code].suffix = 0;
    }
}

// The string walk through the prefix and suffix tables, last pixel
// first; -1 when the string would need more than the stack holds (a
// looping table).
int Unwind(DecoderTables *t, int position, uint32_t code, uint16_t clearCode) {
    while (code >= clearCode) {
        if (position == wingif::kMaxCodes) return -1;
        t->stack[position] = t->entries[code].suffix;
        code = t->entries[code].prefix;
        ++position;
    }
    if (position == wingif::kMaxCodes) return -1;
    t->stack[position] = static_cast<uint8_t>(code);
    return position;
}

// Defines the entry at byte offset at of the table (of the fast kind) as
// the string of the entry at prevAt followed by pixel. Offsets, not codes,
// spare the loop a multiply per access.
inline void DefineEntryAt(uint8_t *table, uint32_t at, uint32_t prevAt, lzw::LengthWord pixel) {
    using namespace lzw;
    constexpr int kEntryShift = 4;   // log2 of sizeof(DecoderEntry)
    static_assert(sizeof(DecoderEntry) == 1u << kEntryShift, "entries are 16 bytes");
    const DecoderEntry *p = reinterpret_cast<const DecoderEntry *>(table + prevAt);
    DecoderEntry *e = reinterpret_cast<DecoderEntry *>(table + at);
#if WINGIF_LZW_WORD_BITS == 64
    const uint64_t prevMeta = LoadMeta(*p);
    // Length, chunk prefix and first pixel carry over; the length cannot
    // carry into the chunk prefix, as no string reaches 65536 pixels.
    uint64_t newMeta = (prevMeta & (kMetaLengthMask | kMetaChunkPrefixMask | kMetaFirstPixelMask)) + 1;
    const uint32_t within = static_cast<uint32_t>(newMeta) & (kChunkBytes - 1u);
    uint64_t newChunk = p->chunk;
    if (within == 0) {
        // The last string filled its chunk: the new one starts a chunk.
        newChunk = 0;
        newMeta = (newMeta & ~kMetaChunkPrefixMask) | (static_cast<uint64_t>(prevAt) << kMetaChunkPrefixShift);
    }
    newMeta |= (static_cast<uint64_t>(prevAt) << (kMetaPrefixShift - kEntryShift)) |
               (static_cast<uint64_t>(pixel) << kMetaSuffixShift);
    StoreEntry(e, newChunk, newMeta);
#else
    // The same fields as two 32-bit halves of the second word: length and
    // chunk prefix below, prefix, first pixel and suffix above.
    uint32_t low;
    uint32_t high;
    memcpy(&low, &p->lengthMinusOne, sizeof low);
    memcpy(&high, &p->prefix, sizeof high);
    low += 1;
    const uint32_t within = low & (kChunkBytes - 1u);
    uint32_t chunkLow;
    uint32_t chunkHigh;
    memcpy(&chunkLow, &p->chunk, sizeof chunkLow);
    memcpy(&chunkHigh, reinterpret_cast<const uint8_t *>(&p->chunk) + 4, sizeof chunkHigh);
    if (within == 0) {
        chunkLow = 0;
        chunkHigh = 0;
        low = (low & 0xFFFFu) | (prevAt << 16);
    }
    high = (prevAt >> kEntryShift) | (high & 0x00FF0000u) | (pixel << 24);
    memcpy(&e->chunk, &chunkLow, sizeof chunkLow);
    memcpy(reinterpret_cast<uint8_t *>(&e->chunk) + 4, &chunkHigh, sizeof chunkHigh);
    memcpy(&e->lengthMinusOne, &low, sizeof low);
    memcpy(&e->prefix, &high, sizeof high);
#endif
    // The pixel goes into its byte of the chunk with a byte store, which
    // needs no shift by a variable count.
    reinterpret_cast<uint8_t *>(&e->chunk)[within] = static_cast<uint8_t>(pixel);
}

inline void DefineEntry(wingif::lzw::DecoderEntry *entries, uint32_t n, uint32_t p, uint32_t pixel) {
    DefineEntryAt(reinterpret_cast<uint8_t *>(entries), static_cast<uint32_t>(n * sizeof(wingif::lzw::DecoderEntry)),
                  static_cast<uint32_t>(p * sizeof(wingif::lzw::DecoderEntry)), pixel);
}

// Writes the 1..8 pixels of chunk at out without a byte past them: the 8
// bytes that end with the string keep the pixels before it.
inline void MergeTail(uint8_t *out, uint64_t chunk, uint32_t lengthMinusOne) {
    using lzw::kChunkBytes;
    uint8_t *at = out + lengthMinusOne + 1 - kChunkBytes;
    const uint32_t keptBits = 8 * (kChunkBytes - 1 - lengthMinusOne);   // 0..56
    const uint64_t kept = Load64(at) & ((uint64_t{1} << keptBits) - 1);
    Store64(at, kept | (chunk << keptBits));
}

// What the short-string loop stopped at.
enum LoopEvent {
    kEventCode,   // a code it does not take, in d->code
    kEventRead,   // the next code is read and taken the long way
    kEventPlace,  // the string of d->code, whose entry is defined, is placed the long way
};

// The loop of a table of the fast kind, with its state in locals and no
// calls, so that all of it stays in registers. It takes the codes that
// name a literal, an entry of the current table or the one about to be
// defined, whose string ends before the row does (up to 8 pixels in one
// store, longer ones a chunk at a time), and stops at any other code (the
// clear and end codes' entries carry a length that stops it), before the
// entry that widens the codes, and where the data area nears its end. It
// starts at the code in d->code when haveCode, otherwise by reading one.
// A full table (kTableFull) defines nothing and never widens the codes:
// its copy of the loop has no next entry to advance or test.
template <bool kTableFull>
WINGIF_NOINLINE LoopEvent RunShortStringsOf(LzwDecoder *d, bool haveCode) {
    using namespace lzw;
    // After a refill the buffer holds 56..63 bits (24..31 in 32 bits): four
    // codes of up to 12 (two).
    constexpr int kCodesPerRefill = (kBitWordBits - 8) / wingif::kMaxCodeSize;
    DecoderEntry *const entries = d->tables->entries;
    BitWord bits = d->bits;
    uint32_t bitCount = d->bitCount;
    const uint8_t *dataPos = d->dataPos;
    // A refill may read 8 bytes while the data area holds more than that.
    const uint8_t *const refillEnd = d->dataPos + d->dataCount - kRefillMargin;
    uint8_t *out = d->out;
    uint8_t *const fastEnd = d->fastEnd;
    uint8_t *const tailEnd = d->tailEnd;
    // Long strings go in whole chunks, which may run 7 bytes past them,
    // and must end before the row does.
    uint8_t *const directEnd = d->directEnd;
    const uint32_t codeSize = d->codeSize;
    // The last code of this width: its entry widens the codes, so it is
    // defined the long way. A full table (nextCode 4096) defines nothing;
    // its definitions go to the spare entry.
    const uint32_t codeMask = (1u << codeSize) - 1;
    uint8_t *const table = reinterpret_cast<uint8_t *>(entries);
    constexpr uint32_t kEntryBytes = sizeof(DecoderEntry);
    // A table fills only through the widening entry, which is defined
    // outside: in here it is full from the start or not at all.
    uint32_t nextAt = kTableFull ? wingif::kMaxCodes * kEntryBytes : d->nextCode * kEntryBytes;
    const uint32_t lastAt = codeMask * kEntryBytes;
    constexpr uint32_t advanceAt = kTableFull ? 0 : kEntryBytes;
    uint32_t prevAt = d->prev * kEntryBytes;
    uint32_t code = d->code;
    LoopEvent event = haveCode ? kEventCode : kEventRead;

// The steps are macros that jump to stop, not inline functions: written
// as always-inline member functions of a loop struct, or as lambdas over
// these locals, both returning whether the loop goes on, the compiler
// allocates the loop's registers differently (a spill, 4-7 % more
// instructions) and decodes photographs 3-6 % slower (codec_bench,
// harvesters, hibiscus, hat; pinned, interleaved).

// Places the string of code, whose entry's second word is meta, or runs
// fail when it does not go in here.
#define WINGIF_PLACE(entry, meta, fail)                                                 \
    do {                                                                                \
        const uint32_t lengthMinusOne = static_cast<uint32_t>((meta) & kMetaLengthMask); \
        if (lengthMinusOne < kChunkBytes) {                                             \
            if (out < fastEnd) {                                                        \
                Store64(out, (entry)->chunk);                                           \
            } else if (out + lengthMinusOne + 1 < tailEnd) {                            \
                MergeTail(out, (entry)->chunk, lengthMinusOne);                         \
            } else {                                                                    \
                fail;                                                                   \
            }                                                                           \
        } else if (out + lengthMinusOne + 1 < directEnd) {                              \
            ExpandChunks(entries, code, out);                                           \
        } else {                                                                        \
            fail;                                                                       \
        }                                                                               \
        out += lengthMinusOne + 1;                                                      \
    } while (0)

// One code: taken, or the loop stops with it in code (kEventCode: not
// taken at all; kEventPlace: its entry is defined, its string is not
// placed). The clear and end codes' length tells them from a string that
// does not fit. Entries go by byte offset: at, nextAt, prevAt.
#define WINGIF_SHORT_STRING()                                                           \
    do {                                                                                \
        const uint32_t at = code * static_cast<uint32_t>(sizeof(DecoderEntry));         \
        const DecoderEntry *entry = reinterpret_cast<const DecoderEntry *>(table + at); \
        if (at < nextAt) {                                                              \
            const LengthWord meta = LoadLengthWord(*entry);                             \
            /* The new entry: the last string and this one's first pixel. */            \
            const LengthWord pixel = FirstPixelOf(*entry, meta);                        \
            WINGIF_PLACE(entry, meta, {                                                 \
                if ((meta & kMetaLengthMask) == kMetaLengthMask) WINGIF_STOP();         \
                DefineEntryAt(table, nextAt, prevAt, pixel);                            \
                event = kEventPlace;                                                    \
                nextAt += advanceAt;                                                    \
                prevAt = at;                                                            \
                WINGIF_STOP();                                                          \
            });                                                                         \
            DefineEntryAt(table, nextAt, prevAt, pixel);                                \
        } else if (at == nextAt) {                                                      \
            /* The entry being defined: the last string and its own first */            \
            /* pixel. A full table never gets here (codes stay below 4096). */          \
            DefineEntryAt(table, nextAt, prevAt,                                        \
                          reinterpret_cast<const DecoderEntry *>(table + prevAt)->firstPixel); \
            const LengthWord meta = LoadLengthWord(*entry);                             \
            WINGIF_PLACE(entry, meta, {                                                 \
                event = kEventPlace;                                                    \
                nextAt += advanceAt;                                                    \
                prevAt = at;                                                            \
                WINGIF_STOP();                                                          \
            });                                                                         \
        } else {                                                                        \
            WINGIF_STOP();                                                              \
        }                                                                               \
        nextAt += advanceAt;                                                            \
        prevAt = at;                                                                    \
        if (!kTableFull && nextAt == lastAt) {                                          \
            event = kEventRead;                                                         \
            WINGIF_STOP();                                                              \
        }                                                                               \
    } while (0)
// bitCount comes down once a refill, after its codes, not at every code;
// a stop takes off the codes of the refill read so far (step of them).
#define WINGIF_STOP()                                                                   \
    do {                                                                                \
        bitCount -= step * codeSize;                                                    \
        goto stop;                                                                      \
    } while (0)
// The step-th code of a refill.
#define WINGIF_STEP(n)                                                                  \
    do {                                                                                \
        constexpr uint32_t step = (n);                                                  \
        code = static_cast<uint32_t>(bits) & codeMask;                                  \
        bits >>= codeSize;                                                              \
        WINGIF_SHORT_STRING();                                                          \
    } while (0)

    if (!kTableFull && nextAt == lastAt) goto stop;
    if (haveCode) {
        constexpr uint32_t step = 0;   // its bits are already off bitCount
        WINGIF_SHORT_STRING();
    }
    event = kEventCode;
    while (dataPos < refillEnd) {
        // Bytes beyond the ones counted land above bitCount; they are the
        // next bytes' own bits, so the next refill ORs in the same values.
        bits |= LoadBitWord(dataPos) << bitCount;
        dataPos += (kBitWordBits - 1 - bitCount) >> 3;
        bitCount |= kBitWordBits - 8;
        WINGIF_STEP(1);
        WINGIF_STEP(2);
#if WINGIF_LZW_WORD_BITS == 64
        static_assert(kCodesPerRefill == 4, "one copy of the step per code");
        WINGIF_STEP(3);
        WINGIF_STEP(4);
#else
        static_assert(kCodesPerRefill == 2, "one copy of the step per code");
#endif
        bitCount -= kCodesPerRefill * codeSize;
    }
    // Near the end of the data, ReadCode's byte-by-byte refill takes over.
    event = kEventRead;
#undef WINGIF_PLACE
#undef WINGIF_SHORT_STRING
#undef WINGIF_STOP
#undef WINGIF_STEP

stop:
    d->bits = bits;
    d->bitCount = bitCount;
    d->dataCount = static_cast<int32_t>(refillEnd - dataPos) + kRefillMargin;
    d->dataPos = dataPos;
    d->out = out;
    d->nextCode = nextAt / kEntryBytes;
    d->prev = prevAt / kEntryBytes;
    d->firstPixel = reinterpret_cast<const DecoderEntry *>(table + prevAt)->firstPixel;
    d->code = code;
    return event;
}

LoopEvent RunShortStrings(LzwDecoder *d, bool haveCode) {
    return d->nextCode < static_cast<uint32_t>(wingif::kMaxCodes) ? RunShortStringsOf<false>(d, haveCode)
                                                                   : RunShortStringsOf<true>(d, haveCode);
}

// A code of a table of the fast kind that the short-string loop left: a
// literal or an entry of the current table whose string is long or meets
// the row's end, or the entry about to be defined.
int TakeCode(LzwDecoder *d, uint32_t code) {
    using namespace lzw;
    DecoderEntry *entries = d->tables->entries;
    const uint32_t pixel = code != d->nextCode ? entries[code].firstPixel : d->firstPixel;
    if ((d->nextCode >> d->codeSize) == 0) {
        DefineEntry(entries, d->nextCode, d->prev, pixel);
        ++d->nextCode;
        if ((d->nextCode >> d->codeSize) != 0 && d->codeSize < wingif::kMaxCodeSize) ++d->codeSize;
    }
    d->prev = code;
    d->firstPixel = entries[code].firstPixel;
    return PlaceString(d, code, entries[code].lengthMinusOne + 1u);
}

// The next code outside the short-string loop.
uint32_t ReadCode(LzwDecoder *d) {
    if (d->dataCount > kRefillMargin || d->bitCount >= d->codeSize) {
        if (d->bitCount < d->codeSize) {
            d->bits |= lzw::LoadBitWord(d->dataPos) << d->bitCount;
            uint32_t taken = (lzw::kBitWordBits - 1 - d->bitCount) >> 3;
            d->dataPos += taken;
            d->dataCount -= static_cast<int32_t>(taken);
            d->bitCount += taken * 8;
        }
        uint32_t code = static_cast<uint32_t>(d->bits) & ((1u << d->codeSize) - 1);
        d->bits >>= d->codeSize;
        d->bitCount -= d->codeSize;
        return code;
    }
    return ReadCodeSlowly(d, d->codeSize, static_cast<uint16_t>(d->clearCode + 1));
}

int DecodeCodes(LzwDecoder *d) {
    using namespace lzw;
    CodingContext *c = d->context;
    DecoderTables *t = d->tables;
    DecoderEntry *entries = t->entries;
    const uint32_t minCodeSize = static_cast<uint32_t>(c->fileCodeSize);
    const uint32_t clearCode = 1u << minCodeSize;
    const uint32_t endCode = clearCode + 1;
    const uint32_t firstEntry = clearCode + 2u;
    // Literals: one-pixel strings whose pixel is the code's low 8 bits.
    for (uint32_t code = 0; code < clearCode; ++code) {
        uint64_t pixel = code & 0xFF;
        StoreEntry(&entries[code], pixel, pixel << kMetaFirstPixelShift);
    }
    // The clear and end codes have no string; their length stops the
    // short-string loop.
    for (uint32_t code = clearCode; code < firstEntry; ++code) StoreEntry(&entries[code], 0, kMetaLengthMask);
    const bool alwaysCareful = minCodeSize < kCarefulMinCodeSize;

    d->clearCode = clearCode;
    d->codeSize = minCodeSize + 1;
    d->nextCode = firstEntry;
    d->prev = 0;
    d->firstPixel = 0;
    // Entries from here on were never defined by any table (until the
    // walk's first use zeroes them all: zeroedAbove).
    uint32_t definedEnd = firstEntry;
    bool zeroedAbove = false;
    // A stream without a leading clear code starts as if it had one.
    bool afterClear = true;
    bool careful = alwaysCareful;

    const uint32_t quirksOff = c->quirksOff;
    uint32_t code = ReadCode(d);
    if ((quirksOff & kQuirkNoLeadingClear) && code != clearCode && code != endCode && code != wingif::kNoCode)
        return wingif::kStatusCodec;
    for (;;) {
        if (!careful && !afterClear) {
            d->code = code;
            LoopEvent event = RunShortStrings(d, true);
            for (;;) {
                int result;
                if (event == kEventPlace) {
                    result = PlaceString(d, d->code, entries[d->code].lengthMinusOne + 1u);
                } else {
                    code = event == kEventRead ? ReadCode(d) : d->code;
                    if (code > d->nextCode || (code - clearCode) < 2) break;
                    result = TakeCode(d, code);
                }
                if (result != wingif::kStatusOk) return result;
                event = RunShortStrings(d, false);
            }
        }

        if (code == endCode) return wingif::kStatusOk;
        // The data ran out at a cut before the image was complete.
        if (code == wingif::kNoCode) return wingif::kStatusEof;
        if (code == clearCode) {
            if (d->nextCode > definedEnd) definedEnd = d->nextCode;
            afterClear = true;
            d->codeSize = minCodeSize + 1;
            d->nextCode = firstEntry;
            careful = alwaysCareful;
            code = ReadCode(d);
            continue;
        }
        if (afterClear) {
            // Taken as a pixel without a range check; one that names an
            // entry of an earlier table sends this table the careful way.
            if ((quirksOff & kQuirkAnyCodeAfterClear) && code >= firstEntry) return wingif::kStatusCodec;
            afterClear = false;
            d->prev = code;
            d->firstPixel = code & 0xFF;
            if (code >= firstEntry) careful = true;
            int result = EmitPixel(d, static_cast<uint8_t>(d->firstPixel));
            if (result != wingif::kStatusOk) return result;
            code = ReadCode(d);
            continue;
        }
        // A code above the next one, or any code of a careful table: the
        // walk through the prefix and suffix tables.
        careful = true;
        uint32_t nextCode = d->nextCode;
        if ((quirksOff & kQuirkCodeAboveNext) && code > nextCode) return wingif::kStatusCodec;
        if (!zeroedAbove) {
            if (nextCode > definedEnd) definedEnd = nextCode;
            ZeroUndefinedEntries(t, clearCode, definedEnd);
            zeroedAbove = true;
        }
        int top;
        if (code >= nextCode) {
            t->stack[0] = static_cast<uint8_t>(d->firstPixel);
            top = Unwind(t, 1, d->prev, static_cast<uint16_t>(clearCode));
        } else {
            top = Unwind(t, 0, code, static_cast<uint16_t>(clearCode));
        }
        if (top < 0) return wingif::kStatusCodec;
        d->firstPixel = t->stack[top];
        for (int i = 0; i <= top; ++i) t->scratch[i] = t->stack[top - i];
        int result = EmitPixels(d, t->scratch, static_cast<uint32_t>(top) + 1);
        if (result != wingif::kStatusOk) return result;
        if ((nextCode >> d->codeSize) == 0) {
            entries[nextCode].prefix = static_cast<uint16_t>(d->prev);
            entries[nextCode].suffix = static_cast<uint8_t>(d->firstPixel);
            ++nextCode;
            if ((nextCode >> d->codeSize) != 0 && d->codeSize < wingif::kMaxCodeSize) ++d->codeSize;
            d->nextCode = nextCode;
        }
        d->prev = code;
        code = ReadCode(d);
    }
}

// Decodes the image of a context whose coding block is in place, with the
// decoder's tables and, for 1- and 4-bit rows, a gathering row of width
// bytes and 8 more: the first fill (kStatusEof when it is cut before a
// whole sub-block), the minimum code size, then the codes; an image of no
// pixel is complete before its first code. The thread's record, when given,
// gets its bits emptied.
int DecodePlaced(CodingContext *c, DecoderTables *tables, uint8_t *gatherRow, ThreadState *record) {
    LzwDecoder d = {};
    d.context = c;
    d.tables = tables;
    c->endOfData = 0;
    c->dataCut = 0;
    wingif::lzw::StartReadAhead(c, &d.ahead);
    // A cut first fill still decodes the sub-blocks it read.
    if (wingif::lzw::FillAhead(c, &d.ahead) != wingif::kStatusOk && c->dataCount == 0) return wingif::kStatusEof;
    c->pixelsLeft = c->width;
    c->rowBytesLeft = c->rowBytes;
    c->rowPos = c->rowArea;
    c->dataPos = c->dataArea;
    if (c->fileCodeSize < 0 || c->fileCodeSize > kMaxFileCodeSize) return wingif::kStatusCodec;
    if (wingif::ImageHasNoPixel(c)) return wingif::kStatusOk;
    if (record) ClearCodingBits(record);
    d.pixelDepth = c->pixelDepth;
    d.line = d.pixelDepth == 8 ? c->rowArea : gatherRow;
    d.dataPos = c->dataPos;
    d.dataCount = c->dataCount;
    BeginRow(&d);
    int status = DecodeCodes(&d);
    // A callback that ends the image early ends it as a success.
    return status == wingif::kStatusNoMoreRows ? wingif::kStatusOk : status;
}

// The workspace of DecodeImageFromMemory: the tables, then the coding
// block of an 8-bit row of the image's width and a full data area.
constexpr size_t kWorkspaceTablesBytes =
    (sizeof(DecoderTables) + wingif::kDecodeWorkspaceAlignment - 1) & ~(wingif::kDecodeWorkspaceAlignment - 1);
static_assert(wingif::kDecodeWorkspaceAlignment >= alignof(DecoderTables), "the tables start the workspace");

uint64_t CodingBlockBytesOf(uint16_t width) {
    return static_cast<uint64_t>(width) + wingif::kRowSpare + wingif::kMaxDataArea + wingif::kDataSpare;
}

// The summed lengths of the sub-blocks in data, the last one counting only
// the bytes present: what indexing a file finds for the same bytes.
uint32_t SubBlockPayload(const uint8_t *data, size_t size) {
    container::ByteWindow window(data, size);
    uint64_t end = 0, sum = 0;
    container::SkipSubBlocks(&window, 0, true, &end, &sum);
    return sum < UINT32_MAX ? static_cast<uint32_t>(sum) : UINT32_MAX;
}

}  // namespace

int RunDecoder(CodingContext *context) {
    ThreadState *state = GetThreadState();
    if (!state) return wingif::kStatusNoMemory;
    uint64_t gatherBytes = context->width > 0 ? static_cast<uint64_t>(context->width) : 0;
    // Not zeroed: every byte of it is written before it is read.
    uint64_t blockBytes = sizeof(DecoderTables) + gatherBytes + wingif::lzw::kChunkBytes;
    if (blockBytes > static_cast<uint64_t>(static_cast<SIZE_T>(-1))) return wingif::kStatusNoMemory;
    GlobalBlock block(GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(blockBytes)));
    if (!block) return wingif::kStatusNoMemory;
    GlobalLockGuard<DecoderTables> tables(block.get());
    if (!tables) return wingif::kStatusNoMemory;
    int status = AllocateCodingBuffers(context);
    if (status != wingif::kStatusOk) return status;
    return DecodePlaced(context, tables.get(), reinterpret_cast<uint8_t *>(tables.get() + 1), state);
}

namespace {

// DecodeGifImage's workspace: the tables, the gathering row of 1- and
// 4-bit images (width bytes and a chunk of slack), then the coding block.
uint64_t GatherRowBytes(const CodingContext *context) {
    const uint64_t width = context->width > 0 ? static_cast<uint64_t>(context->width) : 0;
    const uint64_t bytes = width + wingif::lzw::kChunkBytes;
    return (bytes + kDecodeWorkspaceAlignment - 1) & ~static_cast<uint64_t>(kDecodeWorkspaceAlignment - 1);
}

}  // namespace

uint64_t DecodeWorkspaceBytesFor(CodingContext *context) {
    const uint64_t coding = SizeCodingBuffers(context);
    if (coding == 0) return 0;
    const uint64_t bytes = kWorkspaceTablesBytes + GatherRowBytes(context) + coding;
    return bytes > 0x7FFFFFFFu ? 0 : bytes;
}

void PlaceDecodeWorkspace(CodingContext *context, void *workspace) {
    uint8_t *const codingBlock = static_cast<uint8_t *>(workspace) + kWorkspaceTablesBytes + GatherRowBytes(context);
    const uint64_t codingBytes = SizeCodingBuffers(context);
    memset(codingBlock, 0, static_cast<size_t>(codingBytes));
    PlaceCodingBuffers(context, codingBlock);
    RegisterRowArea(context);
}

int RunDecoderIn(CodingContext *context, void *workspace) {
    ThreadState *state = GetThreadState();
    if (!state) return wingif::kStatusNoMemory;
    uint8_t *const base = static_cast<uint8_t *>(workspace);
    return DecodePlaced(context, reinterpret_cast<DecoderTables *>(base), base + kWorkspaceTablesBytes, state);
}

size_t DecodeWorkspaceBytes(uint16_t width) {
    return kWorkspaceTablesBytes + static_cast<size_t>(CodingBlockBytesOf(width));
}

int DecodeImageFromMemory(const uint8_t *data, size_t size, int minCodeSize, uint16_t width, uint16_t height,
                          bool interlaced, LineCallback rowSink, void *sinkContext, void *workspace,
                          size_t workspaceBytes, int (*poll)(void *sinkContext)) {
    if (!rowSink) return kStatusNoMoreRows;
    if (!workspace || workspaceBytes < DecodeWorkspaceBytes(width) ||
        reinterpret_cast<uintptr_t>(workspace) % kDecodeWorkspaceAlignment != 0)
        return kStatusNoMemory;
    static const uint8_t kNoData = 0;
    CodingContext context;
    memset(&context, 0, sizeof context);
    context.callback = rowSink;
    context.callbackContext = sinkContext;
    context.progressPos = 1;
    context.width = width;
    context.height = height;
    context.planes = 1;
    context.pixelDepth = 8;
    context.rowBytes = width;
    context.interlaced = interlaced ? 1 : 0;
    context.fileCodeSize = minCodeSize;
    context.requestedSize = SubBlockPayload(data, data ? size : 0);
    context.memoryData = data ? data : &kNoData;
    context.memoryLeft = data ? size : 0;
    context.memoryPoll = poll;

    uint8_t *const base = static_cast<uint8_t *>(workspace);
    uint8_t *const codingBlock = base + kWorkspaceTablesBytes;
    const uint64_t codingBytes = SizeCodingBuffers(&context);
    memset(codingBlock, 0, static_cast<size_t>(codingBytes));
    PlaceCodingBuffers(&context, codingBlock);
    return DecodePlaced(&context, reinterpret_cast<DecoderTables *>(base), nullptr, nullptr);
}

}  // namespace wingif
