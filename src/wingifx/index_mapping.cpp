// The index mapping and its shortest-path pass.
#include "wingifx/index_mapping.h"

namespace wingif::wingifx {
namespace {

// One row's choice for modes other than kFewest.
void ChooseRow(const uint8_t *own, const uint8_t *classes, int32_t width, int transparent, Unchanged mode,
               uint8_t *out) {
    int before = transparent;
    for (int32_t x = 0; x < width; ++x) {
        int index = own[x];
        if (classes[x] == kClear) {
            index = transparent;
        } else if (classes[x] == kEither) {
            if (mode == Unchanged::kClear || mode == Unchanged::kFewest || (mode == Unchanged::kRuns && own[x] != before))
                index = transparent;
        }
        out[x] = static_cast<uint8_t>(index);
        before = index;
    }
}

// Per row, the choices with the fewest changes of index from one pixel to
// the next: a shortest path over two states a pixel (its own index, the
// transparent one), the transparent index winning ties. out holds the
// row's own indices (the transparent one for clear pixels) on entry.
void FewestChanges(const uint8_t *classes, int32_t width, int transparent, uint8_t *out, uint8_t *fromOwn,
                   uint8_t *fromClear) {
    // costOwn/costClear: fewest changes up to x ending in the pixel's own
    // index / the transparent one.
    const int kFar = 1 << 30;
    int costOwn = 0, costClear = kFar;
    int ownBefore = out[0];
    if (classes[0] == kEither) costClear = 0;
    fromClear[0] = 0;
    for (int32_t x = 1; x < width; ++x) {
        const bool either = classes[x] == kEither;
        const int own = out[x];
        // To own: from own before (free when equal) or clear before.
        const int viaOwn = costOwn + (own != ownBefore);
        const int viaClear = costClear + (own != transparent);
        const int newOwn = viaOwn <= viaClear ? viaOwn : viaClear;
        const uint8_t ownFrom = viaOwn <= viaClear ? 0 : 1;
        int newClear = kFar;
        uint8_t clearFrom = 1;
        if (either) {
            const int cOwn = costOwn + (ownBefore != transparent);
            newClear = costClear <= cOwn ? costClear : cOwn;
            clearFrom = costClear <= cOwn ? 1 : 0;
        }
        fromOwn[x] = ownFrom;
        fromClear[x] = clearFrom;
        costOwn = newOwn;
        costClear = newClear;
        ownBefore = own;
    }
    // Back from the end.
    int state = costClear <= costOwn ? 1 : 0;
    for (int32_t x = width - 1; x >= 0; --x) {
        const int previous = x > 0 ? (state ? fromClear[x] : fromOwn[x]) : 0;
        if (state) out[x] = static_cast<uint8_t>(transparent);
        state = previous;
    }
}

}  // namespace

void ClassifyExact(const FramePixels &frame, const ColourTable &table, int transparentIndex, uint8_t *own,
                   uint8_t *classes) {
    const Rect rect = frame.rect;
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y) {
        const uint32_t *t = frame.target + At(rect.left, y, frame.screen);
        const uint32_t *b = frame.base + At(rect.left, y, frame.screen);
        const size_t row = static_cast<size_t>(y - rect.top) * rect.width;
        for (int32_t x = 0; x < rect.width; ++x) {
            const int index = t[x] == kTransparentPixel ? -1 : table.Find(t[x]);
            own[row + x] = static_cast<uint8_t>(index);
            if (t[x] == kTransparentPixel) classes[row + x] = kClear;
            else if (t[x] != b[x] || transparentIndex < 0) classes[row + x] = kPaint;
            else classes[row + x] = index >= 0 ? kEither : kClear;   // left as shown
        }
    }
}

int ChooseIndices(const uint8_t *own, const uint8_t *classes, int32_t width, int32_t height, int transparentIndex,
                  Unchanged mode, uint8_t *indices, uint8_t *scratch) {
    int largest = 0;
    for (int32_t y = 0; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * width;
        uint8_t *out = indices + row;
        // kFewest starts from every either pixel's own index.
        ChooseRow(own + row, classes + row, width, transparentIndex,
                  mode == Unchanged::kFewest ? Unchanged::kOwn : mode, out);
        if (mode == Unchanged::kFewest && transparentIndex >= 0)
            FewestChanges(classes + row, width, transparentIndex, out, scratch, scratch + width);
        for (int32_t x = 0; x < width; ++x)
            if (out[x] > largest) largest = out[x];
    }
    return largest;
}

}  // namespace wingif::wingifx
