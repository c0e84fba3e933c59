// The order in which an image's rows meet the caller's LineCallback, the
// same for decoding and encoding: rows 0 to height - 1, or the four
// interlace passes of the GIF format.
#pragma once

#include "codec/coding_context.h"

namespace wingif {

// Hands the finished row in the row area to the callback as context->row,
// then readies the row area for the next row and steps context->row to it.
// Returns the callback's result as CallbackStatus reads it (on one that is
// not kStatusOk nothing is stepped), or kStatusNoMoreRows once the image's
// last row has gone out: the image is complete, and no code after it is
// read.
int DeliverRow(CodingContext *context);

// An image of no pixel (0 wide or 0 high) is complete before any code.
bool ImageHasNoPixel(const CodingContext *context);

// Asks the callback for the row context->row into the row area, after
// readying the row area and stepping context->row to the row after it.
// Returns the callback's result as CallbackStatus reads it, or
// kStatusNoMoreRows when every row has
// been fetched (the callback is not called then). A callback that ends the
// image with 3 after the first row: a sequential image's height becomes
// the rows fetched before it (kStatusNoMoreRows); an interlaced image
// goes on with rows of colour index 0 (kStatusOk).
int FetchRow(CodingContext *context);

}  // namespace wingif
