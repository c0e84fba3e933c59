// The reference encoder's side of the rows: rows are asked from the caller's LineCallback
// one at a time, and their packed pixels are taken one by one for the LZW
// encoder. The progress window steps once per row.
#include "codec/reference/reference_coders.h"

#include "codec/coding_context.h"
#include "codec/row_order.h"
#include "frame/thread_state.h"

namespace wingif::reference {

namespace {

constexpr int kBitsPerByte = 8;

}  // namespace

/**
 * Takes the next pixel of the image, fetching rows as they are used up.
 * Pixels are cut from the top of a 16-bit accumulator, leftmost pixel in
 * the most significant bits; the bits after a row's last pixel are skipped.
 *
 * \return the pixel (0..255), or kNoPixel with *status set to the
 *         row status that ended the rows (3 after the last row).
 */
uint16_t FetchPixel(CodingContext *context, int *status) {
    ThreadState *state = GetThreadState();
    const int width = ThreadCodes().minCodeSize > 2 ? ThreadCodes().minCodeSize : 1;
    while (state->pixelBitCount < width) {
        if (context->rowBytesLeft == 0) {
            if (context->showProgress) StepProgress(context, ++context->progressPos);
            int rowStatus = wingif::FetchRow(context);
            if (rowStatus != wingif::kStatusOk) {
                *status = rowStatus;
                return kNoPixel;
            }
            continue;  // a row of no bytes (width 0) fetches the next one
        }
        state->pixelAccumulator = static_cast<uint16_t>((state->pixelAccumulator << kBitsPerByte) | *context->rowPos);
        ++context->rowPos;
        --context->rowBytesLeft;
        state->pixelBitCount += kBitsPerByte;
    }
    state->pixelBitCount -= width;
    uint16_t pixel = static_cast<uint16_t>((state->pixelAccumulator >> state->pixelBitCount) & kMask[width]);
    if (--context->pixelsLeft == 0) state->pixelBitCount = 0;
    *status = wingif::kStatusOk;
    return pixel;
}

}  // namespace wingif::reference
