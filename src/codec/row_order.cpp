// Row order of decoding and encoding (see row_order.h).
#include "codec/row_order.h"

#include "common/gif_format.h"

#include <string.h>

namespace wingif {

namespace {

constexpr int kLastPass = kInterlacePasses - 1;

// Starts the row area afresh for the next row.
void ResetRowArea(CodingContext *context) {
    context->rowBytesLeft = context->rowBytes;
    context->pixelsLeft = context->width;
    context->rowPos = context->rowArea;
}

// Steps context->row to the row after it in the image's order. Passes
// that hold no row of the image are skipped; after the last row of the
// last pass the row lies at or beyond height.
void AdvanceRow(CodingContext *context) {
    if (!context->interlaced) {
        ++context->row;
        return;
    }
    context->row += kInterlaceStep[context->pass];
    while (context->row >= context->height && context->pass < kLastPass) {
        ++context->pass;
        context->row = kInterlaceFirstRow[context->pass];
    }
}

// The rows of an interlaced image after its callback ended it.
int WINAPI ZeroRow(BYTE *line, int, void *context) {
    memset(line, 0, static_cast<size_t>(static_cast<const CodingContext *>(context)->rowBytes));
    return GIF_OK;
}

}  // namespace

int CallbackStatus(CodingContext *context, int result) {
    if (result == GIF_OK) return kStatusOk;
    if (result == GIF_ERR_INDEX) return kStatusNoMoreRows;
    context->callbackResult = result;
    return kStatusCallbackFailed;
}

int GifErrorOf(int status, int callbackResult) {
    switch (status) {
    case kStatusOk: return GIF_OK;
    case kStatusNoMoreRows: return GIF_ERR_INDEX;
    case kStatusEndOfData: return GIF_ERR_STRIP;
    case kStatusNoMemory: return GIF_ERR_NO_MEMORY;
    case kStatusEof: return GIF_ERR_EOF;
    case kStatusCallbackFailed: return callbackResult;
    default: return GIF_ERR_CODEC;
    }
}

int DeliverRow(CodingContext *context) {
    const int result = CallbackStatus(context, context->callback(context->rowArea, context->row, context->callbackContext));
    if (result != kStatusOk) return result;
    ResetRowArea(context);
    AdvanceRow(context);
    return context->row >= context->height ? kStatusNoMoreRows : kStatusOk;
}

bool ImageHasNoPixel(const CodingContext *context) { return context->width <= 0 || context->height <= 0; }

int FetchRow(CodingContext *context) {
    if (context->row >= context->height) return kStatusNoMoreRows;
    ResetRowArea(context);
    const int row = context->row;
    AdvanceRow(context);
    const int result = CallbackStatus(context, context->callback(context->rowArea, row, context->callbackContext));
    // A callback that ends the image after its first row: a sequential
    // image ends at this row (the file's height is rewritten to match); an
    // interlaced one keeps its height, so that every row given stays where
    // it belongs, and the rows not given are colour index 0.
    if (result == kStatusNoMoreRows && row > 0) {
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

}  // namespace wingif
