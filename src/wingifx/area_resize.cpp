// Area averaging (see area_resize.h): separable, across then down, in
// doubles; the weights of an output pixel are the lengths of the source
// pixels' overlap with its span, divided by the span.
#include "wingifx/area_resize.h"

#include <math.h>
#include <string.h>

namespace wingif {
namespace animation {

// Resamples a BGRA image through weights worked out beforehand. Prepare has Spans turn each axis
// into taps, one per output pixel, with the weights of both axes in one shared array, and sizes
// the scratch row. Resize then walks the output rows, gets each source row it needs from Across,
// adds them up by the row weights and divides the alpha back out. Prepare must have succeeded
// first, since Resize takes its sizes, taps and scratch space from it.
bool AreaResizer::Spans(uint32_t from, uint32_t to, PodArray<Tap> *taps) {
    const double scale = static_cast<double>(from) / to;
    for (uint32_t i = 0; i < to; ++i) {
        const double start = i * scale, end = (i + 1) * scale;
        uint32_t first = static_cast<uint32_t>(floor(start));
        uint32_t last = static_cast<uint32_t>(ceil(end));
        if (last > from) last = from;
        // Keeps a span at least one pixel long and inside the source, even if rounding makes its
        // bounds meet.
        if (first >= last) first = last - 1;
        Tap tap = {first, last - first, static_cast<uint32_t>(weights_.size())};
        for (uint32_t s = first; s < last; ++s) {
            // From 5 pixels to 2 the scale is 2.5: output 0 covers 0 to 2.5, so pixels 0, 1 and 2
            // overlap it by 1, 1 and 0.5 and weigh 0.4, 0.4 and 0.2.
            const double lo = s > start ? s : start, hi = s + 1.0 < end ? s + 1.0 : end;
            const double w = (hi - lo) / scale;
            if (!weights_.Push(w > 0 ? w : 0)) return false;
        }
        if (!taps->Push(tap)) return false;
    }
    return true;
}

bool AreaResizer::Prepare(uint32_t fromWidth, uint32_t fromHeight, uint32_t toWidth, uint32_t toHeight) {
    fromWidth_ = fromWidth, fromHeight_ = fromHeight, toWidth_ = toWidth, toHeight_ = toHeight;
    if (!Spans(fromWidth, toWidth, &columns_) || !Spans(fromHeight, toHeight, &rows_)) return false;
    // Eight doubles a pixel: the first half is the row Across fills, the second the running sums.
    for (uint64_t i = 0; i < static_cast<uint64_t>(toWidth) * 8; ++i)
        if (!row_.Push(0)) return false;
    return true;
}

// Source row y across into out (toWidth_ pixels, premultiplied).
void AreaResizer::Across(const uint32_t *src, double *out) const {
    for (uint32_t x = 0; x < toWidth_; ++x) {
        const Tap &t = columns_[x];
        double sum[4] = {0, 0, 0, 0};
        for (uint32_t k = 0; k < t.count; ++k) {
            const uint32_t p = src[t.first + k];
            // Alpha stays on its 0 to 255 scale, so sum[3] ends as the mean alpha that Resize
            // divides by.
            const double a = (p >> 24) * weights_[t.at + k];
            sum[0] += (p & 0xFF) * a, sum[1] += ((p >> 8) & 0xFF) * a, sum[2] += ((p >> 16) & 0xFF) * a;
            sum[3] += a;
        }
        memcpy(out + 4 * x, sum, sizeof sum);
    }
}

void AreaResizer::Resize(const uint32_t *from, uint32_t *to) {
    double *across = &row_[0], *down = &row_[static_cast<size_t>(toWidth_) * 4];
    uint32_t acrossRow = UINT32_MAX;   // the source row in across
    for (uint32_t y = 0; y < toHeight_; ++y) {
        const Tap &t = rows_[y];
        memset(down, 0, static_cast<size_t>(toWidth_) * 4 * sizeof(double));
        for (uint32_t k = 0; k < t.count; ++k) {
            // Neighbouring output rows can share a source row: from 5 rows to 2, row 2 ends the
            // first span and starts the second, and is resampled once.
            if (acrossRow != t.first + k) {
                acrossRow = t.first + k;
                Across(from + static_cast<size_t>(acrossRow) * fromWidth_, across);
            }
            const double w = weights_[t.at + k];
            for (size_t i = 0; i < static_cast<size_t>(toWidth_) * 4; ++i) down[i] += across[i] * w;
        }
        for (uint32_t x = 0; x < toWidth_; ++x) {
            const double *sum = down + 4 * x;
            uint32_t pixel = 0;
            // An alpha that would round to 0 leaves the pixel all zero, which also avoids dividing
            // by zero.
            if (sum[3] >= 0.5) {
                uint32_t channels[4];
                for (int c = 0; c < 3; ++c) {
                    // Half opaque red, half transparent sums to 127.5 * 255 red and 127.5 alpha:
                    // red comes back as 255, alpha rounds to 128.
                    const double v = sum[c] / sum[3] + 0.5;
                    channels[c] = static_cast<uint32_t>(v > 255 ? 255 : v);
                }
                const double alpha = sum[3] + 0.5;
                channels[3] = static_cast<uint32_t>(alpha > 255 ? 255 : alpha);
                pixel = channels[0] | channels[1] << 8 | channels[2] << 16 | channels[3] << 24;
            }
            to[static_cast<size_t>(y) * toWidth_ + x] = pixel;
        }
    }
}

}  // namespace animation
}  // namespace wingif
