// Open addressing over 1024 slots for at most 256 colours.
#include "wingifx/colour_table.h"

#include <string.h>

#include <algorithm>

namespace wingif::wingifx {
namespace {

// Numbers colours in the order they are added and finds them again by linear probing from a hashed
// slot. Add also counts uses; SortByUse renumbers everything, so indices taken before it no longer
// hold. Find asks a one-entry cache first, which FindSlow refreshes.
uint32_t SlotOf(uint32_t colour, uint32_t mask) { return ((colour & 0xFFFFFFu) * 2654435761u >> 16) & mask; }

}  // namespace

void ColourTable::Clear() {
    memset(keys_, 0, sizeof keys_);
    count_ = 0;
    lastColour_ = kTransparentPixel;
    lastIndex_ = -1;
}

int ColourTable::FindSlow(uint32_t colour) const {
    if (colour == kTransparentPixel) return -1;
    for (uint32_t slot = SlotOf(colour, kSlots - 1);; slot = (slot + 1) & (kSlots - 1)) {
        if (keys_[slot] == kEmptyKey) return -1;
        if (keys_[slot] == colour) {
            // Only hits are cached: a remembered miss would turn wrong once Add inserted that
            // colour.
            lastColour_ = colour;
            lastIndex_ = slotIndex_[slot];
            return lastIndex_;
        }
    }
}

bool ColourTable::Add(uint32_t colour) {
    uint32_t slot = SlotOf(colour, kSlots - 1);
    for (; keys_[slot] != kEmptyKey; slot = (slot + 1) & (kSlots - 1)) {
        if (keys_[slot] == colour) {
            ++counts_[slotIndex_[slot]];
            return true;
        }
    }
    // Tested after the probe, so a full table still counts colours it already holds.
    if (count_ == kMaxTableColours) return false;
    keys_[slot] = colour;
    slotIndex_[slot] = static_cast<uint8_t>(count_);
    counts_[count_] = 1;
    colours_[count_++] = colour;
    return true;
}

void ColourTable::SortByUse() {
    uint8_t order[kMaxTableColours];
    for (int i = 0; i < count_; ++i) order[i] = static_cast<uint8_t>(i);
    std::stable_sort(order, order + count_, [this](uint8_t a, uint8_t b) { return counts_[a] > counts_[b]; });
    uint32_t colours[kMaxTableColours], counts[kMaxTableColours];
    for (int i = 0; i < count_; ++i) colours[i] = colours_[order[i]], counts[i] = counts_[order[i]];
    const int count = count_;
    Clear();
    for (int i = 0; i < count; ++i) {
        Add(colours[i]);
        // Add has just set this count to 1, so the saved one goes back.
        counts_[i] = counts[i];
    }
}

int ColourTable::BitsFor(int count) {
    // Five entries give 3 bits (4 < 5 <= 8); 0 or 1 entry still gives 1.
    int bits = 1;
    while ((1 << bits) < count) ++bits;
    return bits;
}

}  // namespace wingif::wingifx
