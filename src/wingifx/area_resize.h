// Resizing a BGRA canvas by area averaging: each output pixel is the mean
// of the source area it covers (fractional at its edges), colours weighted
// by their alpha, so that transparent pixels lend no colour.
#pragma once

#include <stdint.h>

#include "wingifx/pod_array.h"

namespace wingif {
namespace animation {

class AreaResizer {
public:
    // False without memory. Sizes are at least 1.
    bool Prepare(uint32_t fromWidth, uint32_t fromHeight, uint32_t toWidth, uint32_t toHeight);
    // from: fromWidth x fromHeight packed rows; to: toWidth x toHeight.
    void Resize(const uint32_t *from, uint32_t *to);

private:
    struct Tap {
        uint32_t first;   // the first source pixel of the span
        uint32_t count;
        uint32_t at;      // its weights in weights_
    };
    bool Spans(uint32_t from, uint32_t to, PodArray<Tap> *taps);
    void Across(const uint32_t *src, double *out) const;

    uint32_t fromWidth_ = 0, fromHeight_ = 0, toWidth_ = 0, toHeight_ = 0;
    PodArray<Tap> columns_, rows_;
    PodArray<double> weights_;
    PodArray<double> row_;   // a source row across and an output row's sums, premultiplied: 4 a pixel each
};

}  // namespace animation
}  // namespace wingif
