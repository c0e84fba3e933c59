// Canvas operations of playback (see compositor.h).
#include "wingifx/compositor.h"

#include "common/gif_format.h"

#include <string.h>

namespace wingif {
namespace animation {

// Paints rows of palette indices onto a 32-bit canvas whose rows are packed, and clears, saves and
// restores rectangles of it. ClipToCanvas gives the part of a frame that lies on the canvas, in
// the form the rectangle functions take; DrawRow does its own clipping, one row at a time. Nothing
// is remembered between calls: the caller holds the canvas and the saved pixels.
ClipRect ClipToCanvas(const Canvas &canvas, const FrameRecord &frame) {
    // Both ends stop at limit, so a frame wholly outside gives an empty range: start 12, length 5
    // and limit 10 give 10 and 10.
    auto clip = [](uint32_t start, uint32_t length, uint32_t limit, uint32_t *from, uint32_t *to) {
        const uint32_t end = start + length;   // at most 2 * 65535
        *from = start < limit ? start : limit;
        *to = end < limit ? end : limit;
    };
    ClipRect r;
    clip(frame.left, frame.width, canvas.width, &r.x0, &r.x1);
    clip(frame.top, frame.height, canvas.height, &r.y0, &r.y1);
    return r;
}

namespace {

constexpr uint32_t kSkipStride = 32;

// Copied with memcpy because the indices can start at an address not aligned for a 64-bit read.
uint64_t Load64(const uint8_t *p) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

// Whether the 32 indices at p are all the transparent one (repeated in
// each byte of t).
bool AllTransparent(const uint8_t *p, uint64_t t) {
    // XOR leaves zero only where all eight bytes match, and OR keeps a mismatch from any of the
    // four words.
    return ((Load64(p) ^ t) | (Load64(p + 8) ^ t) | (Load64(p + 16) ^ t) | (Load64(p + 24) ^ t)) == 0;
}

// Paints the indices that are not transparent; runs of the transparent
// one are passed 32 at a time (a sprite over a canvas leaves most of a
// frame transparent: one pixel at a time, such a file drew 9x slower).
void DrawOverTransparent(uint32_t *dst, const uint32_t palette[256], const uint8_t *indices, uint32_t count,
                         uint8_t transparent) {
    // The product repeats the index in all eight bytes: 5 becomes 0x0505050505050505.
    const uint64_t t = 0x0101010101010101ull * transparent;
    uint32_t x = 0;
    while (x < count) {
        // The length is tested first, so the 32-byte look never reads past count.
        if (count - x >= kSkipStride && AllTransparent(indices + x, t)) {
            x += kSkipStride;
            continue;
        }
        // After a mixed block, all 32 pixels are handled singly before the next test, or the few
        // left at the end.
        const uint32_t end = count - x < kSkipStride ? count : x + kSkipStride;
        for (; x < end; ++x) {
            const uint8_t index = indices[x];
            if (index != transparent) dst[x] = palette[index];
        }
    }
}

}  // namespace

// y counts from the frame's top. Only the right and bottom need clipping, as the frame's offsets
// are unsigned. The palette needs all 256 entries, because an index is not checked against a table
// size.
void DrawRow(const Canvas &canvas, const FrameRecord &frame, const uint32_t palette[256], uint32_t y,
             const uint8_t *indices) {
    const uint32_t canvasY = frame.top + y;
    // Without the test on left, the subtraction for count below would wrap for a frame starting
    // past the right edge.
    if (canvasY >= canvas.height || frame.left >= canvas.width) return;
    const uint32_t right = frame.left + static_cast<uint32_t>(frame.width);
    const uint32_t count = (right < canvas.width ? right : canvas.width) - frame.left;
    uint32_t *dst = canvas.pixels + static_cast<size_t>(canvasY) * canvas.width + frame.left;
    if (!frame.has(kFrameTransparent)) {
        for (uint32_t x = 0; x < count; ++x) dst[x] = palette[indices[x]];
        return;
    }
    DrawOverTransparent(dst, palette, indices, count, frame.transparentIndex);
}

void ClearRect(const Canvas &canvas, const ClipRect &rect) {
    const size_t bytes = static_cast<size_t>(rect.x1 - rect.x0) * sizeof(uint32_t);
    if (!bytes) return;
    for (uint32_t y = rect.y0; y < rect.y1; ++y) memset(canvas.pixels + static_cast<size_t>(y) * canvas.width + rect.x0, 0, bytes);
}

// delivered counts rows in the order the file stores them, which for an interlaced frame is not
// top to bottom. With GIF's passes, an 8-row frame arrives as 0, 4, 2, 6, 1, 3, 5, 7, so 3
// delivered rows leave 6, 1, 3, 5 and 7 to clear.
void ClearRowsNotReached(const Canvas &canvas, const FrameRecord &frame, uint32_t delivered) {
    const ClipRect rect = ClipToCanvas(canvas, frame);
    auto clearRow = [&](uint32_t y) {
        const uint32_t canvasY = frame.top + y;
        if (canvasY < rect.y1) ClearRect(canvas, ClipRect{rect.x0, canvasY, rect.x1, canvasY + 1});
    };
    if (!frame.has(kFrameInterlaced)) {
        for (uint32_t y = delivered; y < frame.height; ++y) clearRow(y);
        return;
    }
    uint32_t order = 0;   // the row's place in the file's row order
    // order advances for rows already delivered too, so it stays the row's place in the file
    // across all passes.
    for (int pass = 0; pass < kInterlacePasses; ++pass)
        for (uint32_t y = static_cast<uint32_t>(kInterlaceFirstRow[pass]); y < frame.height;
             y += static_cast<uint32_t>(kInterlaceStep[pass]), ++order)
            if (order >= delivered) clearRow(y);
}

// Rows go into saved without gaps, so it needs room for the rectangle's width times its height in
// pixels.
void SaveRect(const Canvas &canvas, const ClipRect &rect, uint32_t *saved) {
    const size_t width = rect.x1 - rect.x0;
    if (!width) return;
    for (uint32_t y = rect.y0; y < rect.y1; ++y, saved += width)
        memcpy(saved, canvas.pixels + static_cast<size_t>(y) * canvas.width + rect.x0, width * sizeof(uint32_t));
}

// Takes the same rectangle as SaveRect did, since its width alone tells where each saved row
// starts.
void RestoreRect(const Canvas &canvas, const ClipRect &rect, const uint32_t *saved) {
    const size_t width = rect.x1 - rect.x0;
    if (!width) return;
    for (uint32_t y = rect.y0; y < rect.y1; ++y, saved += width)
        memcpy(canvas.pixels + static_cast<size_t>(y) * canvas.width + rect.x0, saved, width * sizeof(uint32_t));
}

}  // namespace animation
}  // namespace wingif
