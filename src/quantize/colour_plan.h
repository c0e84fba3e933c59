// Choosing the GIF colour table of a true-colour picture in one pass over
// its rows, then turning each row into table indices in a second pass.
// A picture of at most 256 distinct colours gets exactly those colours, at
// the smallest of 1, 4 or 8 bits that holds them; a richer one gets 256
// colours from the quantiser. Memory: the census, the histogram and the
// exact colours (only once the census overflows) and a nearest-colour
// cache, never the picture.
#pragma once

#include <stdint.h>

#include <memory>

#include "quantize/colour_quantizer.h"

namespace wingif::quantize {

// k-means rounds after the box split: measured on photographs, more rounds
// gain less than 0.05 dB.
constexpr int kRefineRounds = 12;

class ColourPlanner {
public:
    ColourPlanner();
    ~ColourPlanner();
    ColourPlanner(const ColourPlanner &) = delete;
    ColourPlanner &operator=(const ColourPlanner &) = delete;

    // First pass: every row of the picture, in any order. False when the
    // histogram cannot be allocated.
    bool AddRow(const Rgb *pixels, uint32_t width);
    // Builds the table. False when the quantiser's tables cannot be
    // allocated.
    bool Finish();

    // Error diffusion (Floyd-Steinberg) when mapping a quantised picture;
    // off by default: it lowers PSNR on every photograph measured.
    void SetDither(bool dither) { dither_ = dither; }
    // At most colours entries (2..256; 256 by default): a picture of more
    // distinct colours is quantised even when it has at most 256.
    void SetMaxColours(int colours) { maxColours_ = colours; }

    bool exact() const { return !overflow_; }
    int colourCount() const { return count_; }     // entries that matter
    const Rgb *colours() const { return palette_; }
    int bitsPerPixel() const;                      // 1, 4 or 8

    // Second pass: rows from the top, each once. indices gets one byte a
    // pixel. False when the dithering rows cannot be allocated.
    bool MapRow(const Rgb *pixels, uint32_t width, uint8_t *indices);

private:
    static constexpr uint32_t kCensusSlots = 512;  // twice the most colours kept exactly
    int CensusFind(uint32_t key) const;
    bool CensusAdd(uint32_t key, uint32_t times);
    bool SpillCensus();
    uint8_t NearestCached(int red, int green, int blue);

    uint32_t censusKeys_[kCensusSlots];    // colour + 1; 0 marks a free slot
    uint32_t censusCounts_[kCensusSlots];
    uint8_t censusIndex_[kCensusSlots];
    int distinct_ = 0;
    bool overflow_ = false;
    std::unique_ptr<ColourHistogram> histogram_;
    std::unique_ptr<ExactColours> exactColours_;  // dropped past its limit
    bool overflowExact_ = false;
    Rgb palette_[kMaxPaletteColours] = {};
    int count_ = 0;
    PaletteSearch search_;
    std::unique_ptr<LockedBuffer> cache_;   // nearest colour of recent pixels
    bool dither_ = false;
    int maxColours_ = kMaxPaletteColours;
    std::unique_ptr<LockedBuffer> errors_;  // dithering: errors of this row and the next
    uint32_t errorWidth_ = 0;
};

// Packs one-byte indices into a GIF row of bitsPerPixel 1, 4 or 8, the
// leftmost pixel in the most significant bits.
void PackIndices(const uint8_t *indices, uint32_t width, int bitsPerPixel, uint8_t *row);

}  // namespace wingif::quantize
