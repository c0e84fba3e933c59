// The production LZW encoder. It writes exactly the file of the plain
// encoder (RunEncoder): the same greedy strings, codes, widths, clears and
// sub-blocks, and it asks for rows and steps the progress bar at the same
// moments. What differs is how:
//
//  - a row is read in place (8-bit) or unpacked to one byte per pixel once
//    (1- and 4-bit), and scanned in a tight loop of its own;
//  - strings are found in a flat dictionary indexed by prefix code and
//    pixel, one 16-bit code per (prefix, pixel) pair, so a lookup is one
//    load and never a probe. An entry is trusted only when its code is
//    defined in the current table and was defined for that very pair, so
//    the dictionary needs no clearing, neither at the start nor at a clear.
//    Strings of one pixel repeated (flat areas) follow a chain of their own
//    in two small arrays that stay in the nearest cache;
//  - codes gather in a 64-bit bit buffer whose whole bytes go to the data
//    area after every code with one unaligned store while the area has
//    room; within a few bytes of its end bytes go one at a time, so the
//    area goes out at the very code that fills it, as with the plain
//    encoder;
//  - a data area goes to the file in one write (FlushDataAreaAtOnce): its
//    sub-blocks, length bytes and data, are laid out in place first. The
//    file gets the plain encoder's bytes in fewer, larger writes.
#include "codec/fast_lzw_encoder.h"

#include "codec/coding_context.h"
#include "codec/fast_lzw_tables.h"
#include "common/global_memory.h"
#include "frame/thread_state.h"

#include <string.h>

namespace {

using gif::fast::Store64;

constexpr int32_t kBatchMargin = 8;                 // bytes of room for an 8-byte store
constexpr uint16_t kFirstMinCodeSize = 2;
constexpr uint32_t kMaxSubBlockBytes = 255;
constexpr uint32_t kNoKey = 0xFFFFFFFFu;           // above every dictionary index
// A full data area as sub-blocks (128 of 255 bytes and one of 127) has
// one length byte each; they fit in the spare behind the area.
constexpr uint32_t kMaxLengthBytes = (gif::kMaxDataArea + kMaxSubBlockBytes - 1) / kMaxSubBlockBytes;
static_assert(kMaxLengthBytes <= static_cast<uint32_t>(gif::kDataSpare), "length bytes beyond the spare");

// Strings of two or more of one pixel: runPixel[c] is 1 + p when code c
// is p repeated, else 0 (always 0 for the literals, so a pixel and its
// repeat go through the dictionary, and short runs in photographs keep to
// the one path), and runNext[c] is the code of that string with one more
// p, or 0. Both are set when code c is defined. The pairs that extend
// such a string never enter the dictionary.
struct RunChains {
    uint16_t runPixel[gif::kMaxCodes];
    uint16_t runNext[gif::kMaxCodes];
};

// The block of one encode: the dictionary (kMaxCodes << minCodeSize
// entries), keyOf, the run chains, the unpacked row.
struct FastEncoder {
    CodingContext *context;
    uint16_t *dictionary;   // [prefix << minCodeSize | pixel] -> code; any value where never set
    uint32_t *keyOf;        // [code] -> the dictionary index the code was defined at
    RunChains *runs;
    uint8_t *unpacked;      // one byte per pixel for 1- and 4-bit rows
    uint64_t bits;
    uint32_t bitCount;
    uint8_t *dataPos;
    int32_t dataCount;
};

uint32_t MinCodeSizeOf(const CodingContext *c) {
    uint32_t size = static_cast<uint32_t>(c->pixelDepth) * c->planes;
    return size < kFirstMinCodeSize ? kFirstMinCodeSize : size;
}

// Stores whole bytes one at a time, as the plain encoder does: the byte
// that fills the data area sends it out at once.
bool DrainBytes(FastEncoder *e) {
    while (e->bitCount >= 8) {
        *e->dataPos++ = static_cast<uint8_t>(e->bits);
        e->bits >>= 8;
        e->bitCount -= 8;
        if (--e->dataCount == 0) {
            CodingContext *c = e->context;
            c->dataPos = e->dataPos;
            c->dataCount = 0;
            if (FlushDataAreaAtOnce(c) != gif::kStatusOk) return false;
            e->dataPos = c->dataPos;
            e->dataCount = c->dataCount;
        }
    }
    return true;
}

// The last partial byte, its bits above the last code zero.
bool FlushBits(FastEncoder *e) {
    if (!DrainBytes(e)) return false;
    if (e->bitCount > 0) {
        e->bitCount = 8;
        if (!DrainBytes(e)) return false;
        e->bits = 0;
        e->bitCount = 0;
    }
    return true;
}

// The row area's pixels, one byte each; 8-bit rows are used in place.
const uint8_t *UnpackRow(FastEncoder *e) {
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

void ResetRuns(RunChains *runs, uint32_t clearCode) {
    for (uint32_t p = 0; p < clearCode; ++p) {
        runs->runPixel[p] = 0;
        runs->runNext[p] = 0;
    }
}

// The bit writer's state lives in locals in the loop and goes back into
// the encoder around the rare calls.
#define WINGIF_SAVE_BITS()      \
    do {                        \
        e->bits = bits;         \
        e->bitCount = bitCount; \
        e->dataPos = dataPos;   \
        e->dataCount = dataCount; \
    } while (0)
#define WINGIF_LOAD_BITS()      \
    do {                        \
        bits = e->bits;         \
        bitCount = e->bitCount; \
        dataPos = e->dataPos;   \
        dataCount = e->dataCount; \
    } while (0)
// Appends one code. While the area has room for an 8-byte store, the
// buffer is stored whole and the position moves past its whole bytes (at
// most 19 bits are pending, so at most two), without a branch; the area
// cannot fill there. Near its end bytes go one at a time, so the area goes
// out at the very code that fills it, as with the plain encoder.
#define WINGIF_PUT_CODE(code, size)                                           \
    do {                                                                      \
        bits |= static_cast<uint64_t>(code) << bitCount;                      \
        bitCount += (size);                                                   \
        if (dataCount > kBatchMargin) {                                       \
            const uint32_t whole = bitCount >> 3;                             \
            Store64(dataPos, bits);                                           \
            dataPos += whole;                                                 \
            dataCount -= static_cast<int32_t>(whole);                         \
            bits >>= whole * 8;                                               \
            bitCount &= 7;                                                    \
        } else {                                                              \
            WINGIF_SAVE_BITS();                                               \
            if (!DrainBytes(e)) return gif::kStatusCodec;                     \
            WINGIF_LOAD_BITS();                                               \
        }                                                                     \
    } while (0)

int EncodeCodes(FastEncoder *e) {
    CodingContext *c = e->context;
    const uint32_t minCodeSize = MinCodeSizeOf(c);
    uint8_t codeSizeByte = static_cast<uint8_t>(minCodeSize);
    DWORD written = 0;
    // A file without this byte would be unreadable.
    if (!WriteFile(c->file, &codeSizeByte, 1, &written, nullptr) || written != 1) return gif::kStatusCodec;

    const uint32_t clearCode = 1u << minCodeSize;
    const uint32_t endCode = clearCode + 1;
    const uint32_t firstEntry = clearCode + 2;
    const uint32_t width = static_cast<uint32_t>(c->width);
    ThreadState *state = GetThreadState();
    state->minCodeSize = static_cast<uint16_t>(minCodeSize);
    state->clearCode = static_cast<uint16_t>(clearCode);
    state->endCode = static_cast<uint16_t>(endCode);
    state->bitBuffer = 0;
    state->bitCount = 0;
    state->pixelBitCount = 0;
    state->pixelAccumulator = 0;

    uint64_t bits = e->bits;
    uint32_t bitCount = e->bitCount;
    uint8_t *dataPos = e->dataPos;
    int32_t dataCount = e->dataCount;
    uint16_t *const dictionary = e->dictionary;
    uint32_t *const keyOf = e->keyOf;
    uint16_t *const runPixel = e->runs->runPixel;
    uint16_t *const runNext = e->runs->runNext;

    const uint8_t *pixels = UnpackRow(e);
    const uint8_t *at = pixels + 1;
    const uint8_t *rowEnd = pixels + width;
    uint32_t prefix = pixels[0];
    uint32_t codeSize = minCodeSize + 1;
    uint32_t maxCode = (1u << codeSize) - 1;
    // Codes firstEntry .. nextCode - 1 are defined; the unsigned
    // difference puts every other value, garbage included, out of range.
    uint32_t nextCode = firstEntry;
    int rowStatus = gif::kStatusOk;

    WINGIF_PUT_CODE(clearCode, codeSize);
    ResetRuns(e->runs, clearCode);
    for (;;) {
        while (at != rowEnd) {
            const uint32_t pixel = *at++;
            const uint32_t key = (prefix << minCodeSize) | pixel;
            const bool run = runPixel[prefix] == pixel + 1;
            if (run) {
                const uint32_t longer = runNext[prefix];
                if (longer != 0) {
                    prefix = longer;
                    continue;
                }
            } else {
                const uint32_t code = dictionary[key];
                if (code - firstEntry < nextCode - firstEntry && keyOf[code] == key) {
                    prefix = code;
                    continue;
                }
            }
            WINGIF_PUT_CODE(prefix, codeSize);
            if (nextCode > maxCode) {
                ++codeSize;
                maxCode = (1u << codeSize) - 1;
            }
            if (codeSize >= gif::kMaxCodeSize && nextCode == maxCode) {
                // Table full: entry 4095 is never assigned. Forgetting the
                // defined codes empties the dictionary.
                WINGIF_PUT_CODE(clearCode, codeSize);
                codeSize = minCodeSize + 1;
                maxCode = (1u << codeSize) - 1;
                nextCode = firstEntry;
            } else if (nextCode <= maxCode) {
                if (run) {
                    runNext[prefix] = static_cast<uint16_t>(nextCode);
                    runPixel[nextCode] = static_cast<uint16_t>(pixel + 1);
                    // A dictionary entry this code had in an earlier table
                    // must not match again.
                    keyOf[nextCode] = kNoKey;
                } else {
                    dictionary[key] = static_cast<uint16_t>(nextCode);
                    keyOf[nextCode] = key;
                    // A pixel and its repeat start a run.
                    runPixel[nextCode] = static_cast<uint16_t>(prefix == pixel ? pixel + 1 : 0);
                }
                runNext[nextCode] = 0;
                ++nextCode;
            }
            prefix = pixel;
        }
        if (c->showProgress) {
            c->progressPos++;
            StepProgress(c, c->progressPos);
        }
        rowStatus = FetchRow(c);
        if (rowStatus != gif::kStatusOk) break;
        pixels = UnpackRow(e);
        at = pixels;
        rowEnd = pixels + width;
    }
    WINGIF_PUT_CODE(prefix, codeSize);
    // A decoder defines one more entry after the last prefix code; when it
    // is the last of the width, the end code is read one bit wider.
    if (nextCode > maxCode && codeSize < gif::kMaxCodeSize) ++codeSize;
    WINGIF_PUT_CODE(endCode, codeSize);
    WINGIF_SAVE_BITS();
    if (!FlushBits(e)) return gif::kStatusCodec;
    return rowStatus == gif::kStatusNoMoreRows ? gif::kStatusNoMoreRows : gif::kStatusCodec;
}

#undef WINGIF_PUT_CODE
#undef WINGIF_SAVE_BITS
#undef WINGIF_LOAD_BITS

}  // namespace

/**
 * Writes the bytes stored in the data area (dataSize - dataCount of them)
 * as data sub-blocks of 255 bytes and one shorter tail, in one WriteFile:
 * the bytes FlushDataArea writes, in a single call. The length bytes are
 * put in place by moving each sub-block up, into the spare behind the area.
 *
 * \return kStatusOk, or kStatusEof when the write did not reach the file
 *         whole; the position and count then stay as they were (the area's
 *         bytes do not: the encode ends there).
 */
int FlushDataAreaAtOnce(CodingContext *context) {
    const uint32_t used = context->dataSize - static_cast<uint32_t>(context->dataCount);
    if (used > 0) {
        uint8_t *area = context->dataArea;
        const uint32_t blocks = (used + kMaxSubBlockBytes - 1) / kMaxSubBlockBytes;
        // From the last sub-block down: each moves up by one byte for its
        // own length byte and one for every sub-block before it.
        for (uint32_t i = blocks; i-- > 0;) {
            const uint32_t start = i * kMaxSubBlockBytes;
            const uint32_t size = used - start < kMaxSubBlockBytes ? used - start : kMaxSubBlockBytes;
            memmove(area + start + i + 1, area + start, size);
            area[start + i] = static_cast<uint8_t>(size);
        }
        const DWORD total = used + blocks;
        DWORD written = 0;
        if (!WriteFile(context->file, area, total, &written, nullptr) || written != total) return gif::kStatusEof;
    }
    context->dataPos = context->dataArea;
    context->dataCount = static_cast<int32_t>(context->dataSize);
    return gif::kStatusOk;
}

int RunFastEncoder(CodingContext *context) {
    // Rows this encoder does not unpack itself (no pixel at all, or a
    // depth other than 1, 4 or 8) keep the plain encoder's path.
    int depth = context->pixelDepth;
    if (context->width <= 0 || context->planes != 1 || (depth != 1 && depth != 4 && depth != 8))
        return RunEncoder(context);

    const uint32_t minCodeSize = MinCodeSizeOf(context);
    const uint64_t dictionaryBytes = (static_cast<uint64_t>(gif::kMaxCodes) << minCodeSize) * sizeof(uint16_t);
    const uint64_t keyOfBytes = static_cast<uint64_t>(gif::kMaxCodes) * sizeof(uint32_t);
    const uint64_t bytes =
        dictionaryBytes + keyOfBytes + sizeof(RunChains) + static_cast<uint64_t>(context->width) + gif::fast::kChunkBytes;
    if (!GetThreadState()) return gif::kStatusNoMemory;
    if (bytes > static_cast<uint64_t>(static_cast<SIZE_T>(-1))) return gif::kStatusNoMemory;
    // Not zero-filled: every part is written before it is read, except the
    // dictionary, whose entries are checked against keyOf.
    GlobalBlock block(GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes)));
    if (!block) return gif::kStatusNoMemory;
    GlobalLockGuard<uint8_t> memory(block.get());
    if (!memory) return gif::kStatusNoMemory;

    int status = StartEncoding(context);
    if (status == gif::kStatusOk) {
        FastEncoder e = {};
        e.context = context;
        e.dictionary = reinterpret_cast<uint16_t *>(memory.get());
        e.keyOf = reinterpret_cast<uint32_t *>(memory.get() + dictionaryBytes);
        e.runs = reinterpret_cast<RunChains *>(memory.get() + dictionaryBytes + keyOfBytes);
        e.unpacked = memory.get() + dictionaryBytes + keyOfBytes + sizeof(RunChains);
        e.dataPos = context->dataPos;
        e.dataCount = context->dataCount;
        status = EncodeCodes(&e);
        context->dataPos = e.dataPos;
        context->dataCount = e.dataCount;
        // What is left in the data area is the caller's to write.
        if (status == gif::kStatusNoMoreRows) status = gif::kStatusOk;
    }
    return status;
}
