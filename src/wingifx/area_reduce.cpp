// Area averaging (see area_reduce.h).
#include "wingifx/area_reduce.h"

#include <string.h>

namespace wingif {
namespace animation {

namespace {

constexpr int kChannels = 4;

uint32_t Min(uint64_t a, uint64_t b) { return static_cast<uint32_t>(a < b ? a : b); }

}  // namespace

uint64_t AreaReducer::ScratchBytes(uint32_t width) { return static_cast<uint64_t>(width) * kChannels * sizeof(uint64_t); }

bool AreaReducer::Start(uint32_t width, uint32_t height, bool straight) {
    const uint64_t bytes = ScratchBytes(width);
    if (scratch_.size() < bytes && !scratch_.Allocate(bytes)) return false;
    width_ = width;
    height_ = height;
    straight_ = straight;
    return true;
}

OutputRect AreaReducer::Covering(const Canvas &canvas, const ClipRect &dirty) const {
    // Canvas pixel x spans [x * width, (x + 1) * width) on the common axis,
    // output pixel o spans [o * canvas.width, (o + 1) * canvas.width).
    auto first = [](uint64_t from, uint32_t out, uint32_t in) { return static_cast<uint32_t>(from * out / in); };
    auto past = [](uint64_t to, uint32_t out, uint32_t in) { return static_cast<uint32_t>((to * out + in - 1) / in); };
    if (dirty.x0 >= dirty.x1 || dirty.y0 >= dirty.y1) return OutputRect{0, 0, 0, 0};
    return OutputRect{first(dirty.x0, width_, canvas.width), first(dirty.y0, height_, canvas.height),
                      past(dirty.x1, width_, canvas.width), past(dirty.y1, height_, canvas.height)};
}

// Adds weight times the horizontal sums of one canvas row to the sums of
// the output row's pixels in rect.
void AreaReducer::AddRow(const uint32_t *row, const Canvas &canvas, const OutputRect &rect, uint64_t weight) {
    uint64_t *sums = reinterpret_cast<uint64_t *>(scratch_.get());
    const uint64_t in = canvas.width;   // an output pixel's span
    const uint64_t out = width_;        // a canvas pixel's span
    for (uint32_t o = rect.x0; o < rect.x1; ++o) {
        const uint64_t from = o * in, to = from + in;
        uint32_t x = static_cast<uint32_t>(from / out);
        const uint32_t xEnd = static_cast<uint32_t>((to + out - 1) / out);
        uint64_t b = 0, g = 0, r = 0, a = 0;
        for (; x < xEnd; ++x) {
            const uint64_t lo = x * out, hi = lo + out;
            const uint64_t overlap = Min(hi, to) - (lo > from ? lo : from);
            const uint32_t p = row[x];
            b += overlap * (p & 0xFF);
            g += overlap * ((p >> 8) & 0xFF);
            r += overlap * ((p >> 16) & 0xFF);
            a += overlap * (p >> 24);
        }
        uint64_t *s = sums + static_cast<size_t>(o - rect.x0) * kChannels;
        s[0] += weight * b;
        s[1] += weight * g;
        s[2] += weight * r;
        s[3] += weight * a;
    }
}

// The output row's pixels from their sums (then cleared): means, rounded.
void AreaReducer::Emit(const Canvas &canvas, const OutputRect &rect, uint8_t *dst) {
    uint64_t *sums = reinterpret_cast<uint64_t *>(scratch_.get());
    const uint64_t area = static_cast<uint64_t>(canvas.width) * canvas.height;
    for (uint32_t o = rect.x0; o < rect.x1; ++o) {
        uint64_t *s = sums + static_cast<size_t>(o - rect.x0) * kChannels;
        uint8_t *p = dst + static_cast<size_t>(o) * kChannels;
        const uint64_t alpha = s[3];
        for (int c = 0; c < 3; ++c) {
            if (!straight_) {
                p[c] = static_cast<uint8_t>((s[c] + area / 2) / area);
            } else {
                // Straight colour: the colour sum over the alpha sum.
                p[c] = alpha ? static_cast<uint8_t>((s[c] * 255 + alpha / 2) / alpha) : 0;
            }
        }
        p[3] = static_cast<uint8_t>((alpha + area / 2) / area);
        if (straight_ && p[3] == 0) p[0] = p[1] = p[2] = 0;
        s[0] = s[1] = s[2] = s[3] = 0;
    }
}

void AreaReducer::Reduce(const Canvas &canvas, const OutputRect &rect, uint8_t *out, ptrdiff_t stride) {
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) return;
    memset(scratch_.get(), 0, static_cast<size_t>(rect.x1 - rect.x0) * kChannels * sizeof(uint64_t));
    const uint64_t in = canvas.height;   // an output row's span
    const uint64_t span = height_;       // a canvas row's span
    for (uint32_t o = rect.y0; o < rect.y1; ++o) {
        const uint64_t from = o * in, to = from + in;
        const uint32_t yEnd = static_cast<uint32_t>((to + span - 1) / span);
        for (uint32_t y = static_cast<uint32_t>(from / span); y < yEnd; ++y) {
            const uint64_t lo = y * span, hi = lo + span;
            const uint64_t overlap = Min(hi, to) - (lo > from ? lo : from);
            AddRow(canvas.pixels + static_cast<size_t>(y) * canvas.width, canvas, rect, overlap);
        }
        Emit(canvas, rect, out + static_cast<ptrdiff_t>(o) * stride);
    }
}

}  // namespace animation
}  // namespace wingif
