// The production LZW decoder. It produces exactly the rows, row order,
// results and leniencies of the plain decoder (RunDecoder), only faster:
//
//  - codes come from a 64-bit bit buffer that takes up to seven bytes per
//    refill; near the end of the buffered data it falls back to taking one
//    byte at a time, so that refills of the data area (and what a failed or
//    final refill does to the code being read) happen at the same code;
//  - every string of the current table is kept as a chain of 8-byte chunks
//    with its length and first pixel, so a string is copied forward 8 bytes
//    at a time, straight into the row when it fits;
//  - rows of 1 and 4 bits per pixel are gathered one byte per pixel and
//    packed a byte at a time when the row is complete.
//
// Streams that reach table entries the current table never defined (the
// code after a clear above the literals, a code above the next code) are
// decoded by walking the prefix and suffix tables exactly as the plain
// decoder does, until the next clear code.
#include "codec/coding_context.h"
#include "codec/fast_lzw_tables.h"
#include "common/global_memory.h"
#include "frame/thread_state.h"

#include <string.h>

namespace {

using gif::fast::DecoderTables;
using gif::fast::Load64;
using gif::fast::Store64;

constexpr uint16_t kCarefulMinCodeSize = 2;   // smaller sizes never define entries
constexpr int kMaxFileCodeSize = 11;          // codes would need more than 12 bits
constexpr int kRefillMargin = 8;              // bytes a 64-bit refill may read

// One decode's working state; locals of the loop live in registers.
struct FastDecoder {
    CodingContext *context;
    DecoderTables *tables;
    uint8_t *line;        // where pixels of the current row gather
    uint8_t *out;         // next pixel of the current row
    uint8_t *outEnd;      // end of the current row; == out when pixels are dropped
    uint8_t *directEnd;   // a chunked copy may start only if it ends by here
    int pixelDepth;
    // Bit reader, mirrors of dataPos / dataCount.
    uint64_t bits;
    uint32_t bitCount;
    const uint8_t *dataPos;
    int32_t dataCount;
};

// Packs a gathered row of one byte per pixel into the row area. Pixels are
// masked to the row's depth, so a stray high bit cannot reach a neighbour.
void PackRow(const uint8_t *pixels, int width, int depth, uint8_t *row) {
    if (depth == 4) {
        int pairs = width / 2;
        for (int i = 0; i < pairs; ++i)
            row[i] = static_cast<uint8_t>(((pixels[2 * i] & 0x0F) << 4) | (pixels[2 * i + 1] & 0x0F));
        if (width & 1) row[pairs] = static_cast<uint8_t>((pixels[width - 1] & 0x0F) << 4);
        return;
    }
    // 1 bit: eight pixels to a byte, leftmost in the top bit. The gathered
    // row has slack behind it, so a full 8-byte load is safe; the multiply
    // moves bit 0 of each byte into one byte, leftmost pixel highest.
    int full = width / 8;
    for (int i = 0; i < full; ++i) {
        uint64_t v = Load64(pixels + 8 * i) & 0x0101010101010101ull;
        row[i] = static_cast<uint8_t>((v * 0x8040201008040201ull) >> 56);
    }
    int rest = width & 7;
    if (rest) {
        uint8_t byte = 0;
        for (int j = 0; j < rest; ++j) byte |= static_cast<uint8_t>((pixels[8 * full + j] & 1) << (7 - j));
        row[full] = byte;
    }
}

// Sets the row window for a new row, or drops every further pixel once
// the last row has gone out.
void BeginRow(FastDecoder *d) {
    CodingContext *c = d->context;
    if (c->row >= c->height || c->width <= 0) {
        d->out = d->outEnd = d->directEnd = d->line;
        return;
    }
    d->out = d->line;
    d->outEnd = d->line + c->width;
    // Gathering straight into the row area must not touch the spare bytes
    // behind it, which belong to the callback; the private gathering row
    // has slack of its own.
    d->directEnd = d->outEnd;
    if (d->pixelDepth == 8)
        d->directEnd = c->width > static_cast<int32_t>(gif::fast::kChunkBytes) ? d->outEnd - (gif::fast::kChunkBytes - 1) : d->line;
}

// A complete row: pack, step the progress bar, hand it over.
int FinishRow(FastDecoder *d) {
    CodingContext *c = d->context;
    if (d->pixelDepth != 8) PackRow(d->line, c->width, d->pixelDepth, c->rowArea);
    if (c->showProgress) {
        StepProgress(c, c->progressPos);
        c->progressPos++;
    }
    int result = DeliverRow(c);
    if (result != gif::kStatusOk) return result;
    BeginRow(d);
    return gif::kStatusOk;
}

// Copies n pixels into the rows, finishing rows as they fill.
int EmitPixels(FastDecoder *d, const uint8_t *src, uint32_t n) {
    while (n > 0) {
        if (d->out == d->outEnd) return gif::kStatusOk;   // past the last row: dropped
        uint32_t room = static_cast<uint32_t>(d->outEnd - d->out);
        uint32_t k = n < room ? n : room;
        memcpy(d->out, src, k);
        d->out += k;
        src += k;
        n -= k;
        if (d->out == d->outEnd) {
            int result = FinishRow(d);
            if (result != gif::kStatusOk) return result;
        }
    }
    return gif::kStatusOk;
}

inline int EmitPixel(FastDecoder *d, uint8_t pixel) {
    if (d->out == d->outEnd) return gif::kStatusOk;
    *d->out++ = pixel;
    return d->out == d->outEnd ? FinishRow(d) : gif::kStatusOk;
}

// The end of the buffered data, one byte at a time, with the plain
// decoder's refill rules: the byte that empties the data area refills it
// at once; a refill that finds the terminator already read ends the image
// (dropping the bits of the code being read), one that fails breaks it.
uint32_t ReadCodeSlowly(FastDecoder *d, uint32_t codeSize, uint16_t endCode) {
    CodingContext *c = d->context;
    while (d->bitCount < codeSize) {
        if (d->dataCount == 0) return endCode;
        d->bits |= static_cast<uint64_t>(*d->dataPos++) << d->bitCount;
        d->bitCount += 8;
        d->dataCount--;
        if (d->dataCount == 0) {
            c->dataPos = const_cast<uint8_t *>(d->dataPos);
            c->dataCount = 0;
            int status = FillDataArea(c);
            if (status == gif::kStatusEndOfData) return endCode;
            if (status != gif::kStatusOk) return gif::kNoCode;
            d->dataPos = c->dataPos;
            d->dataCount = c->dataCount;
        }
    }
    uint32_t code = static_cast<uint32_t>(d->bits) & ((1u << codeSize) - 1);
    d->bits >>= codeSize;
    d->bitCount -= codeSize;
    return code;
}

inline uint32_t ReadCodeFast(FastDecoder *d, uint32_t codeSize, uint16_t endCode) {
    if (d->bitCount < codeSize) {
        if (d->dataCount <= kRefillMargin) return ReadCodeSlowly(d, codeSize, endCode);
        // Bytes beyond the ones counted land above bitCount; they are the
        // next bytes' own bits, so the next refill ORs in the same values.
        d->bits |= Load64(d->dataPos) << d->bitCount;
        uint32_t taken = (63 - d->bitCount) >> 3;
        d->dataPos += taken;
        d->dataCount -= static_cast<int32_t>(taken);
        d->bitCount += taken * 8;
    }
    uint32_t code = static_cast<uint32_t>(d->bits) & ((1u << codeSize) - 1);
    d->bits >>= codeSize;
    d->bitCount -= codeSize;
    return code;
}

// Writes the string of a code defined in the current table at dst, whole
// chunks at a time; up to 7 bytes past the string are scribbled on.
inline void ExpandChunks(const DecoderTables *t, uint32_t code, uint8_t *dst) {
    uint32_t offset = t->lengthMinusOne[code] & ~(gif::fast::kChunkBytes - 1u);
    Store64(dst + offset, t->chunk[code]);
    while (offset) {
        code = t->chunkPrefix[code];
        offset -= gif::fast::kChunkBytes;
        Store64(dst + offset, t->chunk[code]);
    }
}

// Defines entry n as the string of p followed by one pixel.
inline void DefineEntry(DecoderTables *t, uint32_t n, uint32_t p, uint8_t pixel) {
    uint32_t l = t->lengthMinusOne[p] + 1u;
    uint32_t within = l & (gif::fast::kChunkBytes - 1u);
    t->lengthMinusOne[n] = static_cast<uint16_t>(l);
    t->firstPixel[n] = t->firstPixel[p];
    if (within) {
        t->chunk[n] = t->chunk[p] | (static_cast<uint64_t>(pixel) << (8 * within));
        t->chunkPrefix[n] = t->chunkPrefix[p];
    } else {
        t->chunk[n] = pixel;
        t->chunkPrefix[n] = static_cast<uint16_t>(p);
    }
    t->prefixes[n] = static_cast<uint16_t>(p);
    t->suffixes[n] = pixel;
}

// The plain decoder's string walk, last pixel first; -1 when the string
// would need more than the stack holds (a looping table).
int Unwind(DecoderTables *t, int position, uint32_t code, uint16_t clearCode) {
    while (code >= clearCode) {
        if (position == gif::kMaxCodes) return -1;
        t->stack[position] = t->suffixes[code];
        code = t->prefixes[code];
        ++position;
    }
    if (position == gif::kMaxCodes) return -1;
    t->stack[position] = static_cast<uint8_t>(code);
    return position;
}

int DecodeCodes(FastDecoder *d, ThreadState *state) {
    CodingContext *c = d->context;
    DecoderTables *t = d->tables;
    const uint32_t minCodeSize = static_cast<uint32_t>(c->fileCodeSize);
    const uint16_t clearCode = static_cast<uint16_t>(1u << minCodeSize);
    const uint16_t endCode = static_cast<uint16_t>(clearCode + 1);
    const uint32_t firstEntry = clearCode + 2u;
    if (state) {
        state->minCodeSize = static_cast<uint16_t>(minCodeSize);
        state->clearCode = clearCode;
        state->endCode = endCode;
        state->bitBuffer = 0;
        state->bitCount = 0;
        state->pixelBitCount = 0;
        state->pixelAccumulator = 0;
    }
    // Literals: one-pixel strings whose pixel is the code's low 8 bits.
    for (uint32_t code = 0; code < clearCode; ++code) {
        t->chunk[code] = code & 0xFF;
        t->firstPixel[code] = static_cast<uint8_t>(code);
        t->lengthMinusOne[code] = 0;
    }
    const bool alwaysCareful = minCodeSize < kCarefulMinCodeSize;

    uint32_t codeSize = minCodeSize + 1;
    uint32_t maxCode = (1u << codeSize) - 1;
    uint32_t nextCode = firstEntry;
    uint32_t prev = 0;
    uint8_t firstPixel = 0;
    // A stream without a leading clear code starts as if it had one.
    bool afterClear = true;
    bool careful = alwaysCareful;

    for (;;) {
        uint32_t code = ReadCodeFast(d, codeSize, endCode);
        if (code == endCode) return gif::kStatusOk;
        if (code == gif::kNoCode) return gif::kStatusCodec;
        if (code == clearCode) {
            afterClear = true;
            codeSize = minCodeSize + 1;
            maxCode = (1u << codeSize) - 1;
            nextCode = firstEntry;
            careful = alwaysCareful;
            continue;
        }
        if (afterClear) {
            // Taken as a pixel without a range check; one that names an
            // entry of an earlier table sends this table the careful way.
            afterClear = false;
            prev = code;
            firstPixel = static_cast<uint8_t>(code);
            if (code >= firstEntry) careful = true;
            int result = EmitPixel(d, firstPixel);
            if (result != gif::kStatusOk) return result;
            continue;
        }
        if (code > nextCode && !careful) careful = true;

        if (!careful) {
            if (code == nextCode) DefineEntry(t, nextCode, prev, firstPixel);
            uint32_t length = t->lengthMinusOne[code] + 1u;
            if (d->out + length <= d->directEnd) {
                ExpandChunks(t, code, d->out);
                d->out += length;
                if (d->out == d->outEnd) {
                    int result = FinishRow(d);
                    if (result != gif::kStatusOk) return result;
                }
            } else {
                ExpandChunks(t, code, t->scratch);
                int result = EmitPixels(d, t->scratch, length);
                if (result != gif::kStatusOk) return result;
            }
            firstPixel = t->firstPixel[code];
            if (code != nextCode && nextCode <= maxCode) DefineEntry(t, nextCode, prev, firstPixel);
            if (nextCode <= maxCode) {
                ++nextCode;
                if (nextCode > maxCode && codeSize < gif::kMaxCodeSize) {
                    ++codeSize;
                    maxCode = (1u << codeSize) - 1;
                }
            }
        } else {
            int top;
            if (code >= nextCode) {
                t->stack[0] = firstPixel;
                top = Unwind(t, 1, prev, clearCode);
            } else {
                top = Unwind(t, 0, code, clearCode);
            }
            if (top < 0) return gif::kStatusCodec;
            firstPixel = t->stack[top];
            for (int i = 0; i <= top; ++i) t->scratch[i] = t->stack[top - i];
            int result = EmitPixels(d, t->scratch, static_cast<uint32_t>(top) + 1);
            if (result != gif::kStatusOk) return result;
            if (nextCode <= maxCode) {
                t->prefixes[nextCode] = static_cast<uint16_t>(prev);
                t->suffixes[nextCode] = firstPixel;
                ++nextCode;
                if (nextCode > maxCode && codeSize < gif::kMaxCodeSize) {
                    ++codeSize;
                    maxCode = (1u << codeSize) - 1;
                }
            }
        }
        prev = code;
    }
}

}  // namespace

int RunFastDecoder(CodingContext *context) {
    uint64_t gatherBytes = context->width > 0 ? static_cast<uint64_t>(context->width) : 0;
    uint64_t bytes = sizeof(DecoderTables) + gatherBytes + gif::fast::kChunkBytes;
    ThreadState *state = GetThreadState();
    if (!state) return gif::kStatusNoMemory;
    GlobalBlock block = GlobalBlock::AllocateZeroed(bytes);
    if (!block) return gif::kStatusNoMemory;
    GlobalLockGuard<DecoderTables> tables(block.get());
    if (!tables) return gif::kStatusNoMemory;

    {
        state->stack = tables->stack;
        state->suffixes = tables->suffixes;
        state->prefixes = tables->prefixes;
    }
    int status = StartDecoding(context);
    if (status == gif::kStatusOk) {
        if (context->fileCodeSize < 0 || context->fileCodeSize > kMaxFileCodeSize) {
            status = gif::kStatusCodec;
        } else {
            FastDecoder d = {};
            d.context = context;
            d.tables = tables.get();
            d.pixelDepth = context->pixelDepth;
            d.line = d.pixelDepth == 8 ? context->rowArea : reinterpret_cast<uint8_t *>(tables.get() + 1);
            d.dataPos = context->dataPos;
            d.dataCount = context->dataCount;
            BeginRow(&d);
            status = DecodeCodes(&d, state);
            if (status == gif::kStatusNoMoreRows) status = gif::kStatusOk;
        }
    }
    if (state) {
        state->stack = nullptr;
        state->suffixes = nullptr;
        state->prefixes = nullptr;
    }
    return status;
}
