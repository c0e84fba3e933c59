// The decoder's side of the rows (see lzw_decoder_rows.h).
#include "codec/lzw_decoder_rows.h"
#include "codec/row_order.h"

#include <string.h>

namespace wingif {
namespace lzw {

namespace {

// Packs a gathered row of one byte per pixel into the row area. Pixels are
// masked to the row's depth, so a stray high bit cannot reach a neighbour.
void PackRow(const uint8_t *pixels, int width, int depth, uint8_t *row) {
    if (depth == 4) {
        int pairs = width / 2;
        for (int i = 0; i < pairs; ++i)
            row[i] = static_cast<uint8_t>(((pixels[2 * i] & 0x0F) << 4) | (pixels[2 * i + 1] & 0x0F));
        if (width & 1) row[pairs] = static_cast<uint8_t>((pixels[width - 1] & 0x0F) << 4);
        return;
    }
    // 1 bit: eight pixels to a byte, leftmost in the top bit. The gathered
    // row has slack behind it, so a full 8-byte load is safe; the multiply
    // moves bit 0 of each byte into one byte, leftmost pixel highest.
    int full = width / 8;
    for (int i = 0; i < full; ++i) {
        uint64_t v = Load64(pixels + 8 * i) & 0x0101010101010101ull;
        row[i] = static_cast<uint8_t>((v * 0x8040201008040201ull) >> 56);
    }
    int rest = width & 7;
    if (rest) {
        uint8_t byte = 0;
        for (int j = 0; j < rest; ++j) byte |= static_cast<uint8_t>((pixels[8 * full + j] & 1) << (7 - j));
        row[full] = byte;
    }
}

}  // namespace

// Sets the row window for a new row, or drops every further pixel once
// the last row has gone out.
void BeginRow(LzwDecoder *d) {
    CodingContext *c = d->context;
    if (c->row >= c->height || c->width <= 0) {
        d->out = d->outEnd = d->directEnd = d->fastEnd = d->tailEnd = d->line;
        return;
    }
    d->out = d->line;
    d->outEnd = d->line + c->width;
    // Gathering straight into the row area must not touch the spare bytes
    // behind it, which belong to the callback; the private gathering row
    // has slack of its own.
    d->directEnd = d->outEnd;
    const bool wide = c->width > static_cast<int32_t>(wingif::lzw::kChunkBytes);
    if (d->pixelDepth == 8) d->directEnd = wide ? d->outEnd - (wingif::lzw::kChunkBytes - 1) : d->line;
    // A string placed below fastEnd also ends before the row does. Past
    // it, a short string that ends before the row does is merged into the
    // 8 bytes that end with it, which lie inside the row once it is at
    // least two chunks wide.
    d->fastEnd = wide ? d->outEnd - wingif::lzw::kChunkBytes : d->line;
    d->tailEnd = c->width >= static_cast<int32_t>(2 * wingif::lzw::kChunkBytes) ? d->outEnd : d->line;
}

// A complete row: pack, step the progress bar, hand it over.
int FinishRow(LzwDecoder *d) {
    CodingContext *c = d->context;
    if (d->pixelDepth != 8) PackRow(d->line, c->width, d->pixelDepth, c->rowArea);
    if (c->showProgress) {
        StepProgress(c, c->progressPos);
        c->progressPos++;
    }
    int result = DeliverRow(c);
    if (result != wingif::kStatusOk) return result;
    BeginRow(d);
    return wingif::kStatusOk;
}

// Copies n pixels into the rows, finishing rows as they fill.
int EmitPixels(LzwDecoder *d, const uint8_t *src, uint32_t n) {
    while (n > 0) {
        if (d->out == d->outEnd) return wingif::kStatusOk;   // past the last row: dropped
        uint32_t room = static_cast<uint32_t>(d->outEnd - d->out);
        uint32_t k = n < room ? n : room;
        memcpy(d->out, src, k);
        d->out += k;
        src += k;
        n -= k;
        if (d->out == d->outEnd) {
            int result = FinishRow(d);
            if (result != wingif::kStatusOk) return result;
        }
    }
    return wingif::kStatusOk;
}

}  // namespace lzw
}  // namespace wingif
