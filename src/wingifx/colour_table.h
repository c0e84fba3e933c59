// Colour tables of an animation's frames: the distinct colours a frame
// paints (as long as a table holds them), and the table lookup from a
// colour to its index.
#pragma once

#include <stdint.h>

namespace wingif::wingifx {

constexpr int kMaxTableColours = 256;

// Opaque colours are 0xFFRRGGBB (the BGRA bytes of a pixel read as one
// little-endian word); a transparent pixel is 0.
constexpr uint32_t kTransparentPixel = 0;
constexpr uint32_t kOpaqueAlpha = 0xFF000000u;

// A colour table and the map from its colours to their indices.
class ColourTable {
public:
    void Clear();
    // Adds colour (opaque) unless present, and counts it; false when the
    // table is full.
    bool Add(uint32_t colour);
    // Reorders the entries by their counts, the most used first: frames
    // that use few colours then use small indices, and code smaller.
    void SortByUse();
    // Its index, or -1.
    int Find(uint32_t colour) const {
        if (colour == lastColour_) return lastIndex_;
        return FindSlow(colour);
    }
    int count() const { return count_; }
    uint32_t colour(int index) const { return colours_[index]; }
    const uint32_t *colours() const { return colours_; }
    // Bits of a table that holds count entries: 1..8.
    static int BitsFor(int count);

private:
    int FindSlow(uint32_t colour) const;
    static constexpr uint32_t kSlots = 1024;   // four times the entries: short probes
    static constexpr uint32_t kEmptyKey = 0;   // no opaque colour is 0
    uint32_t keys_[kSlots] = {};
    uint8_t slotIndex_[kSlots] = {};
    uint32_t colours_[kMaxTableColours] = {};
    uint32_t counts_[kMaxTableColours] = {};
    int count_ = 0;
    mutable uint32_t lastColour_ = kTransparentPixel;
    mutable int lastIndex_ = -1;
};

}  // namespace wingif::wingifx
