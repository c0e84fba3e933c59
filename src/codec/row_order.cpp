// Row order of decoding and encoding (see row_order.h).
#include "codec/row_order.h"

#include "common/gif_format.h"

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

}  // namespace

int DeliverRow(CodingContext *context) {
    int result = context->callback(context->rowArea, context->row, context->callbackContext);
    if (result != kStatusOk) return result;
    ResetRowArea(context);
    AdvanceRow(context);
    return kStatusOk;
}

int FetchRow(CodingContext *context) {
    if (context->row >= context->height) return kStatusNoMoreRows;
    ResetRowArea(context);
    const int row = context->row;
    AdvanceRow(context);
    return context->callback(context->rowArea, row, context->callbackContext);
}

}  // namespace wingif
