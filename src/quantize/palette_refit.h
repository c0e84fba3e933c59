// Fitting a quantised palette to a picture's own pixels, after the
// quantiser fitted it to the cells of its histogram: each pixel first
// takes the entry nearest the first colour seen in its histogram cell (one
// search a cell, not a pixel); then, round by round, each entry moves to
// the mean of its pixels and each pixel takes the nearest of its entry's
// nearest entries (an entry moved a little, so a pixel's nearest one now is
// among the old one's neighbours). Measured on a panned photograph: +0.09
// dB over the quantiser's palette; a full search in the rounds gives the
// same PSNR at half the speed.
//
// The caller walks its own pixels (0x..RRGGBB words, the high byte
// ignored): Map for each in the first pass, NextRound, Remap for each
// in every round after.
#pragma once

#include <stdint.h>

#include <memory>

#include "quantize/colour_quantizer.h"

namespace wingif::quantize {

// Rounds of fitting the palette to the pixels.
constexpr int kRefitRounds = 3;

class PaletteRefit {
public:
    // Starts from palette (count entries). False when the cell cache
    // cannot be allocated.
    bool Start(const Rgb *palette, int count);
    // The first pass: the pixel's entry.
    uint8_t Map(uint32_t colour) {
        const uint32_t red = (colour >> 16) & 0xFF, green = (colour >> 8) & 0xFF, blue = colour & 0xFF;
        const uint32_t cell = (red >> kLow) << (2 * kCellBits) | (green >> kLow) << kCellBits | (blue >> kLow);
        uint16_t *entry = reinterpret_cast<uint16_t *>(cells_->data());
        if (entry[cell] == kNoEntry) entry[cell] = static_cast<uint16_t>(search_.Nearest(red, green, blue));
        const uint8_t k = static_cast<uint8_t>(entry[cell]);
        Gather(k, colour);
        return k;
    }
    // Moves each entry to the mean of its pixels and starts a round.
    void NextRound();
    // A round after the first pass: the pixel's entry, from its last one.
    uint8_t Remap(uint32_t colour, uint8_t last) {
        const uint8_t *candidates = nearest_[last];
        int best = candidates[0], bestDistance = DistanceOf(colour, colours_[best]);
        for (int k = 1; k < neighbours_; ++k) {
            const int d = DistanceOf(colour, colours_[candidates[k]]);
            if (d < bestDistance) bestDistance = d, best = candidates[k];
        }
        Gather(static_cast<uint8_t>(best), colour);
        return static_cast<uint8_t>(best);
    }
    // The entries as 0xFFRRGGBB words: the quantiser's until the first
    // round, then each round's means.
    const uint32_t *colours() const { return colours_; }
    int count() const { return count_; }

    static int DistanceOf(uint32_t a, uint32_t b) {
        const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
        const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
        const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
        return dr * dr + dg * dg + db * db;
    }

private:
    static constexpr int kLow = 8 - kCellBits;
    static constexpr uint16_t kNoEntry = 0xFFFF;
    // Entries a round looks at for a pixel: its entry's nearest.
    static constexpr int kNeighbours = 8;
    void Gather(uint8_t entry, uint32_t colour) {
        sums_[entry][0] += (colour >> 16) & 0xFF, sums_[entry][1] += (colour >> 8) & 0xFF, sums_[entry][2] += colour & 0xFF;
        ++counts_[entry];
    }

    int count_ = 0;
    int neighbours_ = 0;
    uint32_t colours_[kMaxPaletteColours] = {};
    uint64_t sums_[kMaxPaletteColours][3] = {};
    uint32_t counts_[kMaxPaletteColours] = {};
    uint8_t nearest_[kMaxPaletteColours][kNeighbours] = {};
    PaletteSearch search_;
    std::unique_ptr<LockedBuffer> cells_;   // each histogram cell's entry, during the first pass
};

}  // namespace wingif::quantize
