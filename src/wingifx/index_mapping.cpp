// The index mapping of exact frames and its shortest-path pass.
#include "wingifx/index_mapping.h"

namespace wingif::wingifx {
namespace {

// Marks a pixel that may take either its own index or the transparent one.
constexpr int kEitherIndex = 0x100;

// One row's first choice: each pixel's own index, or the transparent one
// where the mode takes it for a pixel left as shown. kFewest marks such a
// pixel in either[x] (1) and leaves the choice to FewestChanges.
void ChooseRow(const uint32_t *t, const uint32_t *b, int32_t width, const ColourTable &table, int transparent,
               Unchanged mode, uint8_t *out, uint8_t *either) {
    int before = transparent;
    for (int32_t x = 0; x < width; ++x) {
        int index;
        if (t[x] == kTransparentPixel) {
            index = transparent;
        } else if (t[x] != b[x] || transparent < 0) {
            index = table.Find(t[x]);
        } else {
            // Left as shown: the transparent index shows the same.
            const int own = table.Find(t[x]);
            index = transparent;
            if (own >= 0 && (mode == Unchanged::kOwn || (mode == Unchanged::kRuns && own == before))) index = own;
            if (mode == Unchanged::kFewest && own >= 0) index = kEitherIndex | own;
        }
        out[x] = static_cast<uint8_t>(index & 0xFF);
        if (mode == Unchanged::kFewest) either[x] = static_cast<uint8_t>(index >> 8);
        before = index;
    }
}

// Per row, the choices with the fewest changes of index from one pixel to
// the next: a shortest path over two states a pixel (its own index, the
// transparent one), the transparent index winning ties. fromOwn holds the
// either marks on entry and is the path's back links after.
void FewestChanges(int32_t width, int transparent, uint8_t *out, uint8_t *fromOwn, uint8_t *fromClear) {
    // costOwn/costClear: fewest changes up to x ending in the pixel's own
    // index / the transparent one.
    const int kFar = 1 << 30;
    int costOwn = 0, costClear = kFar;
    int ownBefore = out[0];
    if (fromOwn[0]) costClear = 0;
    fromClear[0] = 0;
    for (int32_t x = 1; x < width; ++x) {
        const bool either = fromOwn[x] != 0;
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
        fromOwn[x] = static_cast<uint8_t>(ownFrom | (either ? 2 : 0));
        fromClear[x] = clearFrom;
        costOwn = newOwn;
        costClear = newClear;
        ownBefore = own;
    }
    // Back from the end.
    int state = costClear <= costOwn ? 1 : 0;
    for (int32_t x = width - 1; x >= 0; --x) {
        const int previous = x > 0 ? (state ? fromClear[x] : fromOwn[x] & 1) : 0;
        if (state) out[x] = static_cast<uint8_t>(transparent);
        state = previous;
    }
}

}  // namespace

int MapToTable(const FramePixels &frame, const ColourTable &table, int transparentIndex, Unchanged mode,
               uint8_t *indices, uint8_t *scratch) {
    const Rect rect = frame.rect;
    uint8_t *fromOwn = scratch;
    uint8_t *fromClear = scratch + rect.width;
    int largest = 0;
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y) {
        const uint32_t *t = frame.target + At(rect.left, y, frame.screen);
        const uint32_t *b = frame.base + At(rect.left, y, frame.screen);
        uint8_t *out = indices + static_cast<size_t>(y - rect.top) * rect.width;
        ChooseRow(t, b, rect.width, table, transparentIndex, mode, out, fromOwn);
        if (mode == Unchanged::kFewest && transparentIndex >= 0)
            FewestChanges(rect.width, transparentIndex, out, fromOwn, fromClear);
        for (int32_t x = 0; x < rect.width; ++x)
            if (out[x] > largest) largest = out[x];
    }
    return largest;
}

}  // namespace wingif::wingifx
