// A canvas reduced (or enlarged) to another size by area averaging: each
// output pixel is the mean of the canvas area it covers, every canvas
// pixel weighted by the part of it inside. Canvas pixels are opaque or
// 0,0,0,0, so averaging their BGRA averages premultiplied colour; the
// straight form divides the colour by the averaged alpha. Whole numbers
// throughout: on a common axis of canvas size x output size, a canvas
// pixel spans `outSize` units and an output pixel `canvasSize`, so every
// overlap is a whole number and a mean is one division.
#pragma once

#include "wingifx/compositor.h"
#include "wingifx/pod_array.h"

#include <stddef.h>
#include <stdint.h>

namespace wingif {
namespace animation {

struct OutputRect {
    uint32_t x0, y0, x1, y1;   // output pixels, x1 and y1 past the last
};

class AreaReducer {
public:
    // The bytes Reduce needs for outputs width pixels wide.
    static uint64_t ScratchBytes(uint32_t width);
    // An output of width x height; false when its scratch cannot be had.
    bool Start(uint32_t width, uint32_t height, bool straight);
    // Writes the output pixels of rect (BGRA, row y at out + y * stride)
    // from canvas, reading only the canvas rows and columns they cover.
    void Reduce(const Canvas &canvas, const OutputRect &rect, uint8_t *out, ptrdiff_t stride);
    // The output pixels that cover a rectangle of the canvas.
    OutputRect Covering(const Canvas &canvas, const ClipRect &dirty) const;
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    bool straight() const { return straight_; }

private:
    void AddRow(const uint32_t *row, const Canvas &canvas, const OutputRect &rect, uint64_t weight);
    void Emit(const Canvas &canvas, const OutputRect &rect, uint8_t *dst);

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    bool straight_ = false;
    ByteBlock scratch_;   // the sums of the output row being made, 4 per pixel
};

}  // namespace animation
}  // namespace wingif
