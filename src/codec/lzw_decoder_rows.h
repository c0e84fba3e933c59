// The decoder's working state and its side of the rows: pixels
// gather straight in the row area (8 bits) or one byte per pixel in a
// private row that is packed when complete (1 and 4 bits).
#pragma once

#include "codec/coding_context.h"
#include "codec/data_fill.h"
#include "codec/lzw_tables.h"

#include <stdint.h>

namespace wingif {
namespace lzw {

// One decode's working state; locals of the loop live in registers.
struct LzwDecoder {
    CodingContext *context;
    DecoderTables *tables;
    uint8_t *line;        // where pixels of the current row gather
    uint8_t *out;         // next pixel of the current row
    uint8_t *outEnd;      // end of the current row; == out when pixels are dropped
    uint8_t *directEnd;   // a chunked copy may start only if it ends by here
    uint8_t *fastEnd;     // one 8-byte store below here stays inside the row
    uint8_t *tailEnd;     // a string that ends below here may be merged into the row's last bytes
    int pixelDepth;
    // Bit reader, mirrors of dataPos / dataCount.
    BitWord bits;
    uint32_t bitCount;
    const uint8_t *dataPos;
    int32_t dataCount;
    ReadAhead ahead;
    // LZW state.
    uint32_t clearCode;
    uint32_t codeSize;
    uint32_t nextCode;
    uint32_t prev;         // the last code
    uint32_t firstPixel;   // the first pixel of the last code's string
    uint32_t code;         // the code in hand between the loops
};

// Sets the row window for a new row, or drops every further pixel once
// the last row has gone out.
void BeginRow(LzwDecoder *d);

// A complete row: pack, step the progress bar, hand it over; the row
// status.
int FinishRow(LzwDecoder *d);

// Copies n pixels into the rows, finishing rows as they fill.
int EmitPixels(LzwDecoder *d, const uint8_t *src, uint32_t n);

inline int EmitPixel(LzwDecoder *d, uint8_t pixel) {
    if (d->out == d->outEnd) return kStatusOk;
    *d->out++ = pixel;
    return d->out == d->outEnd ? FinishRow(d) : kStatusOk;
}

}  // namespace lzw
}  // namespace wingif
