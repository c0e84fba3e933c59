// Colour quantiser: histogram, Wu's box split, k-means refinement.
#include "quantize/colour_quantizer.h"

#include <string.h>

namespace wingif::quantize {
namespace {

// Fits a palette to a colour histogram. QuantizeHistogram drives the work: BuildMoments condenses
// the histogram into cumulative tables, CutBox splits the box with the largest variance again and
// again, and the means of the boxes become the first palette. Grow then fills leftover entries
// with badly served colours, and Refine moves entries to the mean of the points nearest to them.
// Both read their points through PointSet, from the exact colours when given and from cell means
// otherwise, and look up entries with PaletteSearch, which must be rebuilt after the palette
// changes.
constexpr int kLowBits = 8 - kCellBits;     // channel bits below the cell
constexpr uint32_t kCountLimit = 1u << 30;  // halve a cell before its sums could overflow
constexpr int kBoxBits = 5;                 // Wu's moment table precision a channel
constexpr int kBoxSide = (1 << kBoxBits) + 1;  // 33: index 0 is the empty border
constexpr uint32_t kBoxCells = kBoxSide * kBoxSide * kBoxSide;

inline uint32_t CellOf(Rgb c) {
    return (static_cast<uint32_t>(c.red >> kLowBits) << (2 * kCellBits)) |
           (static_cast<uint32_t>(c.green >> kLowBits) << kCellBits) | (c.blue >> kLowBits);
}

// Red varies slowest and blue fastest, so a step of one in red moves 33 * 33 = 1089 places.
inline uint32_t BoxIndex(int r, int g, int b) { return (r * kBoxSide + g) * kBoxSide + b; }

// Cumulative moments of Wu's method over the 33^3 table.
struct Moments {
    // All five point into one block that QuantizeHistogram owns. After BuildMoments, the value at
    // (r, g, b) is the sum over all cells whose three indices are no greater; square sums weight
    // times squared length.
    double *weight;
    double *red;
    double *green;
    double *blue;
    double *square;
};

struct Box {
    // With exclusive lower bounds, two halves can share the cut value without overlapping: (0, 32]
    // cut at 12 gives (0, 12] and (12, 32].
    int r0, r1, g0, g1, b0, b1;  // lower bounds exclusive, upper inclusive
};

enum Axis { kRed, kGreen, kBlue };

// Sum of one moment inside a box, by inclusion and exclusion over its eight corners, so the cost
// does not depend on the box's size. A lower bound of 0 reads the empty border, which is why the
// table has 33 places a side.
double Volume(const Box &c, const double *m) {
    return m[BoxIndex(c.r1, c.g1, c.b1)] - m[BoxIndex(c.r1, c.g1, c.b0)] - m[BoxIndex(c.r1, c.g0, c.b1)] +
           m[BoxIndex(c.r1, c.g0, c.b0)] - m[BoxIndex(c.r0, c.g1, c.b1)] + m[BoxIndex(c.r0, c.g1, c.b0)] +
           m[BoxIndex(c.r0, c.g0, c.b1)] - m[BoxIndex(c.r0, c.g0, c.b0)];
}

// The part of Volume that does not depend on the cut position along axis.
double Bottom(const Box &c, Axis axis, const double *m) {
    switch (axis) {
    case kRed:
        return -m[BoxIndex(c.r0, c.g1, c.b1)] + m[BoxIndex(c.r0, c.g1, c.b0)] +
               m[BoxIndex(c.r0, c.g0, c.b1)] - m[BoxIndex(c.r0, c.g0, c.b0)];
    case kGreen:
        return -m[BoxIndex(c.r1, c.g0, c.b1)] + m[BoxIndex(c.r1, c.g0, c.b0)] +
               m[BoxIndex(c.r0, c.g0, c.b1)] - m[BoxIndex(c.r0, c.g0, c.b0)];
    default:
        return -m[BoxIndex(c.r1, c.g1, c.b0)] + m[BoxIndex(c.r1, c.g0, c.b0)] +
               m[BoxIndex(c.r0, c.g1, c.b0)] - m[BoxIndex(c.r0, c.g0, c.b0)];
    }
}

// The terms of Volume at the cut position. Bottom plus Top at pos gives the moment of the part of
// the box from its lower bound up to and including pos.
double Top(const Box &c, Axis axis, int pos, const double *m) {
    switch (axis) {
    case kRed:
        return m[BoxIndex(pos, c.g1, c.b1)] - m[BoxIndex(pos, c.g1, c.b0)] -
               m[BoxIndex(pos, c.g0, c.b1)] + m[BoxIndex(pos, c.g0, c.b0)];
    case kGreen:
        return m[BoxIndex(c.r1, pos, c.b1)] - m[BoxIndex(c.r1, pos, c.b0)] -
               m[BoxIndex(c.r0, pos, c.b1)] + m[BoxIndex(c.r0, pos, c.b0)];
    default:
        return m[BoxIndex(c.r1, c.g1, pos)] - m[BoxIndex(c.r1, c.g0, pos)] -
               m[BoxIndex(c.r0, c.g1, pos)] + m[BoxIndex(c.r0, c.g0, pos)];
    }
}

// Weighted sum of squared distances to the box's mean, not divided by the weight, so well-filled
// boxes are split sooner. Two points of weight 1 with reds 0 and 10 give 100 - 10 * 10 / 2 = 50,
// that is 25 for each.
double Variance(const Box &c, const Moments &m) {
    const double dr = Volume(c, m.red), dg = Volume(c, m.green), db = Volume(c, m.blue);
    const double w = Volume(c, m.weight);
    if (w <= 0) return 0;
    return Volume(c, m.square) - (dr * dr + dg * dg + db * db) / w;
}

// Best cut along one axis: maximises the sum over both halves of
// |sum|^2 / weight, which minimises their summed variance.
double Maximize(const Box &c, Axis axis, int first, int last, int *cut, double wholeR, double wholeG,
                double wholeB, double wholeW, const Moments &m) {
    const double baseR = Bottom(c, axis, m.red), baseG = Bottom(c, axis, m.green);
    const double baseB = Bottom(c, axis, m.blue), baseW = Bottom(c, axis, m.weight);
    double best = 0;
    *cut = -1;
    // The callers pass the lower bound plus 1 and the upper bound, so both halves keep at least
    // one layer: bounds 0 and 32 try cuts 1 to 31. A side one layer thick has no cut to try.
    for (int i = first; i < last; ++i) {
        double halfR = baseR + Top(c, axis, i, m.red), halfG = baseG + Top(c, axis, i, m.green);
        double halfB = baseB + Top(c, axis, i, m.blue), halfW = baseW + Top(c, axis, i, m.weight);
        // An empty half would divide by zero and would waste a palette entry.
        if (halfW <= 0) continue;
        double value = (halfR * halfR + halfG * halfG + halfB * halfB) / halfW;
        // The other half is the whole less the first, which saves a second set of table reads.
        halfR = wholeR - halfR; halfG = wholeG - halfG; halfB = wholeB - halfB; halfW = wholeW - halfW;
        if (halfW <= 0) continue;
        value += (halfR * halfR + halfG * halfG + halfB * halfB) / halfW;
        // Of equal cuts the lowest wins. If no cut qualifies, cut stays -1 and the result is 0.
        if (value > best) { best = value; *cut = i; }
    }
    return best;
}

// Splits set1 at the best cut of the three axes: set1 keeps the lower part and set2 receives the
// upper one. On false both boxes are as they were, which lets QuantizeHistogram keep the whole box
// and reuse the place meant for the second.
bool CutBox(Box &set1, Box &set2, const Moments &m) {
    const double wholeR = Volume(set1, m.red), wholeG = Volume(set1, m.green);
    const double wholeB = Volume(set1, m.blue), wholeW = Volume(set1, m.weight);
    int cutR, cutG, cutB;
    const double maxR = Maximize(set1, kRed, set1.r0 + 1, set1.r1, &cutR, wholeR, wholeG, wholeB, wholeW, m);
    const double maxG = Maximize(set1, kGreen, set1.g0 + 1, set1.g1, &cutG, wholeR, wholeG, wholeB, wholeW, m);
    const double maxB = Maximize(set1, kBlue, set1.b0 + 1, set1.b1, &cutB, wholeR, wholeG, wholeB, wholeW, m);
    Axis axis;
    if (maxR >= maxG && maxR >= maxB) {
        // Without a cut on any axis all three maxima are 0, and the tie lands here.
        if (cutR < 0) return false;
        axis = kRed;
    } else if (maxG >= maxR && maxG >= maxB) {
        axis = kGreen;
    } else {
        axis = kBlue;
    }
    // The upper bounds must be copied first, since the cut below overwrites one of set1's.
    set2.r1 = set1.r1; set2.g1 = set1.g1; set2.b1 = set1.b1;
    switch (axis) {
    case kRed:
        if (cutR < 0) return false;
        set2.r0 = set1.r1 = cutR; set2.g0 = set1.g0; set2.b0 = set1.b0;
        break;
    case kGreen:
        if (cutG < 0) return false;
        set2.g0 = set1.g1 = cutG; set2.r0 = set1.r0; set2.b0 = set1.b0;
        break;
    case kBlue:
        if (cutB < 0) return false;
        set2.b0 = set1.b1 = cutB; set2.r0 = set1.r0; set2.g0 = set1.g0;
        break;
    }
    return true;
}

// Fills the moment table from the 6-bit histogram and turns it into
// cumulative sums.
void BuildMoments(const ColourHistogram &histogram, const Moments &m) {
    const HistogramCell *cells = histogram.cells();
    for (uint32_t cell = 0; cell < kCellCount; ++cell) {
        if (!cells[cell].count) continue;
        double r, g, b;
        histogram.CellMean(cell, &r, &g, &b);
        const int ri = static_cast<int>(cell >> (2 * kCellBits));
        const int gi = static_cast<int>((cell >> kCellBits) & (kCellsPerSide - 1));
        const int bi = static_cast<int>(cell & (kCellsPerSide - 1));
        const int shift = kCellBits - kBoxBits;
        // Drops the extra precision of the histogram's cells and moves up by 1 to leave the border
        // at index 0 empty. With 6-bit cells, red index 63 becomes 31 + 1 = 32.
        const uint32_t at = BoxIndex((ri >> shift) + 1, (gi >> shift) + 1, (bi >> shift) + 1);
        const double w = cells[cell].count;
        m.weight[at] += w;
        m.red[at] += w * r;
        m.green[at] += w * g;
        m.blue[at] += w * b;
        m.square[at] += w * (r * r + g * g + b * b);
    }
    double *tables[] = {m.weight, m.red, m.green, m.blue, m.square};
    for (double *t : tables) {
        for (int r = 1; r < kBoxSide; ++r) {
            // Sums in place. line runs along blue, area[b] gathers the lines of this red layer up
            // to the current green, and the layer below, already cumulative, adds the rest. Red
            // must therefore ascend, and area must start at zero for each layer.
            double area[kBoxSide] = {};
            for (int g = 1; g < kBoxSide; ++g) {
                double line = 0;
                for (int b = 1; b < kBoxSide; ++b) {
                    line += t[BoxIndex(r, g, b)];
                    area[b] += line;
                    t[BoxIndex(r, g, b)] = t[BoxIndex(r - 1, g, b)] + area[b];
                }
            }
        }
    }
}

// Rounds to nearest. The limits come first because converting a double outside the target's range
// is undefined in C++.
inline uint8_t ClampChannel(double v) {
    if (v <= 0) return 0;
    if (v >= 255) return 255;
    return static_cast<uint8_t>(v + 0.5);
}

// The points that the palette is fitted to: the exact colours with their
// counts, or else the means of the histogram's occupied cells.
class PointSet {
public:
    // Keeps references only, so the histogram and the exact colours must outlive it.
    PointSet(const ColourHistogram &histogram, const ExactColours *exact) : histogram_(histogram), exact_(exact) {}
    template <typename Visit>
    void ForEach(Visit visit) const {
        if (exact_) {
            const uint32_t *keys = exact_->keys();
            const uint32_t *counts = exact_->counts();
            for (uint32_t slot = 0; slot < ExactColours::kSlots; ++slot) {
                if (!keys[slot]) continue;
                // Keys are stored plus 1 so that 0 can mark a free slot even though black's key is
                // 0.
                const uint32_t key = keys[slot] - 1;
                visit(static_cast<double>(key >> 16), static_cast<double>((key >> 8) & 0xFF),
                      static_cast<double>(key & 0xFF), static_cast<double>(counts[slot]));
            }
            return;
        }
        const HistogramCell *cells = histogram_.cells();
        for (uint32_t cell = 0; cell < kCellCount; ++cell) {
            if (!cells[cell].count) continue;
            double r, g, b;
            histogram_.CellMean(cell, &r, &g, &b);
            visit(r, g, b, static_cast<double>(cells[cell].count));
        }
    }

private:
    const ColourHistogram &histogram_;
    const ExactColours *exact_;
};

// Right for values that are not negative, as channel means are; the cast cuts towards zero.
inline int Round(double v) { return static_cast<int>(v + 0.5); }

inline int SquaredDistance(const Rgb &c, int r, int g, int b) {
    const int dr = c.red - r, dg = c.green - g, db = c.blue - b;
    return dr * dr + dg * dg + db * db;
}

// Moves each entry to the weighted mean of the points nearest to it.
void Refine(const PointSet &points, int count, int rounds, Rgb *palette) {
    for (int round = 0; round < rounds; ++round) {
        // The search works on its own copy of the palette, so all points are assigned against the
        // same entries before any entry moves.
        PaletteSearch search;
        search.Build(palette, count);
        double sumW[kMaxPaletteColours] = {}, sumR[kMaxPaletteColours] = {};
        double sumG[kMaxPaletteColours] = {}, sumB[kMaxPaletteColours] = {};
        points.ForEach([&](double r, double g, double b, double w) {
            const int k = search.Nearest(Round(r), Round(g), Round(b));
            sumW[k] += w; sumR[k] += w * r; sumG[k] += w * g; sumB[k] += w * b;
        });
        bool moved = false;
        for (int k = 0; k < count; ++k) {
            if (sumW[k] <= 0) continue;  // an entry no point chose keeps its colour
            const Rgb next{ClampChannel(sumR[k] / sumW[k]), ClampChannel(sumG[k] / sumW[k]),
                           ClampChannel(sumB[k] / sumW[k])};
            if (next.red != palette[k].red || next.green != palette[k].green || next.blue != palette[k].blue)
                moved = true;
            palette[k] = next;
        }
        // If nothing moved, another round would assign every point as before.
        if (!moved) break;
    }
}

// Rounds of k-means between two batches of added entries.
constexpr int kGrowRefineRounds = 2;

// While the palette has room, adds the points that cost most (count times
// squared distance to their nearest entry), at most doubling it a round.
int Grow(const PointSet &points, int count, int maxColours, Rgb *palette) {
    while (count < maxColours) {
        // Adds at most as many entries as there are now: from 100 towards 256 it adds up to 100,
        // then up to 56. count must be at least 1, or there would be no room to hold a candidate;
        // the check for an empty histogram in QuantizeHistogram sees to that.
        const int room = maxColours - count < count ? maxColours - count : count;
        // The room costliest points, kept sorted, costliest first.
        double cost[kMaxPaletteColours];
        Rgb colour[kMaxPaletteColours];
        int held = 0;
        PaletteSearch search;
        search.Build(palette, count);
        points.ForEach([&](double r, double g, double b, double w) {
            const int ri = Round(r), gi = Round(g), bi = Round(b);
            const int d = SquaredDistance(palette[search.Nearest(ri, gi, bi)], ri, gi, bi);
            // A point that already matches an entry gains nothing from one of its own.
            if (d == 0) return;
            const double c = w * d;
            if (held == room && c <= cost[held - 1]) return;
            // While there is room the list grows; once full, its cheapest colour gives way. With
            // room for three and costs 90, 50, 20, a new cost of 60 leaves 90, 60, 50.
            int at = held < room ? held++ : held - 1;
            while (at > 0 && cost[at - 1] < c) {
                cost[at] = cost[at - 1];
                colour[at] = colour[at - 1];
                --at;
            }
            cost[at] = c;
            colour[at] = Rgb{static_cast<uint8_t>(ri), static_cast<uint8_t>(gi), static_cast<uint8_t>(bi)};
        });
        if (held == 0) break;  // every point has its own entry
        for (int i = 0; i < held; ++i) palette[count++] = colour[i];
        // Settles the palette first, so the next batch is chosen by the costs that remain.
        Refine(points, count, kGrowRefineRounds, palette);
    }
    return count;
}

}  // namespace

// lock_ is built from block_ and cells_ from lock_. C++ initialises members in the order of their
// declaration, not of this list, so the class must declare them in this order. Destruction runs
// backwards, and lock_ goes before block_.
ColourHistogram::ColourHistogram()
    : block_(GlobalBlock::AllocateZeroed(uint64_t{kCellCount} * sizeof(HistogramCell))),
      lock_(block_.get()),
      cells_(lock_.get()) {}

// Sums only the low bits of each channel, as the high bits are given by the cell's number. With
// two low bits a full cell's sum is at most 3 * 2^30, which still fits 32 unsigned bits. A large
// times is added in several steps, with a halving whenever the cell is full; earlier pixels then
// weigh half as much.
void ColourHistogram::AddToCell(HistogramCell &cell, Rgb c, uint32_t times) {
    constexpr uint32_t lowMask = (1u << kLowBits) - 1;
    while (times) {
        if (cell.count >= kCountLimit) {
            // Keeps the cell's mean while making room.
            cell.count >>= 1; cell.lowRed >>= 1; cell.lowGreen >>= 1; cell.lowBlue >>= 1;
        }
        const uint32_t room = kCountLimit - cell.count;
        const uint32_t step = times < room ? times : room;
        cell.count += step;
        cell.lowRed += step * (c.red & lowMask);
        cell.lowGreen += step * (c.green & lowMask);
        cell.lowBlue += step * (c.blue & lowMask);
        times -= step;
    }
}

void ColourHistogram::Add(const Rgb *pixels, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) AddToCell(cells_[CellOf(pixels[i])], pixels[i], 1);
}

void ColourHistogram::AddRepeated(Rgb colour, uint32_t times) {
    if (times) AddToCell(cells_[CellOf(colour)], colour, times);
}

// The cell's lowest colour plus the average of the low bits. With two low bits, red index 50 and a
// low sum of 6 over 4 pixels give 200 + 1.5 = 201.5. The cell must not be empty, because the count
// divides; callers skip such cells.
void ColourHistogram::CellMean(uint32_t cell, double *red, double *green, double *blue) const {
    const HistogramCell &c = cells_[cell];
    const double n = c.count;
    *red = static_cast<double>((cell >> (2 * kCellBits)) << kLowBits) + c.lowRed / n;
    *green = static_cast<double>(((cell >> kCellBits) & (kCellsPerSide - 1)) << kLowBits) + c.lowGreen / n;
    *blue = static_cast<double>((cell & (kCellsPerSide - 1)) << kLowBits) + c.lowBlue / n;
}

// Returns the number of entries written, 0 when there is nothing to quantise, or -1 when memory
// runs out; Finish treats only the last as a failure. palette needs room for maxColours entries.
int QuantizeHistogram(const ColourHistogram &histogram, const ExactColours *exact, int maxColours, int refineRounds,
                      Rgb *palette) {
    // The box arrays below have this fixed size.
    if (maxColours > kMaxPaletteColours) maxColours = kMaxPaletteColours;
    if (maxColours < 1 || !histogram.allocated()) return 0;
    GlobalBlock block = GlobalBlock::AllocateZeroed(uint64_t{kBoxCells} * 5 * sizeof(double));
    if (!block) return -1;
    GlobalLockGuard<double> tables(block.get());
    if (!tables) return -1;
    const Moments m{tables.get(), tables.get() + kBoxCells, tables.get() + 2 * kBoxCells,
                    tables.get() + 3 * kBoxCells, tables.get() + 4 * kBoxCells};
    BuildMoments(histogram, m);

    Box boxes[kMaxPaletteColours];
    double variance[kMaxPaletteColours];
    boxes[0] = Box{0, kBoxSide - 1, 0, kBoxSide - 1, 0, kBoxSide - 1};
    if (Volume(boxes[0], m.weight) <= 0) return 0;
    int count = maxColours;
    int next = 0;
    for (int i = 1; i < maxColours; ++i) {
        if (CutBox(boxes[next], boxes[i], m)) {
            const auto cells = [](const Box &b) { return (b.r1 - b.r0) * (b.g1 - b.g0) * (b.b1 - b.b0); };
            // A box of a single table cell has no cut, so it counts as 0 even if its colours
            // differ.
            variance[next] = cells(boxes[next]) > 1 ? Variance(boxes[next], m) : 0;
            variance[i] = cells(boxes[i]) > 1 ? Variance(boxes[i], m) : 0;
        } else {
            variance[next] = 0;  // this box cannot be split
            // Cancels the loop's own step, so the same place is tried again with another box. The
            // zero above keeps the failed box from being picked twice. If box 2 fails at i = 5, i
            // drops to 4, boxes 0 to 4 are compared, and the loop returns to 5.
            --i;
        }
        next = 0;
        double best = variance[0];
        for (int k = 1; k <= i; ++k)
            if (variance[k] > best) { best = variance[k]; next = k; }
        // Nothing is left to split, and boxes 0 to i are the ones in use.
        if (best <= 0) { count = i + 1; break; }
    }
    int used = 0;
    for (int k = 0; k < count; ++k) {
        const double w = Volume(boxes[k], m.weight);
        if (w <= 0) continue;
        palette[used++] = Rgb{ClampChannel(Volume(boxes[k], m.red) / w), ClampChannel(Volume(boxes[k], m.green) / w),
                              ClampChannel(Volume(boxes[k], m.blue) / w)};
    }
    const PointSet points(histogram, exact);
    // The split cannot separate colours within one table cell and may end early; Grow can still
    // give such colours entries of their own.
    used = Grow(points, used, maxColours, palette);
    Refine(points, used, refineRounds, palette);
    return used;
}

ExactColours::ExactColours() : buffer_(uint64_t{kSlots} * 2 * sizeof(uint32_t)) {
    // Leaves early without memory, so allocated() has to be asked before the first Add, as
    // SpillCensus does.
    if (!buffer_.data()) return;
    keys_ = reinterpret_cast<uint32_t *>(buffer_.data());
    counts_ = keys_ + kSlots;
}

bool ExactColours::Add(Rgb c, uint32_t times) {
    const uint32_t key = (static_cast<uint32_t>(c.red) << 16) | (static_cast<uint32_t>(c.green) << 8) | c.blue;
    // The shift and kSlots belong together: 32 - 15 = 17 bits address 131072 slots, and changing
    // one means changing the other.
    uint32_t slot = (key * 2654435761u) >> 15;  // 17 bits: kSlots
    while (keys_[slot] != 0) {
        if (keys_[slot] == key + 1) {
            const uint32_t room = 0xFFFFFFFFu - counts_[slot];
            counts_[slot] += times < room ? times : room;
            return true;
        }
        slot = (slot + 1) & (kSlots - 1);
    }
    // Only a new colour can be refused, and the table is then unchanged. The limit must stay below
    // kSlots, or a probe for a new colour would find no free slot to stop at.
    if (distinct_ == kExactColourLimit) return false;
    keys_[slot] = key + 1;
    counts_[slot] = times;
    ++distinct_;
    return true;
}

void PaletteSearch::Build(const Rgb *palette, int count) {
    count_ = count;
    // Insertion sort by red; 256 entries at most.
    for (int i = 0; i < count; ++i) {
        int at = i;
        // Larger reds move up one place; equal reds keep their palette order. index_ travels
        // along, so Nearest can return the position in the caller's palette.
        while (at > 0 && red_[at - 1] > palette[i].red) {
            red_[at] = red_[at - 1]; green_[at] = green_[at - 1]; blue_[at] = blue_[at - 1];
            index_[at] = index_[at - 1];
            --at;
        }
        red_[at] = palette[i].red; green_[at] = palette[i].green; blue_[at] = palette[i].blue;
        index_[at] = static_cast<uint8_t>(i);
    }
}

int PaletteSearch::Nearest(int red, int green, int blue) const {
    if (count_ == 0) return 0;
    // Start at the first entry whose red is not below the colour's and walk
    // outwards until the red distance alone exceeds the best found.
    int lo = 0, hi = count_;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (red_[mid] < red) lo = mid + 1; else hi = mid;
    }
    // Starts above any possible distance, as 3 * 255 * 255 = 195075.
    int best = 1 << 30, bestIndex = 0;
    int up = lo, down = lo - 1;
    while (up < count_ || down >= 0) {
        if (up < count_) {
            const int dr = red_[up] - red;
            // Entries further out differ in red at least as much, so none can beat the best and
            // this side is finished. With a best of 25, an entry 5 away in red ends it.
            if (dr * dr >= best) {
                up = count_;
            } else {
                const int dg = green_[up] - green, db = blue_[up] - blue;
                const int d = dr * dr + dg * dg + db * db;
                if (d < best) { best = d; bestIndex = index_[up]; }
                ++up;
            }
        }
        // Walks the lower side in turn with the upper, so a close match on either side shortens
        // both walks. Of equal distances, the first one met wins.
        if (down >= 0) {
            const int dr = red - red_[down];
            if (dr * dr >= best) {
                down = -1;
            } else {
                const int dg = green_[down] - green, db = blue_[down] - blue;
                const int d = dr * dr + dg * dg + db * db;
                if (d < best) { best = d; bestIndex = index_[down]; }
                --down;
            }
        }
    }
    return bestIndex;
}

}  // namespace wingif::quantize
