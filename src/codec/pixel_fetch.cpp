// The row side of encoding: rows are asked from the caller's LineCallback
// one at a time, and their packed pixels are taken one by one for the LZW
// encoder. The progress window steps once per row.
#include "codec/coding_context.h"
#include "frame/thread_state.h"

#include <string.h>

namespace {

// Interlace passes of the GIF standard: first row and step of each.
constexpr int kInterlacePasses = 4;
constexpr int kPassFirstRow[kInterlacePasses] = {0, 4, 2, 1};
constexpr int kPassStep[kInterlacePasses] = {8, 8, 4, 2};
constexpr int kLastPass = kInterlacePasses - 1;
constexpr int kBitsPerByte = 8;

// The row fetched after context->row. An interlaced image is written in the
// order it is stored, so that its file decodes to the picture: passes that
// hold no row are skipped, and after the last row of the last pass row lies
// at or beyond height.
void AdvanceRow(CodingContext *context) {
    if (!context->interlaced) {
        ++context->row;
        return;
    }
    context->row += kPassStep[context->pass];
    while (context->row >= context->height && context->pass < kLastPass) {
        ++context->pass;
        context->row = kPassFirstRow[context->pass];
    }
}

// The rows of an interlaced image after its callback ended it.
int WINAPI ZeroRow(BYTE *line, int, void *context) {
    memset(line, 0, static_cast<size_t>(static_cast<const CodingContext *>(context)->rowBytes));
    return wingif::kStatusOk;
}

}  // namespace

/**
 * Asks the callback for the next row of the image into the row area.
 *
 * \return 0 when the callback supplied it, 3 when every row has been
 *         fetched (or the callback ended a sequential image: height is
 *         then the rows fetched), or the callback's own non-zero result. The row counters
 *         are prepared before the call, whatever it returns.
 */
int FetchRow(CodingContext *context) {
    if (context->row >= context->height) return wingif::kStatusNoMoreRows;
    context->rowBytesLeft = context->rowBytes;
    context->pixelsLeft = context->width;
    context->rowPos = context->rowArea;
    int row = context->row;
    AdvanceRow(context);
    int result = context->callback(context->rowArea, row, context->callbackContext);
    // A callback that ends the image after its first row: a sequential
    // image ends at this row (the file's height is rewritten to match); an
    // interlaced one keeps its height, so that every row given stays where
    // it belongs, and the rows not given are colour index 0.
    if (result == wingif::kStatusNoMoreRows && row > 0) {
        if (!context->interlaced) {
            context->height = row;
            return result;
        }
        context->callback = ZeroRow;
        context->callbackContext = context;
        return ZeroRow(context->rowArea, row, context);
    }
    return result;
}

/**
 * Takes the next pixel of the image, fetching rows as they are used up.
 * Pixels are cut from the top of a 16-bit accumulator, leftmost pixel in
 * the most significant bits; the bits after a row's last pixel are skipped.
 *
 * \return the pixel (0..255), or wingif::kNoPixel with *status set to the
 *         FetchRow status that ended the rows (3 after the last row).
 */
uint16_t FetchPixel(CodingContext *context, int *status) {
    ThreadState *state = GetThreadState();
    const int width = state->minCodeSize > 2 ? state->minCodeSize : 1;
    while (state->pixelBitCount < width) {
        if (context->rowBytesLeft == 0) {
            if (context->showProgress) StepProgress(context, ++context->progressPos);
            int rowStatus = FetchRow(context);
            if (rowStatus != wingif::kStatusOk) {
                *status = rowStatus;
                return wingif::kNoPixel;
            }
            continue;  // a row of no bytes (width 0) fetches the next one
        }
        state->pixelAccumulator = static_cast<uint16_t>((state->pixelAccumulator << kBitsPerByte) | *context->rowPos);
        ++context->rowPos;
        --context->rowBytesLeft;
        state->pixelBitCount += kBitsPerByte;
    }
    state->pixelBitCount -= width;
    uint16_t pixel = static_cast<uint16_t>((state->pixelAccumulator >> state->pixelBitCount) & wingif::kMask[width]);
    if (--context->pixelsLeft == 0) state->pixelBitCount = 0;
    *status = wingif::kStatusOk;
    return pixel;
}
