// Reducing a true-colour picture to at most 256 colours: a histogram of
// 6-bit cells gathered row by row, Wu's variance-minimising box split on
// it, then a few rounds of weighted k-means over the occupied cells, and a
// nearest-colour search that the pixel mapping shares.
#pragma once

#include <stdint.h>

#include "common/global_memory.h"
#include "quantize/rgb.h"

namespace wingif::quantize {

constexpr int kMaxPaletteColours = 256;
constexpr int kCellBits = 6;                        // histogram precision a channel
constexpr int kCellsPerSide = 1 << kCellBits;       // 64
constexpr uint32_t kCellCount = 1u << (3 * kCellBits);  // 262144 cells

// A zero-filled movable block locked for its whole life: the working
// tables of the quantiser and of the pixel mapping.
struct LockedBuffer {
    explicit LockedBuffer(uint64_t bytes) : block(GlobalBlock::AllocateZeroed(bytes)), lock(block.get()) {}
    uint8_t *data() const { return lock.get(); }
    GlobalBlock block;
    GlobalLockGuard<uint8_t> lock;
};

// One histogram cell: how many pixels fell into it and the sums of the
// channel bits below the cell's precision, so that its mean is exact.
struct HistogramCell {
    uint32_t count;
    uint32_t lowRed;
    uint32_t lowGreen;
    uint32_t lowBlue;
};

class ColourHistogram {
public:
    // Allocates the zeroed cells; allocated() is false when that fails.
    ColourHistogram();
    ColourHistogram(const ColourHistogram &) = delete;
    ColourHistogram &operator=(const ColourHistogram &) = delete;
    bool allocated() const { return cells_ != nullptr; }
    void Add(const Rgb *pixels, uint32_t count);
    void AddRepeated(Rgb colour, uint32_t times);
    const HistogramCell *cells() const { return cells_; }
    // Mean colour of a cell with a non-zero count, channel values 0..255.
    void CellMean(uint32_t cell, double *red, double *green, double *blue) const;

private:
    void AddToCell(HistogramCell &cell, Rgb colour, uint32_t times);
    GlobalBlock block_;
    GlobalLockGuard<HistogramCell> lock_;
    HistogramCell *cells_ = nullptr;
};

// The distinct colours of a picture with their counts, as long as there
// are at most kExactColourLimit of them: a picture of few colours in a
// narrow range is fitted to its real colours, which the histogram's cells
// cannot tell apart.
constexpr uint32_t kExactColourLimit = 65536;

class ExactColours {
public:
    ExactColours();
    ExactColours(const ExactColours &) = delete;
    ExactColours &operator=(const ExactColours &) = delete;
    bool allocated() const { return keys_ != nullptr; }
    // False once the picture has more colours than the limit.
    bool Add(Rgb colour, uint32_t times);
    static constexpr uint32_t kSlots = 2 * kExactColourLimit;
    const uint32_t *keys() const { return keys_; }      // colour + 1; 0 marks a free slot
    const uint32_t *counts() const { return counts_; }

private:
    LockedBuffer buffer_;
    uint32_t *keys_ = nullptr;
    uint32_t *counts_ = nullptr;
    uint32_t distinct_ = 0;
};

// Builds a palette of at most maxColours entries. Wu's box split on the
// histogram gives the first entries; when it finds fewer boxes than
// entries, the colours farthest from the palette are added; refineRounds
// k-means rounds then fit the palette to the exact colours when given
// (may be null), else to the histogram's cells. Returns the number of
// entries, 0 for an empty histogram, or -1 when the working tables cannot
// be allocated.
int QuantizeHistogram(const ColourHistogram &histogram, const ExactColours *exact, int maxColours, int refineRounds,
                      Rgb *palette);

// Nearest palette entry by squared RGB distance, the measure PSNR uses.
class PaletteSearch {
public:
    void Build(const Rgb *palette, int count);
    int Nearest(int red, int green, int blue) const;

private:
    int count_ = 0;
    int16_t red_[kMaxPaletteColours];  // entries sorted by red
    int16_t green_[kMaxPaletteColours];
    int16_t blue_[kMaxPaletteColours];
    uint8_t index_[kMaxPaletteColours];
};

}  // namespace wingif::quantize
