// Bounding boxes over whole screens: rows are compared a word at a time,
// the columns looked at only on rows that differ.
#include "wingifx/frame_optimizer.h"

#include <string.h>

namespace wingif::wingifx {
namespace {

// How much smaller the next frame's area must be for a restore to win.
constexpr uint64_t kPreviousGainPercent = 80;

// Bounding box of the pixels (x, y) for which differs(x, y) holds: each row
// is searched from its left end to the first such pixel and from its right
// end to the last, so a row costs the pixels outside its changed span.
template <typename Differs>
Rect BoundingBox(Screen screen, Differs differs) {
    int32_t top = -1, bottom = -1, left = screen.width, right = -1;
    for (int32_t y = 0; y < screen.height; ++y) {
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < screen.width; ++x) {
            if (differs(x, y)) {
                first = x;
                break;
            }
        }
        if (first < 0) continue;
        for (int32_t x = screen.width - 1; x >= first; --x) {
            if (differs(x, y)) {
                last = x;
                break;
            }
        }
        if (top < 0) top = y;
        bottom = y;
        if (first < left) left = first;
        if (last > right) right = last;
    }
    Rect r;
    if (top < 0) return r;
    r.left = left;
    r.top = top;
    r.width = right - left + 1;
    r.height = bottom - top + 1;
    return r;
}

}  // namespace

Rect UnionOf(const Rect &a, const Rect &b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    Rect r;
    r.left = a.left < b.left ? a.left : b.left;
    r.top = a.top < b.top ? a.top : b.top;
    const int32_t right = a.left + a.width > b.left + b.width ? a.left + a.width : b.left + b.width;
    const int32_t bottom = a.top + a.height > b.top + b.height ? a.top + a.height : b.top + b.height;
    r.width = right - r.left;
    r.height = bottom - r.top;
    return r;
}

Rect ChangedRect(const uint32_t *a, const uint32_t *b, Screen screen) {
    const size_t rowBytes = static_cast<size_t>(screen.width) * sizeof(uint32_t);
    int32_t top = 0;
    while (top < screen.height && memcmp(a + At(0, top, screen), b + At(0, top, screen), rowBytes) == 0) ++top;
    if (top == screen.height) return Rect{};
    int32_t bottom = screen.height - 1;
    while (memcmp(a + At(0, bottom, screen), b + At(0, bottom, screen), rowBytes) == 0) --bottom;
    Screen band{screen.width, bottom - top + 1};
    Rect r = BoundingBox(band, [&](int32_t x, int32_t y) {
        const size_t i = At(x, y + top, screen);
        return a[i] != b[i];
    });
    r.top += top;
    return r;
}

Rect UncoveredRect(const uint32_t *next, const uint32_t *shown, Screen screen) {
    return BoundingBox(screen, [&](int32_t x, int32_t y) {
        const size_t i = At(x, y, screen);
        return next[i] == kTransparentPixel && shown[i] != kTransparentPixel;
    });
}

bool Reachable(const uint32_t *next, const uint32_t *left, Screen screen) {
    const size_t pixels = static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height);
    for (size_t i = 0; i < pixels; ++i)
        if (next[i] == kTransparentPixel && left[i] != kTransparentPixel) return false;
    return true;
}

DisposalChoice ChooseDisposal(const uint32_t *base, const uint32_t *shown, const uint32_t *next, Rect rect,
                              Screen screen) {
    DisposalChoice keep{Disposal::kNone, rect};
    uint64_t keepArea = UINT64_MAX;
    if (Reachable(next, shown, screen)) keepArea = ChangedRect(next, shown, screen).area();

    // Clearing: the rectangle grows to every pixel next makes transparent.
    const Rect cleared = UnionOf(rect, UncoveredRect(next, shown, screen));
    const Rect afterClear = BoundingBox(screen, [&](int32_t x, int32_t y) {
        const size_t i = At(x, y, screen);
        const uint32_t left = cleared.contains(x, y) ? kTransparentPixel : shown[i];
        return next[i] != left;
    });
    // The grown part costs the frame about one cheap pixel in two.
    const uint64_t clearArea = afterClear.area() + (cleared.area() - rect.area()) / 2;

    uint64_t restoreArea = UINT64_MAX;
    if (Reachable(next, base, screen)) restoreArea = ChangedRect(next, base, screen).area();

    DisposalChoice best = keep;
    uint64_t bestArea = keepArea;
    if (clearArea < bestArea) {
        best = DisposalChoice{Disposal::kBackground, cleared};
        bestArea = clearArea;
    }
    if (restoreArea != UINT64_MAX && restoreArea * 100 < bestArea * kPreviousGainPercent) {
        best = DisposalChoice{Disposal::kPrevious, rect};
    }
    return best;
}

namespace {

// One pass of RepairInexact: the pixels it can repair (painting them when
// apply), or -1 when what target paints already fills the table.
int64_t RepairPass(const uint32_t *source, const uint32_t *shown, int limit, size_t pixels, uint32_t *target,
                   bool apply, int64_t *inexact) {
    ColourTable painted;
    for (size_t i = 0; i < pixels; ++i)
        if (target[i] != kTransparentPixel && target[i] != shown[i] && (!painted.Add(target[i]) || painted.count() >= limit))
            return -1;
    int64_t repairable = 0;
    *inexact = 0;
    for (size_t i = 0; i < pixels; ++i) {
        if (target[i] != shown[i] || shown[i] == source[i] || source[i] == kTransparentPixel) continue;
        ++*inexact;
        if (painted.Find(source[i]) < 0 && (painted.count() + 1 >= limit || !painted.Add(source[i]))) continue;
        ++repairable;
        if (apply) target[i] = source[i];
    }
    return repairable;
}

}  // namespace

Rect RepairInexact(const uint32_t *source, const uint32_t *shown, int limit, Screen screen, uint32_t *target) {
    const size_t pixels = static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height);
    int64_t inexact = 0;
    const int64_t repairable = RepairPass(source, shown, limit, pixels, target, false, &inexact);
    if (repairable > 0 && 2 * repairable >= inexact) RepairPass(source, shown, limit, pixels, target, true, &inexact);
    return ChangedRect(target, shown, screen);
}


Rect KeepStatic(const uint32_t *source, const uint32_t *shown, int tolerance, Screen screen, uint32_t *reference,
                uint32_t *target) {
    const size_t pixels = static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height);
    for (size_t i = 0; i < pixels; ++i) {
        const uint32_t s = source[i], r = reference[i];
        bool still = s == r;
        if (!still && tolerance > 0 && (s & r & kOpaqueAlpha) == kOpaqueAlpha) {
            const int dr = static_cast<int>((s >> 16) & 0xFF) - static_cast<int>((r >> 16) & 0xFF);
            const int dg = static_cast<int>((s >> 8) & 0xFF) - static_cast<int>((r >> 8) & 0xFF);
            const int db = static_cast<int>(s & 0xFF) - static_cast<int>(r & 0xFF);
            still = dr * dr + dg * dg + db * db <= tolerance;
        }
        if (still && s != kTransparentPixel && shown[i] != kTransparentPixel) {
            target[i] = shown[i];
        } else {
            target[i] = s;
            reference[i] = s;
        }
    }
    return ChangedRect(target, shown, screen);
}

}  // namespace wingif::wingifx
