// The reference LZW decoder: codes are read least significant bit first
// from the data area, expanded through the prefix and suffix tables and
// handed pixel by pixel to StorePixel; every leniency towards unusual
// streams is spelled out step by step.
#include "codec/reference/reference_coders.h"
#include "codec/row_order.h"

#include "codec/coding_context.h"
#include "common/global_memory.h"
#include "frame/thread_state.h"

namespace wingif::reference {

namespace {

// The decoder's table block. The prefix table comes first so that its
// 16-bit entries are aligned; the suffix table of 5021 bytes and the
// prefix table of 5121 entries leave room beyond the 4096 codes in use.
constexpr uint32_t kStackBytes = wingif::kMaxCodes;
constexpr uint32_t kPrefixBytes = 10242;
constexpr uint32_t kSuffixBytes = 5021;
constexpr uint32_t kTableBlockBytes = kStackBytes + kPrefixBytes + kSuffixBytes;   // 19359
constexpr uint32_t kPrefixOffset = kStackBytes;
constexpr uint32_t kSuffixOffset = kStackBytes + kPrefixBytes;

// Larger minimum code sizes would need codes wider than 12 bits.
constexpr int kMaxMinCodeSize = wingif::kMaxCodeSize - 1;
constexpr int kUnwindOverflow = -1;
constexpr int kBitsPerByte = 8;
constexpr uint16_t kPixelMask = 0xFF;

void SetCodeSize(ThreadState *state, int codeSize) {
    state->codeSize = codeSize;
    state->maxCode = static_cast<uint16_t>((1u << codeSize) - 1);
}

// Hands the pixels stack[top] down to stack[0] to the row store.
int StoreString(CodingContext *context, const uint8_t *stack, int top) {
    for (int i = top; i >= 0; --i) {
        int result = StorePixel(context, stack[i]);
        if (result != wingif::kStatusOk) return result;
    }
    return wingif::kStatusOk;
}

int StartDecoding(CodingContext *context) {
    int status = AllocateCodingBuffers(context);
    if (status != wingif::kStatusOk) return status;
    context->endOfData = 0;
    context->dataCut = 0;
    // A cut first fill still decodes the sub-blocks it read.
    if (FillDataArea(context) != wingif::kStatusOk && context->dataCount == 0) return wingif::kStatusEof;
    context->pixelsLeft = context->width;
    context->rowBytesLeft = context->rowBytes;
    context->rowPos = context->rowArea;
    context->dataPos = context->dataArea;
    return wingif::kStatusOk;
}

uint16_t ReadCode(CodingContext *context) {
    ThreadState *state = GetThreadState();
    while (state->bitCount < state->codeSize) {
        // Nothing follows: after the terminator the image ends; after a
        // cut it is broken off.
        if (context->dataCount == 0) return context->dataCut ? wingif::kNoCode : ThreadCodes().endCode;
        state->bitBuffer |= static_cast<uint32_t>(*context->dataPos) << state->bitCount;
        context->dataPos++;
        state->bitCount += kBitsPerByte;
        context->dataCount--;
        // When the terminator was already read (status 4) or the file was
        // cut, nothing more comes, but a code that this last byte
        // completes is still decoded: a valid image often ends with its
        // last code and the end code in one byte.
        if (context->dataCount == 0) FillDataArea(context);
    }
    uint16_t code = static_cast<uint16_t>(state->bitBuffer & kMask[state->codeSize]);
    state->bitBuffer >>= state->codeSize;
    state->bitCount -= state->codeSize;
    return code;
}

int UnwindString(int position, uint16_t code) {
    ThreadState *state = GetThreadState();
    while (code >= ThreadCodes().clearCode) {
        if (position == wingif::kMaxCodes) return kUnwindOverflow;
        state->stack[position] = state->suffixes[code];
        code = state->prefixes[code];
        position++;
    }
    if (position == wingif::kMaxCodes) return kUnwindOverflow;
    state->stack[position] = static_cast<uint8_t>(code & kPixelMask);
    return position;
}

int DecodeLzw(CodingContext *context) {
    ThreadState *state = GetThreadState();
    ClearCodingBits(state);
    if (context->fileCodeSize < 0 || context->fileCodeSize > kMaxMinCodeSize) return wingif::kStatusCodec;
    if (wingif::ImageHasNoPixel(context)) return wingif::kStatusOk;

    ThreadCodes().minCodeSize = static_cast<uint16_t>(context->fileCodeSize);
    SetCodeSize(state, ThreadCodes().minCodeSize + 1);
    ThreadCodes().clearCode = static_cast<uint16_t>(1u << ThreadCodes().minCodeSize);
    ThreadCodes().endCode = static_cast<uint16_t>(ThreadCodes().clearCode + 1);
    const uint16_t firstFreeCode = static_cast<uint16_t>(ThreadCodes().clearCode + 2);
    uint16_t nextCode = firstFreeCode;
    uint16_t previousCode = 0;
    uint8_t firstPixel = 0;
    // Many encoders leave out the leading clear code; their first code is
    // a pixel, exactly as after a clear, or the image decodes wrongly.
    bool afterClear = true;

    for (;;) {
        uint16_t code = ReadCode(context);
        if (code == ThreadCodes().endCode) return wingif::kStatusOk;
        // The data ran out at a cut before the image was complete.
        if (code == wingif::kNoCode) return wingif::kStatusEof;
        if (code == ThreadCodes().clearCode) {
            // Two clears in a row act as one.
            afterClear = true;
            SetCodeSize(state, ThreadCodes().minCodeSize + 1);
            nextCode = firstFreeCode;
            continue;
        }
        if (afterClear) {
            // The first code after a clear is a pixel as it stands; it
            // defines no entry.
            afterClear = false;
            previousCode = code;
            firstPixel = static_cast<uint8_t>(code & kPixelMask);
            int result = StorePixel(context, firstPixel);
            if (result != wingif::kStatusOk) return result;
            continue;
        }

        int top;
        if (code >= nextCode) {
            // Not defined yet (or beyond): the previous string followed by
            // its own first pixel.
            state->stack[0] = firstPixel;
            top = UnwindString(1, previousCode);
        } else {
            top = UnwindString(0, code);
        }
        if (top == kUnwindOverflow) return wingif::kStatusCodec;
        firstPixel = state->stack[top];
        int result = StoreString(context, state->stack, top);
        if (result != wingif::kStatusOk) return result;

        // A full table stays as it is until the next clear code.
        if (nextCode <= state->maxCode) {
            state->prefixes[nextCode] = previousCode;
            state->suffixes[nextCode] = firstPixel;
            nextCode++;
            if (nextCode > state->maxCode && state->codeSize < wingif::kMaxCodeSize) SetCodeSize(state, state->codeSize + 1);
        }
        previousCode = code;
    }
}

}  // namespace

int RunReferenceDecoder(CodingContext *context) {
    ThreadState *state = GetThreadState();
    if (!state) return wingif::kStatusNoMemory;
    GlobalBlock tables = GlobalBlock::AllocateZeroed(kTableBlockBytes);
    if (!tables) return wingif::kStatusNoMemory;
    GlobalLockGuard<uint8_t> base(tables.get());
    if (!base) return wingif::kStatusNoMemory;
    state->stack = base.get();
    state->prefixes = reinterpret_cast<uint16_t *>(base.get() + kPrefixOffset);
    state->suffixes = base.get() + kSuffixOffset;

    int status = StartDecoding(context);
    if (status == wingif::kStatusOk) {
        status = DecodeLzw(context);
        // A callback that ends the image early ends it as a success.
        if (status == wingif::kStatusNoMoreRows) status = wingif::kStatusOk;
    }
    // The tables go with the block; nothing may reach them afterwards.
    state->stack = nullptr;
    state->prefixes = nullptr;
    state->suffixes = nullptr;
    return status;
}

}  // namespace wingif::reference
