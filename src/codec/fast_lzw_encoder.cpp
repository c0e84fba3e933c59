// The production LZW encoder. It writes exactly the file of the plain
// encoder (RunEncoder): the same greedy strings, codes, widths, clears and
// sub-blocks, and it asks for rows and steps the progress bar at the same
// moments. What differs is how:
//
//  - a row is unpacked to one byte per pixel once, not pixel by pixel;
//  - strings are found in a power-of-two hash table of 8192 slots (at most
//    half full, 32 KiB) that holds key and code in one 32-bit word, so a
//    probe is one load and one compare; strings of one repeated pixel
//    (flat areas) follow a chain of their own without hashing;
//  - codes gather in a 64-bit bit buffer that goes to the data area four
//    bytes at a time while the area has room; within a few bytes of its end
//    bytes go one at a time, so the area goes out at the very code that
//    fills it, as with the plain encoder;
//
// The data area goes to the file through FlushDataArea, as with the plain
// encoder, so the file sees the same writes.
#include "codec/coding_context.h"
#include "codec/fast_lzw_tables.h"
#include "common/global_memory.h"
#include "frame/thread_state.h"

#include <string.h>

namespace {

using gif::fast::Store32;

constexpr int kHashBits = 13;
constexpr uint32_t kHashSlots = 1u << kHashBits;
constexpr uint32_t kHashMultiplier = 0x9E3779B1u;   // Fibonacci hashing
constexpr uint32_t kCodeBits = 12;
constexpr uint32_t kCodeMask = (1u << kCodeBits) - 1;
constexpr uint32_t kEmptySlot = 0;                  // assigned codes are never 0
constexpr int32_t kBatchMargin = 8;                 // bytes of room for 4-byte stores
constexpr uint32_t kBatchBits = 32;
constexpr uint16_t kFirstMinCodeSize = 2;

// Strings of one pixel repeated (flat areas) are kept apart from the hash
// table: runPixel[c] is 1 + p when code c is p repeated, else 0, and
// runNext[c] is the code of that string with one more p, or 0. Each entry
// is set when its code is defined, the literals' at each new table.
struct EncoderTables {
    uint32_t slots[kHashSlots];   // (prefix << 8 | pixel) << 12 | code, or empty
    uint16_t runPixel[gif::kMaxCodes];
    uint16_t runNext[gif::kMaxCodes];
};

struct FastEncoder {
    CodingContext *context;
    EncoderTables *tables;
    uint8_t *unpacked;    // one byte per pixel for 1- and 4-bit rows
    uint64_t bits;
    uint32_t bitCount;
    uint8_t *dataPos;
    int32_t dataCount;
};

inline uint32_t SlotOf(uint32_t key) { return (key * kHashMultiplier) >> (32 - kHashBits); }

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
            if (FlushDataArea(c) != gif::kStatusOk) return false;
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

void ResetTable(EncoderTables *t, uint32_t clearCode) {
    memset(t->slots, 0, sizeof t->slots);
    for (uint32_t p = 0; p < clearCode; ++p) {
        t->runPixel[p] = static_cast<uint16_t>(p + 1);
        t->runNext[p] = 0;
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
// Appends one code. While the area has room, whole 32-bit words go out;
// at most three whole bytes stay behind and the area keeps room for them,
// so the plain encoder could not have filled the area by now. Near its
// end bytes go one at a time, so the area goes out at the same code.
#define WINGIF_PUT_CODE(code, size)                                           \
    do {                                                                      \
        bits |= static_cast<uint64_t>(code) << bitCount;                      \
        bitCount += (size);                                                   \
        if (dataCount > kBatchMargin) {                                       \
            if (bitCount >= kBatchBits) {                                     \
                Store32(dataPos, static_cast<uint32_t>(bits));                \
                dataPos += 4;                                                 \
                dataCount -= 4;                                               \
                bits >>= kBatchBits;                                          \
                bitCount -= kBatchBits;                                       \
            }                                                                 \
        } else {                                                              \
            WINGIF_SAVE_BITS();                                               \
            if (!DrainBytes(e)) return gif::kStatusCodec;                     \
            WINGIF_LOAD_BITS();                                               \
        }                                                                     \
    } while (0)

int EncodeCodes(FastEncoder *e) {
    CodingContext *c = e->context;
    EncoderTables *t = e->tables;
    uint32_t minCodeSize = static_cast<uint32_t>(c->pixelDepth) * c->planes;
    if (minCodeSize < kFirstMinCodeSize) minCodeSize = kFirstMinCodeSize;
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

    const uint8_t *pixels = UnpackRow(e);
    uint32_t column = 1;
    uint32_t prefix = pixels[0];
    uint32_t codeSize = minCodeSize + 1;
    uint32_t maxCode = (1u << codeSize) - 1;
    uint32_t nextCode = firstEntry;
    int rowStatus = gif::kStatusOk;
    uint32_t *slots = t->slots;

    WINGIF_PUT_CODE(clearCode, codeSize);
    ResetTable(t, clearCode);
    for (;;) {
        if (column == width) {
            if (c->showProgress) {
                c->progressPos++;
                StepProgress(c, c->progressPos);
            }
            rowStatus = FetchRow(c);
            if (rowStatus != gif::kStatusOk) break;
            pixels = UnpackRow(e);
            column = 0;
        }
        uint32_t pixel = pixels[column++];
        uint32_t key = (prefix << 8) | pixel;
        uint32_t slot = 0;
        const bool run = t->runPixel[prefix] == pixel + 1;
        if (run) {
            uint32_t longer = t->runNext[prefix];
            if (longer != 0) {
                prefix = longer;
                continue;
            }
        } else {
            slot = SlotOf(key);
            uint32_t entry;
            while ((entry = slots[slot]) != kEmptySlot && (entry >> kCodeBits) != key)
                slot = (slot + 1) & (kHashSlots - 1);
            if (entry != kEmptySlot) {
                prefix = entry & kCodeMask;
                continue;
            }
        }
        WINGIF_PUT_CODE(prefix, codeSize);
        if (nextCode > maxCode) {
            ++codeSize;
            maxCode = (1u << codeSize) - 1;
        }
        if (codeSize >= gif::kMaxCodeSize && nextCode == maxCode) {
            // Table full: entry 4095 is never assigned.
            prefix = pixel;
            WINGIF_PUT_CODE(clearCode, codeSize);
            codeSize = minCodeSize + 1;
            maxCode = (1u << codeSize) - 1;
            nextCode = firstEntry;
            ResetTable(t, clearCode);
            continue;
        }
        if (nextCode <= maxCode) {
            if (run) {
                t->runNext[prefix] = static_cast<uint16_t>(nextCode);
                t->runPixel[nextCode] = static_cast<uint16_t>(pixel + 1);
            } else {
                slots[slot] = (key << kCodeBits) | nextCode;
                t->runPixel[nextCode] = 0;
            }
            t->runNext[nextCode] = 0;
            ++nextCode;
        }
        prefix = pixel;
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

int RunFastEncoder(CodingContext *context) {
    // Rows this encoder does not unpack itself (no pixel at all, or a
    // depth other than 1, 4 or 8) keep the plain encoder's path.
    int depth = context->pixelDepth;
    if (context->width <= 0 || context->planes != 1 || (depth != 1 && depth != 4 && depth != 8))
        return RunEncoder(context);

    uint64_t bytes = sizeof(EncoderTables) + static_cast<uint64_t>(context->width) + gif::fast::kChunkBytes;
    if (!GetThreadState()) return gif::kStatusNoMemory;
    GlobalBlock block = GlobalBlock::AllocateZeroed(bytes);
    if (!block) return gif::kStatusNoMemory;
    GlobalLockGuard<EncoderTables> tables(block.get());
    if (!tables) return gif::kStatusNoMemory;

    int status = StartEncoding(context);
    if (status == gif::kStatusOk) {
        FastEncoder e = {};
        e.context = context;
        e.tables = tables.get();
        e.unpacked = reinterpret_cast<uint8_t *>(tables.get() + 1);
        e.dataPos = context->dataPos;
        e.dataCount = context->dataCount;
        status = EncodeCodes(&e);
        // What is left in the data area is the caller's to write.
        context->dataPos = e.dataPos;
        context->dataCount = e.dataCount;
        if (status == gif::kStatusNoMoreRows) status = gif::kStatusOk;
    }
    return status;
}
