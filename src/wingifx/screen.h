// Screens of the animation writer: whole logical screens of 32-bit pixels
// (rows of width words, transparent ones 0), the rectangles frames cover
// on them and a pixel's place in one.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace wingif::wingifx {

struct Screen {
    int32_t width;
    int32_t height;
};

struct Rect {
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    uint64_t area() const { return empty() ? 0 : static_cast<uint64_t>(width) * static_cast<uint64_t>(height); }
    bool contains(int32_t x, int32_t y) const { return x >= left && x < left + width && y >= top && y < top + height; }
};

// The smallest rectangle holding both (an empty one holds nothing).
Rect UnionOf(const Rect &a, const Rect &b);

// The offset of pixel (x, y) in a screen.
inline size_t At(int32_t x, int32_t y, Screen s) {
    return static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x);
}

// A frame to write: target, the screen as it should be shown, drawn over
// base, the screen shown before it, covering rect.
struct FramePixels {
    const uint32_t *target;
    const uint32_t *base;
    Screen screen;
    Rect rect;
};

}  // namespace wingif::wingifx
