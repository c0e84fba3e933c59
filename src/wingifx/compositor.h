// The canvas operations of playback: a frame's rows drawn onto the canvas
// through its palette (transparent pixels leave the canvas), and the
// rectangles that disposal clears, saves and restores. Every rectangle is
// clipped to the canvas here.
#pragma once

#include "wingifx/document.h"

#include <stddef.h>
#include <stdint.h>

namespace wingif {
namespace animation {

struct Canvas {
    uint32_t *pixels;   // BGRA, width * height, rows packed
    uint32_t width;
    uint32_t height;
};

// A frame's rectangle clipped to the canvas (empty: x0 == x1 or y0 == y1).
struct ClipRect {
    uint32_t x0, y0, x1, y1;
    uint64_t area() const { return static_cast<uint64_t>(x1 - x0) * (y1 - y0); }
};
ClipRect ClipToCanvas(const Canvas &canvas, const FrameRecord &frame);

// Draws frame row y (frame.width indices) onto the canvas.
void DrawRow(const Canvas &canvas, const FrameRecord &frame, const uint32_t palette[256], uint32_t y,
             const uint8_t *indices);

void ClearRect(const Canvas &canvas, const ClipRect &rect);
// Clears the canvas rows of the frame's rows that its data did not reach:
// all but the first `delivered` rows in the frame's row order.
void ClearRowsNotReached(const Canvas &canvas, const FrameRecord &frame, uint32_t delivered);
// Copies the rectangle's pixels out to saved (area() entries) and back.
void SaveRect(const Canvas &canvas, const ClipRect &rect, uint32_t *saved);
void RestoreRect(const Canvas &canvas, const ClipRect &rect, const uint32_t *saved);

}  // namespace animation
}  // namespace wingif
