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
#include "container/gif_file.h"
#include "frame/thread_state.h"

#include <string.h>

namespace {

using gif::fast::DecoderTables;
using gif::fast::Load64;
using gif::fast::Store64;

constexpr uint16_t kCarefulMinCodeSize = 2;   // smaller sizes never define entries
constexpr int kMaxFileCodeSize = 11;          // codes would need more than 12 bits
constexpr int kRefillMargin = 8;              // bytes a 64-bit refill may read
constexpr uint32_t kFillHeadroom = 300;       // a fill stops this far below the area's end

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

// Reads exactly count bytes into destination; the bytes read when the file
// ends first, or -1 when the read fails.
int64_t ReadUpTo(HANDLE file, uint8_t *destination, uint32_t count) {
    DWORD got = 0;
    if (!ReadFile(file, destination, count, &got, nullptr)) return -1;
    return got;
}

// FillDataArea's fill, in fewer reads: the same sub-blocks reach the data
// area with the same threshold, terminator and failure rules (a sub-block
// that is cut short or would not fit fails the fill, keeping the bytes
// counted before it). Each read asks for as many bytes as the fill still
// needs to reach its threshold, length bytes and all; as those take room,
// a read never goes beyond the fill's last sub-block, and the terminator
// is read by the fill that finds it, as in FillDataArea. The bytes arrive
// in the data area and are closed up over their length bytes there.
int FillFromFile(FastDecoder *d) {
    CodingContext *c = d->context;
    if (c->endOfData) return gif::kStatusEndOfData;
    c->dataCount = 0;
    const uint32_t threshold = c->dataSize > kFillHeadroom ? c->dataSize - kFillHeadroom : c->dataSize;
    int status = gif::kStatusOk;
    uint8_t *area = c->dataArea;
    uint32_t count = 0;   // payload bytes in place
    for (;;) {
        uint32_t want = threshold > count ? threshold - count : 1;
        int64_t got = ReadUpTo(c->file, area + count, want);
        if (got <= 0) {
            status = gif::kStatusEof;
            break;
        }
        const uint8_t *p = area + count;
        const uint8_t *end = p + got;
        bool done = false;
        while (p < end && !done) {
            uint32_t length = *p++;
            if (length == gif::kBlockTerminator) {
                c->endOfData = 1;
                done = true;
                break;
            }
            if (length > c->dataSize - count) {
                status = gif::kStatusEof;
                done = true;
                break;
            }
            uint32_t here = static_cast<uint32_t>(end - p);
            if (here >= length) {
                memmove(area + count, p, length);
                p += length;
            } else {
                // The read ended inside this sub-block: the rest of it.
                memmove(area + count, p, here);
                int64_t rest = ReadUpTo(c->file, area + count + here, length - here);
                if (rest != static_cast<int64_t>(length - here)) {
                    status = gif::kStatusEof;
                    done = true;
                    break;
                }
                p = end;
            }
            count += length;
            if (count >= threshold) done = true;
        }
        if (done) break;
    }
    c->dataCount = static_cast<int32_t>(count);
    c->dataPos = c->dataArea;
    return status;
}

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
// at once; a refill that fails breaks the image, while one that finds the
// terminator already read leaves the data area empty, so that the codes
// the bits still hold are decoded and the next one ends the image.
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
            if (FillFromFile(d) == gif::kStatusEof) return gif::kNoCode;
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

// The hot state of the loop lives in locals, so that stores into the
// tables and rows (byte stores may alias anything) do not force it
// through memory; it goes back into the decoder around the rare calls.
#define WINGIF_SAVE_STATE()                                   \
    do {                                                      \
        d->bits = bits;                                       \
        d->bitCount = bitCount;                               \
        d->dataPos = dataPos;                                 \
        d->dataCount = dataCount;                             \
        d->out = out;                                         \
    } while (0)
#define WINGIF_LOAD_STATE()                                   \
    do {                                                      \
        bits = d->bits;                                       \
        bitCount = d->bitCount;                               \
        dataPos = d->dataPos;                                 \
        dataCount = d->dataCount;                             \
        out = d->out;                                         \
        outEnd = d->outEnd;                                   \
        directEnd = d->directEnd;                             \
    } while (0)

int DecodeCodes(FastDecoder *d, ThreadState *state) {
    CodingContext *c = d->context;
    DecoderTables *t = d->tables;
    const uint32_t minCodeSize = static_cast<uint32_t>(c->fileCodeSize);
    const uint32_t clearCode = 1u << minCodeSize;
    const uint32_t endCode = clearCode + 1;
    const uint32_t firstEntry = clearCode + 2u;
    state->minCodeSize = static_cast<uint16_t>(minCodeSize);
    state->clearCode = static_cast<uint16_t>(clearCode);
    state->endCode = static_cast<uint16_t>(endCode);
    state->bitBuffer = 0;
    state->bitCount = 0;
    state->pixelBitCount = 0;
    state->pixelAccumulator = 0;
    // Literals: one-pixel strings whose pixel is the code's low 8 bits.
    for (uint32_t code = 0; code < clearCode; ++code) {
        t->chunk[code] = code & 0xFF;
        t->firstPixel[code] = static_cast<uint8_t>(code);
        t->lengthMinusOne[code] = 0;
    }
    const bool alwaysCareful = minCodeSize < kCarefulMinCodeSize;

    uint32_t codeSize = minCodeSize + 1;
    uint32_t nextCode = firstEntry;
    uint32_t prev = 0;
    uint8_t firstPixel = 0;
    // A stream without a leading clear code starts as if it had one.
    bool afterClear = true;
    bool careful = alwaysCareful;

    uint64_t bits = d->bits;
    uint32_t bitCount = d->bitCount;
    const uint8_t *dataPos = d->dataPos;
    int32_t dataCount = d->dataCount;
    uint8_t *out = d->out;
    uint8_t *outEnd = d->outEnd;
    uint8_t *directEnd = d->directEnd;

// Bytes beyond the ones counted land above bitCount; they are the next
// bytes' own bits, so the next refill ORs in the same values.
#define WINGIF_READ_CODE()                                                          \
    do {                                                                            \
        if (bitCount >= codeSize || dataCount > kRefillMargin) {                    \
            if (bitCount < codeSize) {                                              \
                bits |= Load64(dataPos) << bitCount;                                \
                uint32_t taken = (63 - bitCount) >> 3;                              \
                dataPos += taken;                                                   \
                dataCount -= static_cast<int32_t>(taken);                           \
                bitCount += taken * 8;                                              \
            }                                                                       \
            code = static_cast<uint32_t>(bits) & ((1u << codeSize) - 1);            \
            bits >>= codeSize;                                                      \
            bitCount -= codeSize;                                                   \
        } else {                                                                    \
            WINGIF_SAVE_STATE();                                                    \
            code = ReadCodeSlowly(d, codeSize, static_cast<uint16_t>(endCode));     \
            WINGIF_LOAD_STATE();                                                    \
        }                                                                           \
    } while (0)

    // nextCode fits the current width while nextCode >> codeSize is 0.
    for (;;) {
        uint32_t code;
        WINGIF_READ_CODE();
        if (!careful && !afterClear) {
            // The common case: a literal, an entry of the current table or
            // the one about to be defined (whose first pixel is that of the
            // last string).
            while ((code - clearCode) >= 2 && code <= nextCode) {
                if (code != nextCode) firstPixel = t->firstPixel[code];
                if ((nextCode >> codeSize) == 0) {
                    DefineEntry(t, nextCode, prev, firstPixel);
                    ++nextCode;
                    if ((nextCode >> codeSize) != 0 && codeSize < gif::kMaxCodeSize) ++codeSize;
                }
                uint32_t length = t->lengthMinusOne[code] + 1u;
                if (out + length <= directEnd) {
                    ExpandChunks(t, code, out);
                    out += length;
                    if (out == outEnd) {
                        WINGIF_SAVE_STATE();
                        int result = FinishRow(d);
                        if (result != gif::kStatusOk) return result;
                        WINGIF_LOAD_STATE();
                    }
                } else {
                    ExpandChunks(t, code, t->scratch);
                    WINGIF_SAVE_STATE();
                    int result = EmitPixels(d, t->scratch, length);
                    if (result != gif::kStatusOk) return result;
                    WINGIF_LOAD_STATE();
                }
                prev = code;
                WINGIF_READ_CODE();
            }
        }

        if (code == endCode) return gif::kStatusOk;
        if (code == gif::kNoCode) return gif::kStatusCodec;
        if (code == clearCode) {
            afterClear = true;
            codeSize = minCodeSize + 1;
            nextCode = firstEntry;
            careful = alwaysCareful;
            continue;
        }
        WINGIF_SAVE_STATE();
        if (afterClear) {
            // Taken as a pixel without a range check; one that names an
            // entry of an earlier table sends this table the careful way.
            afterClear = false;
            prev = code;
            firstPixel = static_cast<uint8_t>(code);
            if (code >= firstEntry) careful = true;
            int result = EmitPixel(d, firstPixel);
            if (result != gif::kStatusOk) return result;
            WINGIF_LOAD_STATE();
            continue;
        }
        // A code above the next one, or any code of a careful table: the
        // plain decoder's walk through the prefix and suffix tables.
        careful = true;
        int top;
        if (code >= nextCode) {
            t->stack[0] = firstPixel;
            top = Unwind(t, 1, prev, static_cast<uint16_t>(clearCode));
        } else {
            top = Unwind(t, 0, code, static_cast<uint16_t>(clearCode));
        }
        if (top < 0) return gif::kStatusCodec;
        firstPixel = t->stack[top];
        for (int i = 0; i <= top; ++i) t->scratch[i] = t->stack[top - i];
        int result = EmitPixels(d, t->scratch, static_cast<uint32_t>(top) + 1);
        if (result != gif::kStatusOk) return result;
        WINGIF_LOAD_STATE();
        if ((nextCode >> codeSize) == 0) {
            t->prefixes[nextCode] = static_cast<uint16_t>(prev);
            t->suffixes[nextCode] = firstPixel;
            ++nextCode;
            if ((nextCode >> codeSize) != 0 && codeSize < gif::kMaxCodeSize) ++codeSize;
        }
        prev = code;
    }
}

#undef WINGIF_READ_CODE
#undef WINGIF_SAVE_STATE
#undef WINGIF_LOAD_STATE

// StartDecoding with the read-ahead fill: the coding block, the first fill
// (whose failure is status 5) and the first row.
int StartFastDecoding(FastDecoder *d) {
    CodingContext *c = d->context;
    int status = AllocateCodingBuffers(c);
    if (status != gif::kStatusOk) return status;
    c->endOfData = 0;
    if (FillFromFile(d) != gif::kStatusOk) return gif::kStatusEof;
    c->pixelsLeft = c->width;
    c->rowBytesLeft = c->rowBytes;
    c->rowPos = c->rowArea;
    c->dataPos = c->dataArea;
    return gif::kStatusOk;
}

}  // namespace

int RunFastDecoder(CodingContext *context) {
    ThreadState *state = GetThreadState();
    if (!state) return gif::kStatusNoMemory;
    uint64_t gatherBytes = context->width > 0 ? static_cast<uint64_t>(context->width) : 0;
    GlobalBlock block = GlobalBlock::AllocateZeroed(sizeof(DecoderTables) + gatherBytes + gif::fast::kChunkBytes);
    if (!block) return gif::kStatusNoMemory;
    GlobalLockGuard<DecoderTables> tables(block.get());
    if (!tables) return gif::kStatusNoMemory;
    state->stack = tables->stack;
    state->suffixes = tables->suffixes;
    state->prefixes = tables->prefixes;

    FastDecoder d = {};
    d.context = context;
    d.tables = tables.get();
    int status = StartFastDecoding(&d);
    if (status == gif::kStatusOk) {
        if (context->fileCodeSize < 0 || context->fileCodeSize > kMaxFileCodeSize) {
            status = gif::kStatusCodec;
        } else {
            d.pixelDepth = context->pixelDepth;
            d.line = d.pixelDepth == 8 ? context->rowArea : reinterpret_cast<uint8_t *>(tables.get() + 1);
            d.dataPos = context->dataPos;
            d.dataCount = context->dataCount;
            BeginRow(&d);
            status = DecodeCodes(&d, state);
            // A callback that ends the image early ends it as a success.
            if (status == gif::kStatusNoMoreRows) status = gif::kStatusOk;
        }
    }
    state->stack = nullptr;
    state->suffixes = nullptr;
    state->prefixes = nullptr;
    return status;
}
