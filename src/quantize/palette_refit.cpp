// The rounds of the palette refit.
#include "quantize/palette_refit.h"

#include <string.h>

#include <algorithm>
#include <new>

namespace wingif::quantize {

// Sets up and advances the refit: Start loads the palette and an empty cell cache for Map, and
// NextRound turns the sums gathered by Map or Remap into new colours and the neighbour lists Remap
// chooses from.
bool PaletteRefit::Start(const Rgb *palette, int count) {
    count_ = count;
    for (int i = 0; i < count; ++i)
        colours_[i] = 0xFF000000u | uint32_t{palette[i].red} << 16 | uint32_t{palette[i].green} << 8 | palette[i].blue;
    memset(sums_, 0, sizeof sums_);
    memset(counts_, 0, sizeof counts_);
    cells_.reset(new (std::nothrow) LockedBuffer(uint64_t{kCellCount} * sizeof(uint16_t)));
    if (!cells_ || !cells_->data()) return false;
    // Bytes of 0xFF make each 16-bit entry kNoEntry, which no index 0..255 can equal.
    memset(cells_->data(), 0xFF, kCellCount * sizeof(uint16_t));
    search_.Build(palette, count);
    return true;
}

void PaletteRefit::NextRound() {
    cells_.reset();   // the first pass is over
    for (int i = 0; i < count_; ++i) {
        // An entry without pixels keeps its colour, and the division by n is avoided.
        if (!counts_[i]) continue;
        // Adding half rounds the mean: a sum of 11 over 4 pixels gives 13 / 4 = 3.
        const uint64_t n = counts_[i], half = n / 2;
        colours_[i] = 0xFF000000u | static_cast<uint32_t>(static_cast<uint8_t>((sums_[i][0] + half) / n)) << 16 |
                      static_cast<uint32_t>(static_cast<uint8_t>((sums_[i][1] + half) / n)) << 8 |
                      static_cast<uint8_t>((sums_[i][2] + half) / n);
    }
    neighbours_ = count_ < kNeighbours ? count_ : kNeighbours;
    // Runs after all entries have moved, since distances must compare new colours with new ones.
    for (int i = 0; i < count_; ++i) {
        int distance[kMaxPaletteColours];
        uint8_t order[kMaxPaletteColours];
        for (int j = 0; j < count_; ++j) distance[j] = DistanceOf(colours_[i], colours_[j]), order[j] = static_cast<uint8_t>(j);
        std::partial_sort(order, order + neighbours_, order + count_,
                          [&](uint8_t x, uint8_t y) { return distance[x] < distance[y]; });
        memcpy(nearest_[i], order, static_cast<size_t>(neighbours_));
    }
    memset(sums_, 0, sizeof sums_);
    memset(counts_, 0, sizeof counts_);
}

}  // namespace wingif::quantize
