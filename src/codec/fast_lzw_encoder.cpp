// The production LZW encoder. It writes exactly the bytes of the plain
// encoder (RunEncoder): the same greedy strings, codes, widths, clears and
// sub-blocks, and it asks for rows, steps the progress bar and flushes the
// data area at the same moments. What differs is how:
//
//  - a row is unpacked to one byte per pixel once, not pixel by pixel;
//  - strings are found in a power-of-two hash table of 16384 slots (at most
//    a quarter full) that holds key and code in one 32-bit word, so a probe
//    is one load and one compare;
//  - codes gather in a 64-bit bit buffer that goes to the data area four
//    bytes at a time while the area has room; within a few bytes of its end
//    bytes go one at a time, so the area is flushed at the very code that
//    fills it, as the plain encoder does.
#include "codec/coding_context.h"
#include "codec/fast_lzw_tables.h"
#include "common/global_memory.h"
#include "frame/thread_state.h"

#include <string.h>

namespace {

using gif::fast::Store32;

constexpr int kHashBits = 14;
constexpr uint32_t kHashSlots = 1u << kHashBits;
constexpr uint32_t kHashMultiplier = 0x9E3779B1u;   // Fibonacci hashing
constexpr uint32_t kCodeBits = 12;
constexpr uint32_t kCodeMask = (1u << kCodeBits) - 1;
constexpr uint32_t kEmptySlot = 0;                  // assigned codes are never 0
constexpr int32_t kBatchMargin = 8;                 // bytes of room for 4-byte stores
constexpr uint32_t kBatchBits = 32;
constexpr uint16_t kFirstMinCodeSize = 2;

struct EncoderTables {
    uint32_t slots[kHashSlots];   // (prefix << 8 | pixel) << 12 | code, or empty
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

// Writes a byte the way the plain encoder does: the byte that fills the
// data area flushes it at once.
inline bool StoreByte(FastEncoder *e, uint8_t byte) {
    *e->dataPos++ = byte;
    if (--e->dataCount == 0) {
        CodingContext *c = e->context;
        c->dataPos = e->dataPos;
        c->dataCount = 0;
        if (FlushDataArea(c) != gif::kStatusOk) return false;
        e->dataPos = c->dataPos;
        e->dataCount = c->dataCount;
    }
    return true;
}

bool DrainBytes(FastEncoder *e) {
    while (e->bitCount >= 8) {
        if (!StoreByte(e, static_cast<uint8_t>(e->bits))) return false;
        e->bits >>= 8;
        e->bitCount -= 8;
    }
    return true;
}

inline bool PutCode(FastEncoder *e, uint32_t code, uint32_t codeSize) {
    e->bits |= static_cast<uint64_t>(code) << e->bitCount;
    e->bitCount += codeSize;
    if (e->dataCount > kBatchMargin) {
        // At most three whole bytes stay behind, and the area keeps room
        // for them, so the plain encoder could not have flushed by now.
        if (e->bitCount >= kBatchBits) {
            Store32(e->dataPos, static_cast<uint32_t>(e->bits));
            e->dataPos += 4;
            e->dataCount -= 4;
            e->bits >>= kBatchBits;
            e->bitCount -= kBatchBits;
        }
        return true;
    }
    return DrainBytes(e);
}

// The last partial byte, its bits above the last code zero.
bool FlushBits(FastEncoder *e) {
    if (!DrainBytes(e)) return false;
    if (e->bitCount > 0) {
        if (!StoreByte(e, static_cast<uint8_t>(e->bits))) return false;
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

void ResetTable(EncoderTables *t) { memset(t->slots, 0, sizeof t->slots); }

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
    if (state) {
        state->minCodeSize = static_cast<uint16_t>(minCodeSize);
        state->clearCode = static_cast<uint16_t>(clearCode);
        state->endCode = static_cast<uint16_t>(endCode);
        state->bitBuffer = 0;
        state->bitCount = 0;
        state->pixelBitCount = 0;
        state->pixelAccumulator = 0;
    }

    const uint8_t *pixels = UnpackRow(e);
    uint32_t column = 1;
    uint32_t prefix = pixels[0];
    uint32_t codeSize = minCodeSize + 1;
    uint32_t maxCode = (1u << codeSize) - 1;
    uint32_t nextCode = firstEntry;
    int rowStatus = gif::kStatusOk;

    if (!PutCode(e, clearCode, codeSize)) return gif::kStatusCodec;
    ResetTable(t);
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
        uint32_t slot = SlotOf(key);
        uint32_t entry;
        while ((entry = t->slots[slot]) != kEmptySlot && (entry >> kCodeBits) != key) slot = (slot + 1) & (kHashSlots - 1);
        if (entry != kEmptySlot) {
            prefix = entry & kCodeMask;
            continue;
        }
        if (!PutCode(e, prefix, codeSize)) return gif::kStatusCodec;
        if (nextCode > maxCode) {
            ++codeSize;
            maxCode = (1u << codeSize) - 1;
        }
        if (codeSize >= gif::kMaxCodeSize && nextCode == maxCode) {
            // Table full: entry 4095 is never assigned.
            prefix = pixel;
            if (!PutCode(e, clearCode, codeSize)) return gif::kStatusCodec;
            codeSize = minCodeSize + 1;
            maxCode = (1u << codeSize) - 1;
            nextCode = firstEntry;
            ResetTable(t);
            continue;
        }
        if (nextCode <= maxCode) {
            t->slots[slot] = (key << kCodeBits) | nextCode;
            ++nextCode;
        }
        prefix = pixel;
    }
    if (!PutCode(e, prefix, codeSize)) return gif::kStatusCodec;
    // A decoder defines one more entry after the last prefix code; when it
    // is the last of the width, the end code is read one bit wider.
    if (nextCode > maxCode && codeSize < gif::kMaxCodeSize) ++codeSize;
    if (!PutCode(e, endCode, codeSize) || !FlushBits(e)) return gif::kStatusCodec;
    return rowStatus == gif::kStatusNoMoreRows ? gif::kStatusNoMoreRows : gif::kStatusCodec;
}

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
        context->dataPos = e.dataPos;
        context->dataCount = e.dataCount;
        if (status == gif::kStatusNoMoreRows) status = gif::kStatusOk;
    }
    return status;
}
