// The library's LZW encoder: greedy LZW as the GIF format has it (each
// code the longest string the table holds, a clear code whenever the table
// fills at 12 bits, the end code at the width a decoder reads it), with
// rows asked from the caller's LineCallback in the image's row order and
// the progress bar stepped once per row. How it is laid out for speed:
//
//  - a row is read in place (8-bit) or unpacked to one byte per pixel once
//    (1- and 4-bit), and scanned in a tight loop of its own;
//  - strings live in a small hash table that stays in the nearest caches:
//    8192 buckets (4096 for small images) of two 32-bit entries (the pair
//    of prefix code and pixel, and the code), a bucket chosen by the
//    prefix and the pixel, a full bucket overflowing into the next ones,
//    so that a bucket that is not full answers a lookup by itself. It is
//    emptied at every clear;
//  - each row is coded by one of two loops over that table, chosen by the
//    row before it:
//    . where strings are long (flat art) a loop that branches on every
//      lookup wins, the branch being well predicted. It also keeps the
//      strings of one pixel repeated on a chain of their own and by
//      length, so that a run the table holds is crossed in one step;
//    . where strings are short (photographs) nearly every other pixel ends
//      a string and that branch is a coin toss, so a second loop does the
//      same work for every pixel without branching on it: it writes the
//      code, the new entry and the next prefix with selects, and follows
//      a full bucket itself. A change of code width, a clear and the end
//      of the data area go through the pixel-by-pixel path. The run chains
//      of the codes it defines are built when the first loop takes over,
//      from the key of every code;
//  - codes gather in a 64-bit bit buffer whose whole bytes go to the data
//    area with one unaligned store while the area has room; within a few
//    bytes of its end bytes go one at a time, so the area goes out at the
//    very code that fills it;
//  - a data area goes to the file in one write (FlushDataAreaAtOnce): its
//    sub-blocks, length bytes and data, are laid out in place first.
//
// The table is in lzw_encoder_table.h, the bit buffer and the data area
// writes in lzw_code_writer.{h,cpp}; this file holds the coding loops.
#include "codec/lzw_encoder.h"

#include "codec/coding_context.h"
#include "codec/row_order.h"
#include "codec/lzw_code_writer.h"
#include "codec/lzw_encoder_table.h"
#include "codec/lzw_tables.h"
#include "common/file_io.h"
#include "common/global_memory.h"

#include <string.h>

namespace wingif {

namespace {

using namespace lzw;

constexpr uint16_t kFirstMinCodeSize = 2;

// Rows whose strings were shorter than this on average, in the row before,
// go through the loop without the lookup branch (measured: the two loops
// cost the same at about three pixels a string).
constexpr uint32_t kShortString = 3;

// Where the coding stands; each row loop keeps a copy in registers.
struct CoderState {
    BitWriter out;
    uint32_t prefix;
    uint32_t nextCode;
    uint32_t codeSize;
    uint32_t maxCode;
    // The value of nextCode at which the next code written changes the
    // width or clears the table; the branch-free loop stops short of it.
    uint32_t threshold;
    // Codes written since the row began: nextCode's growth since then plus
    // this, which a clear makes up for; no loop counts them one by one.
    uint32_t codesBias;
    // Codes from here to nextCode were defined by the branch-free loop and
    // are on no run chain yet.
    uint32_t unlinkedFrom;
};

// One encode: the block holds the string table and the unpacked row.
struct LzwEncoder {
    CodingContext *context;
    StringTable *table;
    bool branchFree;        // the loop of the current row
    uint8_t *unpacked;      // one byte per pixel for 1- and 4-bit rows
    uint32_t minCodeSize;
    uint32_t clearCode;
    uint32_t firstEntry;
    CoderState state;
};

uint32_t MinCodeSizeOf(const CodingContext *c) {
    if (c->pixelDepth == 8 && c->minCodeSize >= kFirstMinCodeSize && c->minCodeSize < 8)
        return static_cast<uint32_t>(c->minCodeSize);
    uint32_t size = static_cast<uint32_t>(c->pixelDepth) * c->planes;
    return size < kFirstMinCodeSize ? kFirstMinCodeSize : size;
}

WINGIF_INLINE uint32_t ThresholdOf(uint32_t codeSize, uint32_t maxCode) {
    // Below 12 bits the width grows at the code after entry maxCode is
    // defined; at 12 bits the table is full when nextCode reaches 4095.
    return codeSize >= static_cast<uint32_t>(wingif::kMaxCodeSize) ? maxCode : maxCode + 1;
}

// Appends one code through the encoder's own writer.
WINGIF_INLINE bool PutCode(LzwEncoder *e, BitWriter &w, uint32_t code, uint32_t size) {
    return AppendCode(e->context, &e->state.out, w, code, size);
}

// What a row loop keeps in registers for the whole row: loaded once, as
// the table's stores could otherwise alias the encoder's fields.
struct RowConstants {
    StringTable *table;
    uint32_t minCodeSize;
    uint32_t runShift;
};

WINGIF_INLINE RowConstants RowConstantsOf(const LzwEncoder *e) {
    return RowConstants{e->table, e->minCodeSize, e->table->runShift};
}

// A lookup that missed: the key, its bucket and the bucket's two slots.
struct Lookup {
    uint32_t key;
    uint32_t bucket;
    uint32_t first;
    uint32_t second;
};

// Defines the string that missed as code nextCode, in the hash table (in
// the first empty slot of its bucket, without a branch on which, or
// after a full one) and on the run chains for the branching loop.
// The branch-free loop's codes get their run links later, from their
// keys; the branching loop links its own at once (a run one longer goes
// on the chain of its prefix, a literal being a run of one).
template <bool kFollowRuns>
WINGIF_INLINE void DefineString(const RowConstants k, CoderState &s, const Lookup &l, uint32_t pixel, bool run) {
    StringTable *const t = k.table;
    const uint32_t code = s.nextCode;
    const uint32_t prefix = s.prefix;
    if (!kFollowRuns) t->keyOf[code] = l.key;
    const uint32_t slot =
        l.second == kEmptySlot ? 2 * l.bucket + (l.first != kEmptySlot) : EmptySlotAfter(t, l.bucket);
    t->slots[slot] = l.key << kEntryCodeBits | code;
    if (kFollowRuns) {
        t->runs[code] = RunLink{static_cast<uint16_t>(run ? pixel + 1 : 0), 0};
        if (run) {
            t->runs[prefix].next = static_cast<uint16_t>(code);
            AddRun(t, code, pixel, t->runLength[prefix] + 1u, k.runShift);
        }
    }
    s.nextCode = code + 1;
}

// One pixel at a time, every case included but a run the
// table holds, which the branching loop crosses itself: extends the
// current string when the table has the longer one, else writes the
// prefix, widens the codes or clears the table, and defines the new
// string, in the hash table (and on the run chains for the branching
// loop). False when a write failed.
template <bool kFollowRuns>
WINGIF_INLINE bool CodePixel(LzwEncoder *e, const RowConstants k, CoderState &s, uint32_t pixel) {
    StringTable *const t = k.table;
    const uint32_t prefix = s.prefix;
    const uint32_t key = (prefix << k.minCodeSize) | pixel;
    // The branching loop has followed any run the table holds; here a run
    // of pixel is the longest one, and the string it ends is one longer.
    const bool run = kFollowRuns && t->runs[prefix].pixel == pixel + 1;
    const uint32_t bucket = BucketOf(t, prefix, pixel);
    const uint32_t wanted = key << kEntryCodeBits;
    const uint32_t first = t->slots[2 * static_cast<size_t>(bucket)];
    const uint32_t second = t->slots[2 * static_cast<size_t>(bucket) + 1];
    // An entry of this key differs from it in the code bits alone: the
    // smaller difference is the code when either slot holds the key.
    const uint32_t firstDiff = first ^ wanted, secondDiff = second ^ wanted;
    const uint32_t inBucket = firstDiff < secondDiff ? firstDiff : secondDiff;
    if (inBucket <= kEntryCodeMask) {
        s.prefix = inBucket;
        return true;
    }
    if (WINGIF_RARE(second != kEmptySlot)) {
        const uint32_t code = FindAfterFullBucket(t, bucket, key);
        if (code != kNotFound) {
            s.prefix = code;
            return true;
        }
    }
    if (!PutCode(e, s.out, prefix, s.codeSize)) return false;
    if (WINGIF_USUAL(s.nextCode < s.threshold)) {
        // The usual case, in one test: the width stays, the table is not
        // full, the new string is defined.
        DefineString<kFollowRuns>(k, s, Lookup{key, bucket, first, second}, pixel, run);
        s.prefix = pixel;
        return true;
    }
    if (s.nextCode > s.maxCode) {
        ++s.codeSize;
        s.maxCode = (1u << s.codeSize) - 1;
        s.threshold = ThresholdOf(s.codeSize, s.maxCode);
    }
    if (WINGIF_RARE(s.codeSize >= static_cast<uint32_t>(wingif::kMaxCodeSize) && s.nextCode == s.maxCode)) {
        // Table full: entry 4095 is never assigned.
        if (!PutCode(e, s.out, e->clearCode, s.codeSize)) return false;
        s.codesBias += 1 + (s.nextCode - e->firstEntry);
        s.codeSize = e->minCodeSize + 1;
        s.maxCode = (1u << s.codeSize) - 1;
        s.threshold = ThresholdOf(s.codeSize, s.maxCode);
        s.nextCode = e->firstEntry;
        // The codes of the new table are on no run chain yet.
        s.unlinkedFrom = e->firstEntry;
        EmptyTable(t);
        ResetLiteralRuns(t, e->clearCode);
    } else if (s.nextCode <= s.maxCode) {
        DefineString<kFollowRuns>(k, s, Lookup{key, bucket, first, second}, pixel, run);
    }
    s.prefix = pixel;
    return true;
}

// Puts the codes the branch-free loop defined on the run chains, as
// CodePixel would have: in the order they were defined, so that a string's
// prefix is linked before the string.
void LinkRuns(LzwEncoder *e) {
    CoderState &s = e->state;
    RunLink *runs = e->table->runs;
    const uint32_t pixelMask = (1u << e->minCodeSize) - 1;
    for (uint32_t code = s.unlinkedFrom; code < s.nextCode; ++code) {
        const uint32_t key = e->table->keyOf[code];
        const uint32_t prefix = key >> e->minCodeSize, pixel = key & pixelMask;
        const bool run = runs[prefix].pixel == pixel + 1;
        runs[code] = RunLink{static_cast<uint16_t>(run ? pixel + 1 : 0), 0};
        if (run) {
            runs[prefix].next = static_cast<uint16_t>(code);
            AddRun(e->table, code, pixel, e->table->runLength[prefix] + 1u, e->table->runShift);
        }
    }
    s.unlinkedFrom = s.nextCode;
}

// Bits of a run length in a runCodes index.
constexpr uint32_t RunShiftOf(uint32_t minCodeSize) {
    return kRunCodeBits - minCodeSize < kMaxRunShift ? kRunCodeBits - minCodeSize : kMaxRunShift;
}

// How many of the pixels from at on, at most most of them, equal pixel:
// 8 bytes at a time, the last 8 cut to most without a branch per pixel;
// pixel by pixel only within 8 bytes of the row's end.
WINGIF_INLINE uint32_t CountRepeats(const uint8_t *at, const uint8_t *end, uint32_t pixel, uint32_t most) {
    const uint64_t pattern = pixel * 0x0101010101010101ull;
    uint32_t n = 0;
    while (end - at >= 8) {
        const uint64_t diff = wingif::lzw::Load64(at) ^ pattern;
        if (diff != 0 || n + 8 >= most) {
            n += diff != 0 ? static_cast<uint32_t>(__builtin_ctzll(diff)) / 8 : 8;
            return n < most ? n : most;
        }
        at += 8;
        n += 8;
    }
    while (n < most && at != end && *at == pixel) ++at, ++n;
    return n;
}

// The loop for long strings: one branch per lookup, well predicted there.
// A run the table holds is crossed in one step: the longest run string of
// the pixel that the row's repeats reach.
template <uint32_t kMinCodeSize>
WINGIF_HOT_LOOP bool CodeRowBranching(LzwEncoder *e, const uint8_t *at, const uint8_t *end) {
    CoderState s = e->state;
    constexpr uint32_t runShift = RunShiftOf(kMinCodeSize);
    const RowConstants k{e->table, kMinCodeSize, runShift};
    const StringTable *const t = k.table;
    bool ok = true;
    while (at != end && ok) {
        const uint32_t pixel = *at++;
        const RunLink link = t->runs[s.prefix];
        if (link.pixel == pixel + 1 && link.next != 0) {
            const uint32_t length = t->runLength[s.prefix];
            const uint32_t longest = t->runLongest[pixel];
            if (length < longest) {
                const uint32_t more = CountRepeats(at, end, pixel, longest - length - 1);
                at += more;
                s.prefix = t->runCodes[(pixel << runShift) | (length + 1 + more)];
            } else {
                s.prefix = link.next;
            }
            continue;
        }
        ok = CodePixel<true>(e, k, s, pixel);
    }
    e->state = s;
    return ok;
}

// CodePixel for the branch-free loop, on the encoder's own state.
WINGIF_NOINLINE bool CodePixelApart(LzwEncoder *e, uint32_t pixel) {
    CoderState s = e->state;
    const bool ok = CodePixel<false>(e, RowConstantsOf(e), s, pixel);
    e->state = s;
    return ok;
}

// Where a stretch of the branch-free loop ended.
struct Stretch {
    const uint8_t *at;
    uint32_t prefix;
    uint32_t nextCode;
    uint16_t *written;   // past the last code in pending
};

// The branch-free loop proper, a function of its own without a call so
// that its values stay in registers. A pixel ends at most one string, so
// the caller's stretch of pixels bounds the strings that end.
template <uint32_t kMinCodeSize>
WINGIF_HOT_LOOP Stretch CodeStretch(StringTable *t, const uint8_t *at, const uint8_t *end, uint32_t prefix,
                                    uint32_t nextCode) {
    // A pixel is below the clear code, a code in the table above it: the
    // next prefix alone tells whether the string ended.
    constexpr uint32_t kClearCode = 1u << kMinCodeSize;
    // The codes gather in pending and are packed after the stretch, all of
    // one width: the loop keeps no bit writer.
    uint32_t ends = 0;
    // Counts up to zero from the stretch's start, so one register walks
    // the pixels and ends the loop.
    intptr_t i = at - end;
    do {
        const uint32_t pixel = end[i];
        const uint32_t bucket = BucketOf(t, prefix, pixel);
        // Two loads of the bucket's slots, addressed from the bucket alone:
        // the shortest way from the prefix to both.
        const uint32_t first = t->slots[2 * static_cast<size_t>(bucket)];
        const uint32_t second = t->slots[2 * static_cast<size_t>(bucket) + 1];
        const uint32_t key = (prefix << kMinCodeSize) | pixel;
        const uint32_t wanted = key << kEntryCodeBits;
        // An entry of this key differs from it in the code bits alone. The
        // next prefix is two selects after the loads (the second slot's
        // made beside the first's), the shortest way back to the next
        // lookup.
        const uint32_t firstDiff = first ^ wanted, secondDiff = second ^ wanted;
        const uint32_t secondOrPixel = secondDiff <= kEntryCodeMask ? secondDiff : pixel;
        uint32_t next = firstDiff <= kEntryCodeMask ? firstDiff : secondOrPixel;
        uint32_t ended = static_cast<uint32_t>(next < kClearCode);   // 1 when the string ends here
        // The slot a new string takes: the first empty one of its bucket;
        // when the string goes on, the sink.
        uint32_t slot = ended ? 2 * bucket + (first != kEmptySlot) : kSinkSlot;
        // One branch for the pair of tests, taken rarely; as two, the test
        // of the second slot alone would be a coin toss. A full bucket may
        // have sent the string on to the next buckets, and a new string
        // goes there.
        uint32_t fullMiss = ended & static_cast<uint32_t>(second != kEmptySlot);
        WINGIF_OPAQUE(fullMiss);
        if (WINGIF_RARE(fullMiss)) {
            const uint32_t code = FindAfterFullBucket(t, bucket, key);
            const bool found = code != kNotFound;
            slot = found ? kSinkSlot : EmptySlotAfter(t, bucket);
            next = found ? code : pixel;
            ended = static_cast<uint32_t>(!found);
        }
        t->pending[ends] = static_cast<uint16_t>(prefix);
        ends += ended;

        t->slots[slot] = wanted | nextCode;
        // The key of code nextCode, for its run link later; rewritten
        // until the code is defined.
        t->keyOf[nextCode] = key;
        nextCode += ended;
        prefix = next;
    } while (++i != 0);
    return Stretch{end, prefix, nextCode, t->pending + ends};
}

// The loop for short strings: every pixel looks its string up in its
// bucket, then writes its prefix code, the new entry and the next prefix
// with selects and masks that are empty when the string goes on: no branch
// depends on whether it does. It runs in stretches of as many strings as
// may end before the code width changes, the table fills or the data area
// comes near its end; those cases go to CodePixel one pixel at a time.
// Runs are not followed here: their strings are in the buckets like any
// other.
template <uint32_t kMinCodeSize>
WINGIF_NOINLINE bool CodeRowBranchFree(LzwEncoder *e, const uint8_t *at, const uint8_t *end) {
    StringTable *const t = e->table;
    CoderState &state = e->state;
    while (at != end) {
        // Each string that ends writes at most 12 bits, two bytes.
        const int32_t byRoom = (state.out.dataCount - kBatchMargin - 2) / 2;
        const int32_t byCodes = static_cast<int32_t>(state.threshold - state.nextCode);
        int32_t budget = byRoom < byCodes ? byRoom : byCodes;
        if (budget > kStretchCodes) budget = kStretchCodes;
        if (budget <= 0) {
            if (!CodePixelApart(e, *at++)) return false;
            continue;
        }
        const uint8_t *const stretchEnd = end - at > budget ? at + budget : end;
        const Stretch done = CodeStretch<kMinCodeSize>(t, at, stretchEnd, state.prefix, state.nextCode);
        PackCodes(state.out, t->pending, done.written, state.codeSize);
        at = done.at;
        state.prefix = done.prefix;
        state.nextCode = done.nextCode;
    }
    return true;
}

bool CodeRow(LzwEncoder *e, bool branchFree, const uint8_t *at, const uint8_t *end) {
    if (branchFree != e->branchFree) {
        if (branchFree) e->state.unlinkedFrom = e->state.nextCode;
        else LinkRuns(e);
        e->branchFree = branchFree;
    }
    if (!branchFree) {
        switch (e->minCodeSize) {
        case 2: return CodeRowBranching<2>(e, at, end);
        case 3: return CodeRowBranching<3>(e, at, end);
        case 4: return CodeRowBranching<4>(e, at, end);
        case 5: return CodeRowBranching<5>(e, at, end);
        case 6: return CodeRowBranching<6>(e, at, end);
        case 7: return CodeRowBranching<7>(e, at, end);
        default: return CodeRowBranching<8>(e, at, end);
        }
    }
    switch (e->minCodeSize) {
    case 2: return CodeRowBranchFree<2>(e, at, end);
    case 3: return CodeRowBranchFree<3>(e, at, end);
    case 4: return CodeRowBranchFree<4>(e, at, end);
    case 5: return CodeRowBranchFree<5>(e, at, end);
    case 6: return CodeRowBranchFree<6>(e, at, end);
    case 7: return CodeRowBranchFree<7>(e, at, end);
    default: return CodeRowBranchFree<8>(e, at, end);
    }
}

// The row area's pixels, one byte each; 8-bit rows are used in place.
const uint8_t *UnpackRow(LzwEncoder *e) {
    CodingContext *c = e->context;
    const uint8_t *row = c->rowArea;
    int width = c->width;
    if (c->pixelDepth == 8) return row;
    uint8_t *out = e->unpacked;
    if (c->pixelDepth == 4) {
        for (int i = 0; i < width / 2; ++i) {
            out[2 * i] = row[i] >> 4;
            out[2 * i + 1] = row[i] & 0x0F;
        }
        if (width & 1) out[width - 1] = row[width / 2] >> 4;
        return out;
    }
    for (int i = 0; i < width; ++i) out[i] = (row[i >> 3] >> (7 - (i & 7))) & 1;
    return out;
}

// An image 0 pixels wide has no pixel to start a code stream with: its
// rows are still asked for one by one, with the progress bar, and once
// they run out (or the callback fails) the encode fails.
int EncodeNoPixels(CodingContext *c) {
    int rowStatus = wingif::kStatusOk;
    while (rowStatus == wingif::kStatusOk) {
        if (c->showProgress) {
            c->progressPos++;
            StepProgress(c, c->progressPos);
        }
        rowStatus = wingif::FetchRow(c);
    }
    return wingif::kStatusCodec;
}

int EncodeCodes(LzwEncoder *e) {
    CodingContext *c = e->context;
    const uint32_t minCodeSize = e->minCodeSize;
    uint8_t codeSizeByte = static_cast<uint8_t>(minCodeSize);
    // A file without this byte would be unreadable.
    if (!WriteCodedBytes(c, &codeSizeByte, 1)) return wingif::kStatusCodec;

    const uint32_t clearCode = e->clearCode;
    const uint32_t endCode = clearCode + 1;
    const uint32_t width = static_cast<uint32_t>(c->width);
    if (width == 0) return EncodeNoPixels(c);

    StringTable *t = e->table;
    EmptyTable(t);
    for (uint32_t p = 0; p < clearCode; ++p) t->runLength[p] = 1;
    ResetLiteralRuns(t, clearCode);
    t->runShift = RunShiftOf(minCodeSize);
    CoderState &s = e->state;
    s.codeSize = minCodeSize + 1;
    s.maxCode = (1u << s.codeSize) - 1;
    s.threshold = ThresholdOf(s.codeSize, s.maxCode);
    s.nextCode = e->firstEntry;
    s.unlinkedFrom = e->firstEntry;
    if (!PutCode(e, s.out, clearCode, s.codeSize)) return wingif::kStatusCodec;

    const uint8_t *pixels = UnpackRow(e);
    s.prefix = pixels[0];
    const uint8_t *at = pixels + 1;
    bool branchFree = false;
    int rowStatus = wingif::kStatusOk;
    for (;;) {
        s.codesBias = 0;
        const uint32_t rowStart = s.nextCode;
        const bool ok = CodeRow(e, branchFree, at, pixels + width);
        if (!ok) return wingif::kStatusCodec;
        const uint32_t codes = s.nextCode - rowStart + s.codesBias;
        branchFree = codes * kShortString > width;
        if (c->showProgress) {
            c->progressPos++;
            StepProgress(c, c->progressPos);
        }
        rowStatus = wingif::FetchRow(c);
        if (rowStatus != wingif::kStatusOk) break;
        pixels = UnpackRow(e);
        at = pixels;
    }
    if (!PutCode(e, s.out, s.prefix, s.codeSize)) return wingif::kStatusCodec;
    // A decoder defines one more entry after the last prefix code; when it
    // is the last of the width, the end code is read one bit wider.
    uint32_t endSize = s.codeSize;
    if (s.nextCode > s.maxCode && endSize < static_cast<uint32_t>(wingif::kMaxCodeSize)) ++endSize;
    if (!PutCode(e, s.out, endCode, endSize)) return wingif::kStatusCodec;
    if (!FlushBits(c, &s.out)) return wingif::kStatusCodec;
    return rowStatus == wingif::kStatusNoMoreRows ? wingif::kStatusNoMoreRows : wingif::kStatusCodec;
}

}  // namespace

namespace {

// The coding block in place (zeroed, as an allocated one is) and the first
// row fetched; StartEncoding's results.
int StartEncodingIn(CodingContext *context, uint8_t *codingBlock) {
    memset(codingBlock, 0, static_cast<size_t>(SizeCodingBuffers(context)));
    PlaceCodingBuffers(context, codingBlock);
    RegisterRowArea(context);
    context->dataPos = context->dataArea;
    context->dataCount = static_cast<int32_t>(context->dataSize);
    return wingif::FetchRow(context);
}

// The string table and the unpacked row of an image of the context's
// width; 0 when too big.
uint64_t TableBytesFor(const CodingContext *context) {
    constexpr uint64_t kAlignment = 8;
    const uint64_t bytes = sizeof(StringTable) + static_cast<uint64_t>(context->width) + wingif::lzw::kChunkBytes;
    return (bytes + kAlignment - 1) & ~(kAlignment - 1);
}

void ResetForEncoding(CodingContext *context) {
    context->row = 0;
    context->pass = 0;
    context->requestedSize = wingif::kMaxDataArea;
}

// Encodes with the table and unpacked row at memory, the coding block at
// codingBlock, or allocated when that is null.
int EncodeIn(CodingContext *context, uint8_t *memory, uint8_t *codingBlock) {
    ResetForEncoding(context);
    int status = codingBlock ? StartEncodingIn(context, codingBlock) : StartEncoding(context);
    if (status == wingif::kStatusOk) {
        LzwEncoder e = {};
        e.context = context;
        e.table = reinterpret_cast<StringTable *>(memory);
        const uint64_t pixels = static_cast<uint64_t>(context->width) * static_cast<uint64_t>(context->height);
        const uint32_t bucketBits = pixels <= kSmallImagePixels ? kSmallBucketBits : kMaxBucketBits;
        e.table->bucketMask = (1u << bucketBits) - 1;
        for (uint32_t p = 0; p < kPixelValues; ++p) e.table->pixelHash[p] = PixelHashOf(p, bucketBits);
        e.unpacked = memory + sizeof(StringTable);
        e.minCodeSize = MinCodeSizeOf(context);
        e.clearCode = 1u << e.minCodeSize;
        e.firstEntry = e.clearCode + 2;
        e.state.out.dataPos = context->dataPos;
        e.state.out.dataCount = context->dataCount;
        status = EncodeCodes(&e);
        context->dataPos = e.state.out.dataPos;
        context->dataCount = e.state.out.dataCount;
        // What is left in the data area is the caller's to write.
        if (status == wingif::kStatusNoMoreRows) status = wingif::kStatusOk;
    }
    return status;
}

// SetImageShape gives one plane of 1, 4 or 8 bits; rows of any other shape
// cannot be unpacked.
bool ShapeEncodable(const CodingContext *context) {
    const int depth = context->pixelDepth;
    return context->planes == 1 && (depth == 1 || depth == 4 || depth == 8);
}

}  // namespace

int StartEncoding(CodingContext *context) {
    ResetForEncoding(context);
    int status = AllocateCodingBuffers(context);
    if (status != wingif::kStatusOk) return status;
    context->dataPos = context->dataArea;
    context->dataCount = static_cast<int32_t>(context->dataSize);
    return wingif::FetchRow(context);
}

int RunEncoder(CodingContext *context) {
    if (!ShapeEncodable(context)) return wingif::kStatusCodec;
    const uint64_t bytes = TableBytesFor(context);
    if (bytes > static_cast<uint64_t>(static_cast<SIZE_T>(-1))) return wingif::kStatusNoMemory;
    // Not zero-filled: every part is written before it is read.
    GlobalBlock block(GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes)));
    if (!block) return wingif::kStatusNoMemory;
    GlobalLockGuard<uint8_t> memory(block.get());
    if (!memory) return wingif::kStatusNoMemory;
    return EncodeIn(context, memory.get(), nullptr);
}

uint64_t EncodeWorkspaceBytesFor(CodingContext *context) {
    ResetForEncoding(context);
    const uint64_t coding = SizeCodingBuffers(context);
    if (coding == 0) return 0;
    const uint64_t bytes = TableBytesFor(context) + coding;
    return bytes > 0x7FFFFFFFu ? 0 : bytes;
}

int RunEncoderIn(CodingContext *context, void *workspace) {
    if (!ShapeEncodable(context)) return wingif::kStatusCodec;
    uint8_t *const memory = static_cast<uint8_t *>(workspace);
    return EncodeIn(context, memory, memory + TableBytesFor(context));
}

}  // namespace wingif
