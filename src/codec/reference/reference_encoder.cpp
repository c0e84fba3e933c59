// The reference LZW encoder: an open-addressing hash table of 5021 slots maps
// (prefix code, pixel) to the code of the string, codes are packed least
// significant bit first into the data area, and the table restarts with a
// clear code whenever it fills at 12 bits.
#include "codec/reference/reference_coders.h"

#include "codec/coding_context.h"
#include "codec/lzw_encoder.h"
#include "codec/row_order.h"
#include "common/file_io.h"
#include "common/global_memory.h"
#include "frame/thread_state.h"

namespace wingif::reference {

namespace {

// The encoder table: one block, carved into three parts per slot. The two
// 16-bit parts come first so that both stay aligned; the bytes of the
// suffixes follow them.
constexpr int kHashSlots = 5021;  // prime, so a fixed step visits every slot
constexpr uint32_t kHashCodesBytes = kHashSlots * sizeof(uint16_t);
constexpr uint32_t kPrefixesBytes = 10242;  // only the first 5021 entries are used
constexpr uint32_t kSuffixesBytes = kHashSlots;
constexpr uint32_t kEncoderTableBytes = kHashCodesBytes + kPrefixesBytes + kSuffixesBytes;
static_assert(kEncoderTableBytes == 25305, "encoder table block");

constexpr int kHashShift = 4;
constexpr int kBitsPerByte = 8;
constexpr uint32_t kLowByte = 0xFF;
constexpr int kMinCodeSizeFloor = 2;  // the GIF format allows no smaller size
constexpr uint16_t kLastUsableCode = wingif::kMaxCodes - 1;  // 4095: never assigned

// Stores one finished byte of the code stream; a full data area goes out.
bool StoreDataByte(CodingContext *context, uint8_t value) {
    *context->dataPos++ = value;
    if (--context->dataCount == 0) return FlushDataArea(context) == wingif::kStatusOk;
    return true;
}

// Starts a new string table: width minCodeSize + 1, every slot empty.
void ResetTable(ThreadState *state, uint16_t *nextCode) {
    state->codeSize = ThreadCodes().minCodeSize + 1;
    state->maxCode = static_cast<uint16_t>(kMask[state->codeSize]);
    *nextCode = static_cast<uint16_t>(ThreadCodes().clearCode + 2);
    for (int slot = 0; slot < kHashSlots; ++slot) state->hashCodes[slot] = wingif::kNoCode;
}


/**
 * Finds the slot of the string (prefix, pixel): the slot that holds it, or
 * the empty slot where it belongs. One shift and one XOR give the first
 * slot; collisions step back by a fixed distance derived from it.
 */
int FindHashSlot(uint16_t prefix, uint16_t pixel) {
    ThreadState *state = GetThreadState();
    int slot = (pixel << kHashShift) ^ prefix;
    const int step = slot == 0 ? 1 : kHashSlots - slot;
    for (;;) {
        if (state->hashCodes[slot] == wingif::kNoCode) return slot;
        if (state->prefixes[slot] == prefix && state->suffixes[slot] == (pixel & kLowByte)) return slot;
        slot -= step;
        if (slot < 0) slot += kHashSlots;
    }
}

/**
 * Appends one code of the current width to the bit buffer and stores every
 * finished byte in the data area.
 *
 * \return false only when a full data area could not be written.
 */
bool WriteCode(CodingContext *context, uint16_t code) {
    ThreadState *state = GetThreadState();
    state->bitBuffer |= static_cast<uint32_t>(code) << state->bitCount;
    state->bitCount += state->codeSize;
    while (state->bitCount >= kBitsPerByte) {
        if (!StoreDataByte(context, static_cast<uint8_t>(state->bitBuffer & kLowByte))) return false;
        state->bitBuffer >>= kBitsPerByte;
        state->bitCount -= kBitsPerByte;
    }
    return true;
}

/**
 * Stores the last partial byte of the code stream; its bits above the last
 * code are zero.
 */
bool FlushCodeBits(CodingContext *context) {
    ThreadState *state = GetThreadState();
    if (state->bitCount <= 0) return true;
    bool stored = StoreDataByte(context, static_cast<uint8_t>(state->bitBuffer & kLowByte));
    state->bitBuffer = 0;
    state->bitCount = 0;
    return stored;
}

/**
 * The encoding loop: writes the minimum code size byte, then the code
 * stream from a clear code to the end code.
 *
 * \return 3 when the pixels ran out because every row was given (or the
 *         callback ended the image with 3), 9 when a code or the minimum
 *         code size could not be written, the image has no pixel, or the
 *         callback failed.
 */
int EncodeLzw(CodingContext *context) {
    ThreadState *state = GetThreadState();
    ClearCodingBits(state);

    int minCodeSize = context->pixelDepth * context->planes;
    if (minCodeSize < kMinCodeSizeFloor) minCodeSize = kMinCodeSizeFloor;
    ThreadCodes().minCodeSize = static_cast<uint16_t>(minCodeSize);
    // A file without this byte would be unreadable, so a failed write fails
    // the encode.
    const uint8_t codeSizeByte = static_cast<uint8_t>(minCodeSize);
    if (!wingif::io::WriteAll(context->file, &codeSizeByte, 1)) return wingif::kStatusCodec;

    ThreadCodes().clearCode = static_cast<uint16_t>(1u << minCodeSize);
    ThreadCodes().endCode = static_cast<uint16_t>(ThreadCodes().clearCode + 1);
    // The first clear code goes out at the width of a new table.
    uint16_t nextCode = 0;
    ResetTable(state, &nextCode);

    int rowStatus = wingif::kStatusOk;
    uint16_t prefix = FetchPixel(context, &rowStatus);
    if (prefix == kNoPixel) return wingif::kStatusCodec;

    bool pixelsLeft = true;
    while (pixelsLeft) {
        // A new table, at the start and whenever the last one filled.
        if (!WriteCode(context, ThreadCodes().clearCode)) return wingif::kStatusCodec;
        ResetTable(state, &nextCode);
        for (;;) {
            uint16_t pixel = FetchPixel(context, &rowStatus);
            if (pixel == kNoPixel) {
                pixelsLeft = false;
                break;
            }
            int slot = FindHashSlot(prefix, pixel);
            if (state->hashCodes[slot] != wingif::kNoCode) {
                prefix = state->hashCodes[slot];
                continue;
            }
            if (!WriteCode(context, prefix)) return wingif::kStatusCodec;
            if (nextCode > state->maxCode) {
                ++state->codeSize;
                state->maxCode = static_cast<uint16_t>(kMask[state->codeSize]);
            }
            if (state->codeSize >= wingif::kMaxCodeSize && nextCode == kLastUsableCode) {
                prefix = pixel;
                break;  // the table is full
            }
            if (nextCode <= state->maxCode) {
                state->hashCodes[slot] = nextCode;
                state->prefixes[slot] = prefix;
                state->suffixes[slot] = static_cast<uint8_t>(pixel);
                ++nextCode;
            }
            prefix = pixel;
        }
    }

    // The pixels have run out.
    if (!WriteCode(context, prefix)) return wingif::kStatusCodec;
    // A decoder defines one more entry after reading the last prefix code;
    // when that entry is the last of the width, it reads the end code one
    // bit wider, so the end code is written at that width.
    if (nextCode > state->maxCode && state->codeSize < wingif::kMaxCodeSize) {
        ++state->codeSize;
        state->maxCode = static_cast<uint16_t>(kMask[state->codeSize]);
    }
    if (!WriteCode(context, ThreadCodes().endCode)) return wingif::kStatusCodec;
    if (!FlushCodeBits(context)) return wingif::kStatusCodec;
    return rowStatus == wingif::kStatusNoMoreRows ? wingif::kStatusNoMoreRows : wingif::kStatusCodec;
}

}  // namespace

/**
 * Encodes the image of a prepared context: allocates the encoder table,
 * starts with the first row and runs the loop. The coding block stays for
 * the caller, which writes the rest of the data area and frees it.
 *
 * \return 0 when every row was encoded (or the callback ended the image
 *         with 3 after the first row), 1 when memory ran out, 3 when the
 *         image has no row, 9 as EncodeLzw, or the callback's non-zero
 *         result for the first row.
 */
int RunReferenceEncoder(CodingContext *context) {
    GlobalBlock table = GlobalBlock::AllocateZeroed(kEncoderTableBytes);
    if (!table) return wingif::kStatusNoMemory;
    GlobalLockGuard<uint8_t> bytes(table.get());
    if (!bytes) return wingif::kStatusNoMemory;
    ThreadState *state = GetThreadState();
    state->hashCodes = reinterpret_cast<uint16_t *>(bytes.get());
    state->prefixes = reinterpret_cast<uint16_t *>(bytes.get() + kHashCodesBytes);
    state->suffixes = bytes.get() + kHashCodesBytes + kPrefixesBytes;

    int status = wingif::StartEncoding(context);
    if (status == wingif::kStatusOk) {
        status = EncodeLzw(context);
        if (status == wingif::kStatusNoMoreRows) status = wingif::kStatusOk;
    }
    // The table goes with this call; nothing may reach it afterwards.
    state->hashCodes = nullptr;
    state->suffixes = nullptr;
    state->prefixes = nullptr;
    return status;
}

}  // namespace wingif::reference
