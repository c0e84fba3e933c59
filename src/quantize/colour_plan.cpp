// Colour table choice and pixel mapping for true-colour pictures.
#include "quantize/colour_plan.h"

#include <new>
#include <string.h>

namespace wingif::quantize {
namespace {

// Counts a picture's colours, builds its colour table and turns its rows into table indices.
// AddRow fills a small hash table, the census, and SpillCensus moves its counts into the histogram
// and the exact colour list once it is full. Finish builds palette_ from either source, and
// overflow_ then decides whether MapRow looks an index up in the census or searches the quantised
// palette through a cache. AddRow for the whole picture comes before Finish, and Finish before
// MapRow.
constexpr uint32_t kCacheBits = 16;
constexpr uint32_t kCacheSlots = 1u << kCacheBits;
constexpr uint32_t kCacheEmpty = 0xFFFFFFFFu;  // no 24-bit colour has this key
constexpr int kTwoColours = 2;
constexpr int kSixteenColours = 16;

inline uint32_t KeyOf(Rgb c) {
    return (static_cast<uint32_t>(c.red) << 16) | (static_cast<uint32_t>(c.green) << 8) | c.blue;
}
inline Rgb ColourOf(uint32_t key) {
    return Rgb{static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key)};
}
// Keeps the top bits of the product: 9 bits give 0..511, 16 bits 0..65535. A bits of 0 would shift
// by 32, which is undefined.
inline uint32_t Hash(uint32_t key, uint32_t bits) { return (key * 2654435761u) >> (32 - bits); }

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace

ColourPlanner::ColourPlanner() {
    memset(censusKeys_, 0, sizeof censusKeys_);
    memset(censusCounts_, 0, sizeof censusCounts_);
    memset(censusIndex_, 0, sizeof censusIndex_);
}

ColourPlanner::~ColourPlanner() = default;

// Probes linearly from the hashed slot. A miss returns -1 - slot for the free slot it stopped at,
// so slot 5 comes back as -6 and slot 0 as -1. The loop ends because at most 256 of the 512 slots
// are ever filled.
int ColourPlanner::CensusFind(uint32_t key) const {
    uint32_t slot = Hash(key, 9);
    while (censusKeys_[slot] != 0) {
        if (censusKeys_[slot] == key + 1) return static_cast<int>(slot);
        slot = (slot + 1) & (kCensusSlots - 1);
    }
    return -1 - static_cast<int>(slot);
}

bool ColourPlanner::CensusAdd(uint32_t key, uint32_t times) {
    const int found = CensusFind(key);
    if (found >= 0) {
        // The count stops at 0xFFFFFFFF instead of wrapping round to a small weight.
        const uint32_t room = 0xFFFFFFFFu - censusCounts_[found];
        censusCounts_[found] += times < room ? times : room;
        return true;
    }
    // Checked after the lookup, so a full census still counts the colours it knows.
    if (distinct_ == kMaxPaletteColours) return false;
    const int slot = -1 - found;
    // Stored plus one, so that black, key 0, does not look like a free slot.
    censusKeys_[slot] = key + 1;
    censusCounts_[slot] = times;
    ++distinct_;
    return true;
}

// Moves the census into a histogram once a 257th colour shows up.
bool ColourPlanner::SpillCensus() {
    overflow_ = true;
    histogram_.reset(new (std::nothrow) ColourHistogram());
    if (!histogram_ || !histogram_->allocated()) return false;
    exactColours_.reset(new (std::nothrow) ExactColours());
    if (!exactColours_ || !exactColours_->allocated()) return false;
    for (uint32_t slot = 0; slot < kCensusSlots; ++slot) {
        if (!censusKeys_[slot]) continue;
        histogram_->AddRepeated(ColourOf(censusKeys_[slot] - 1), censusCounts_[slot]);
        // The result can be ignored: at most 256 colours arrive here, far below the list's limit
        // of 65536.
        exactColours_->Add(ColourOf(censusKeys_[slot] - 1), censusCounts_[slot]);
    }
    return true;
}

bool ColourPlanner::AddRow(const Rgb *pixels, uint32_t width) {
    uint32_t x = 0;
    if (!overflow_) {
        // Runs of one colour are common in drawings and screenshots.
        while (x < width) {
            const uint32_t key = KeyOf(pixels[x]);
            uint32_t run = 1;
            while (x + run < width && KeyOf(pixels[x + run]) == key) ++run;
            // x stays at the start of the refused run. From there on the pixels go to the
            // histogram below, while the earlier ones reach it through the spill, so none is
            // counted twice.
            if (!CensusAdd(key, run)) break;
            x += run;
        }
        if (x == width) return true;
        if (!SpillCensus()) return false;
    }
    if (!histogram_ || !histogram_->allocated() || (!exactColours_ && !overflowExact_)) return false;
    histogram_->Add(pixels + x, width - x);
    if (exactColours_) {
        for (uint32_t i = x; i < width; ++i) {
            if (exactColours_->Add(pixels[i], 1)) continue;
            // Too many colours to keep: the histogram's cells will do.
            exactColours_.reset();
            overflowExact_ = true;
            break;
        }
    }
    return true;
}

bool ColourPlanner::Finish() {
    // With maxColours_ at 16, a picture of 40 colours fits the census but must still be quantised.
    if (!overflow_ && distinct_ > maxColours_ && !SpillCensus()) return false;
    if (!overflow_) {
        // Exact table, in the order the colours were met in the hash.
        count_ = 0;
        for (uint32_t slot = 0; slot < kCensusSlots; ++slot) {
            if (!censusKeys_[slot]) continue;
            censusIndex_[slot] = static_cast<uint8_t>(count_);
            palette_[count_++] = ColourOf(censusKeys_[slot] - 1);
        }
        return true;
    }
    const int made = QuantizeHistogram(*histogram_, exactColours_.get(), maxColours_, kRefineRounds, palette_);
    histogram_.reset();  // the mapping needs only the palette
    exactColours_.reset();
    if (made < 0) return false;
    count_ = made > 0 ? made : 1;
    search_.Build(palette_, count_);
    cache_.reset(new (std::nothrow) LockedBuffer(uint64_t{kCacheSlots} * (sizeof(uint32_t) + 1)));
    if (!cache_ || !cache_->data()) return false;
    uint32_t *keys = reinterpret_cast<uint32_t *>(cache_->data());
    // The block comes zero-filled, but 0 is the key of black, which would then hit an empty slot
    // and get index 0 without a search.
    for (uint32_t slot = 0; slot < kCacheSlots; ++slot) keys[slot] = kCacheEmpty;
    return true;
}

int ColourPlanner::bitsPerPixel() const {
    if (count_ <= kTwoColours) return 1;
    if (count_ <= kSixteenColours) return 4;
    return 8;
}

uint8_t ColourPlanner::NearestCached(int red, int green, int blue) {
    const uint32_t key = (static_cast<uint32_t>(red) << 16) | (static_cast<uint32_t>(green) << 8) |
                         static_cast<uint32_t>(blue);
    uint32_t *keys = reinterpret_cast<uint32_t *>(cache_->data());
    uint8_t *indices = cache_->data() + kCacheSlots * sizeof(uint32_t);
    const uint32_t slot = Hash(key, kCacheBits);
    // Each key has a single slot, and a colliding colour simply replaces it. Comparing the whole
    // key means a collision costs a new search, not a wrong index.
    if (keys[slot] != key) {
        keys[slot] = key;
        indices[slot] = static_cast<uint8_t>(search_.Nearest(red, green, blue));
    }
    return indices[slot];
}

bool ColourPlanner::MapRow(const Rgb *pixels, uint32_t width, uint8_t *indices) {
    if (!overflow_) {
        for (uint32_t x = 0; x < width; ++x) {
            const int slot = CensusFind(KeyOf(pixels[x]));
            indices[x] = slot >= 0 ? censusIndex_[slot] : 0;
        }
        return true;
    }
    if (!dither_) {
        for (uint32_t x = 0; x < width; ++x) indices[x] = NearestCached(pixels[x].red, pixels[x].green, pixels[x].blue);
        return true;
    }
    // Floyd-Steinberg: errors in sixteenths, kept for this row and the
    // next, with one spare pixel at either end.
    const uint64_t perRow = (uint64_t{width} + 2) * 3;
    // A new buffer is zeroed, so the first row starts without errors; a change of width also drops
    // the errors carried so far.
    if (!errors_ || errorWidth_ != width) {
        errors_.reset(new (std::nothrow) LockedBuffer(perRow * 2 * sizeof(int32_t)));
        if (!errors_ || !errors_->data()) return false;
        errorWidth_ = width;
    }
    int32_t *current = reinterpret_cast<int32_t *>(errors_->data());
    int32_t *next = current + perRow;
    for (uint32_t x = 0; x < width; ++x) {
        int32_t *e = current + (x + 1) * 3;
        // Clamping matters beyond looks: NearestCached packs the channels into a key without
        // masking them.
        const int want[3] = {Clamp255(pixels[x].red + (e[0] + 8) / 16), Clamp255(pixels[x].green + (e[1] + 8) / 16),
                             Clamp255(pixels[x].blue + (e[2] + 8) / 16)};
        const uint8_t k = NearestCached(want[0], want[1], want[2]);
        indices[x] = k;
        const int got[3] = {palette_[k].red, palette_[k].green, palette_[k].blue};
        for (int c = 0; c < 3; ++c) {
            const int error = want[c] - got[c];
            // The weights 7, 3, 5 and 1 add up to 16, so an error of 10 is passed on whole as 70,
            // 30, 50 and 10 sixteenths. Pixel x lives at x + 1, so the shares that fall off either
            // edge land in the spare pixels.
            current[(x + 2) * 3 + c] += error * 7;
            next[x * 3 + c] += error * 3;
            next[(x + 1) * 3 + c] += error * 5;
            next[(x + 2) * 3 + c] += error;
        }
    }
    // The row below becomes the current one, and only then is its old place cleared to gather
    // afresh.
    memcpy(current, next, perRow * sizeof(int32_t));
    memset(next, 0, perRow * sizeof(int32_t));
    return true;
}

// Writes whole bytes, with unused low bits zero, so row needs no clearing first: at 4 bits the
// indices 1, 2, 3 become 0x12 0x30, at 1 bit 1, 0, 1 becomes 0xA0. Padding after the last pixel's
// byte is left to the caller.
void PackIndices(const uint8_t *indices, uint32_t width, int bitsPerPixel, uint8_t *row) {
    switch (bitsPerPixel) {
    case 8:
        memcpy(row, indices, width);
        break;
    case 4:
        for (uint32_t x = 0; x < width; x += 2)
            row[x / 2] = static_cast<uint8_t>((indices[x] << 4) | (x + 1 < width ? indices[x + 1] & 0x0F : 0));
        break;
    default:
        for (uint32_t x = 0; x < width; x += 8) {
            uint8_t byte = 0;
            for (uint32_t bit = 0; bit < 8 && x + bit < width; ++bit)
                byte |= static_cast<uint8_t>((indices[x + bit] & 1) << (7 - bit));
            row[x / 8] = byte;
        }
        break;
    }
}

}  // namespace wingif::quantize
