// The reference decoder's side of the row area: decoded pixels are packed into the
// current row at 1, 4 or 8 bits, and each finished row is handed to the
// caller's LineCallback in the file's sequential or interlaced order.
#include "codec/reference/reference_coders.h"

#include "codec/coding_context.h"
#include "codec/row_order.h"
#include "frame/thread_state.h"

namespace wingif::reference {

namespace {

constexpr int kBitsPerByte = 8;

// Stores the packed byte held in the accumulator and empties it.
void StorePackedByte(CodingContext *context, ThreadState *state) {
    *context->rowPos++ = static_cast<uint8_t>(state->pixelAccumulator);
    context->rowBytesLeft--;
    state->pixelAccumulator = 0;
    state->pixelBitCount = 0;
}

// Pixels that have no row to go to: any pixel of an image 0 pixels wide,
// and those that follow the image's last row in a corrupt stream.
bool HasNoRow(const CodingContext *context) {
    return context->width <= 0 || context->row < 0 || context->row >= context->height;
}

}  // namespace

int StorePixel(CodingContext *context, uint8_t pixel) {
    if (HasNoRow(context)) return wingif::kStatusOk;
    ThreadState *state = GetThreadState();
    const int depth = context->pixelDepth;
    if (depth == 8) {
        *context->rowPos++ = pixel;
        context->rowBytesLeft--;
    } else {
        // Masked to the row's depth, so that a corrupt index cannot spill
        // into its neighbour's bits.
        state->pixelAccumulator = static_cast<uint16_t>((state->pixelAccumulator << depth) | (pixel & kMask[depth]));
        state->pixelBitCount += depth;
        if (state->pixelBitCount == kBitsPerByte) StorePackedByte(context, state);
        if (--context->pixelsLeft == 0 && state->pixelBitCount > 0) {
            // The row ends inside a byte: its pixels take the high bits.
            state->pixelAccumulator = static_cast<uint16_t>(state->pixelAccumulator << (kBitsPerByte - state->pixelBitCount));
            StorePackedByte(context, state);
        }
    }
    if (context->rowBytesLeft != 0) return wingif::kStatusOk;
    if (context->showProgress) {
        StepProgress(context, context->progressPos);
        context->progressPos++;
    }
    return wingif::DeliverRow(context);
}

}  // namespace wingif::reference
