// A plain LZW coder (a hashed string table with each string's children
// listed for the lossy search) and its bit and sub-block output.
#include "wingifx/lossy_lzw.h"

#include <string.h>

#include <new>

#include "common/gif_format.h"

namespace wingif::wingifx {
namespace {

constexpr int kMaxCodes = 4096;
constexpr int kMinLzwCodeSize = 2;
constexpr uint32_t kHashSlots = 8192;   // twice the codes: short probes
constexpr int32_t kNone = -1;

// Codes to sub-blocks: a bit accumulator, 255 bytes a block.
class CodeOutput {
public:
    explicit CodeOutput(ByteSink *out) : out_(out) {}
    void Put(uint32_t code, int size) {
        bits_ |= static_cast<uint64_t>(code) << count_;
        count_ += size;
        while (count_ >= 8) {
            Byte(static_cast<uint8_t>(bits_));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    // A last partial byte goes out with zero high bits. An empty block is not flushed, since its
    // zero length byte would itself read as the terminator.
    WriteStatus Finish() {
        if (count_ > 0) Byte(static_cast<uint8_t>(bits_));
        if (length_ > 0) Flush();
        const uint8_t terminator = wingif::kBlockTerminator;
        return status_ == WriteStatus::kOk ? out_->Write(&terminator, 1) : status_;
    }

private:
    void Byte(uint8_t b) {
        block_[1 + length_++] = b;
        if (length_ == wingif::kMaxSubBlockBytes) Flush();
    }
    // The first failure sticks and later blocks are dropped, yet length_ still returns to 0 so
    // that Byte never runs past block_.
    void Flush() {
        block_[0] = static_cast<uint8_t>(length_);
        if (status_ == WriteStatus::kOk) status_ = out_->Write(block_, length_ + 1);
        length_ = 0;
    }
    ByteSink *out_;
    uint64_t bits_ = 0;
    int count_ = 0;
    uint8_t block_[1 + wingif::kMaxSubBlockBytes];
    uint32_t length_ = 0;
    WriteStatus status_ = WriteStatus::kOk;
};

// The string table: code -> (prefix, last index), (prefix, index) -> code,
// and each code's children for the lossy search.
struct StringTable {
    int32_t slotKey[kHashSlots];
    int16_t slotCode[kHashSlots];
    int16_t firstChild[kMaxCodes];
    int16_t sibling[kMaxCodes];
    uint8_t suffix[kMaxCodes];

    // Bytes of 0xFF make every key and child kNone. The other arrays may stay stale: Add fills
    // their elements before a slot or child list can lead to them.
    void Reset() {
        memset(slotKey, 0xFF, sizeof slotKey);
        memset(firstChild, 0xFF, sizeof firstChild);
    }
    // The shift leaves 13 bits, exactly the range of kHashSlots, so the two must change together.
    static uint32_t Slot(int32_t key) { return (static_cast<uint32_t>(key) * 2654435761u) >> 19; }
    // Keys are at most 4095 << 8 | 255, so none equals kNone. Probing ends because fewer than 4096
    // entries share 8192 slots.
    int Find(int prefix, int index) const {
        const int32_t key = prefix << 8 | index;
        for (uint32_t s = Slot(key);; s = (s + 1) & (kHashSlots - 1)) {
            if (slotKey[s] == kNone) return kNone;
            if (slotKey[s] == key) return slotCode[s];
        }
    }
    // The pair must be absent, as a failed Find has shown. The new code becomes the head of
    // prefix's list, so the search meets the newest children first.
    void Add(int prefix, int index, int code) {
        const int32_t key = prefix << 8 | index;
        uint32_t s = Slot(key);
        while (slotKey[s] != kNone) s = (s + 1) & (kHashSlots - 1);
        slotKey[s] = key;
        slotCode[s] = static_cast<int16_t>(code);
        suffix[code] = static_cast<uint8_t>(index);
        sibling[code] = firstChild[prefix];
        firstChild[prefix] = static_cast<int16_t>(code);
    }
};

// Alpha is ignored, so callers rule out transparent pixels first. The largest result is 3 * 255 *
// 255 = 195075.
int Distance(uint32_t a, uint32_t b) {
    const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
    const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
    const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

}  // namespace

// One loop over the pixels: hot, and kept whole so that the string, the
// code size and the table stay in registers and cache.
WriteStatus EncodeLossy(uint8_t *indices, const FramePixels &frame, const ColourTable &table, int transparentIndex,
                        int bits, int tolerance, ByteSink *out) {
    StringTable *strings = new (std::nothrow) StringTable;
    if (!strings) return WriteStatus::kNoMemory;
    // For bits of 1 this gives 2, hence clear 4, end 5, first codes of 3 bits and a first free
    // entry of 6.
    const int minCodeSize = bits < kMinLzwCodeSize ? kMinLzwCodeSize : bits;
    const uint8_t minCode = static_cast<uint8_t>(minCodeSize);
    WriteStatus status = out->Write(&minCode, 1);
    CodeOutput codes(out);
    const int clear = 1 << minCodeSize, end = clear + 1;
    int size = minCodeSize + 1, next = end + 1;
    strings->Reset();
    codes.Put(static_cast<uint32_t>(clear), size);
    const Rect rect = frame.rect;
    // What index shows at pixel i of rect (row y, column x).
    auto shows = [&](int index, const uint32_t *b, int32_t x) {
        return index == transparentIndex ? b[x] : index < table.count() ? table.colour(index) : kOpaqueAlpha;
    };
    // Declared outside the row loop, so a string runs on from one row into the next.
    int prefix = -1;
    for (int32_t y = 0; y < rect.height; ++y) {
        const uint32_t *t = frame.target + At(rect.left, rect.top + y, frame.screen);
        const uint32_t *b = frame.base + At(rect.left, rect.top + y, frame.screen);
        uint8_t *row = indices + static_cast<size_t>(y) * rect.width;
        for (int32_t x = 0; x < rect.width; ++x) {
            int index = row[x];
            if (prefix < 0) {
                prefix = index;
                continue;
            }
            int code = strings->Find(prefix, index);
            if (code == kNone && tolerance > 0 && t[x] != kTransparentPixel) {
                // One above tolerance, so that a distance equal to it still passes: at tolerance
                // 100, a red off by 10 is taken, but one also off by 1 in green (101) is not.
                // Equal distances keep the child met first.
                int best = tolerance + 1;
                for (int c = strings->firstChild[prefix]; c != kNone; c = strings->sibling[c]) {
                    const uint32_t shown = shows(strings->suffix[c], b, x);
                    if (shown == kTransparentPixel) continue;
                    const int d = Distance(shown, t[x]);
                    if (d < best) best = d, code = c;
                }
                // Stored back so that the caller's indices match what a decoder will produce.
                if (code != kNone) row[x] = strings->suffix[code];
            }
            if (code != kNone) {
                prefix = code;
                continue;
            }
            // No entry continues the string, so its code goes out and a new string starts at this
            // pixel, with its index unchanged.
            codes.Put(static_cast<uint32_t>(prefix), size);
            if (next < kMaxCodes - 1) {   // as giflib: code 4095 stays unused before the clear
                // A decoder defines each entry one code later than this loop, so the width grows
                // only when entry 8, not 7, is added to a 3-bit table.
                if (next == (1 << size) && size < 12) ++size;
                strings->Add(prefix, index, next++);
            } else {
                // The clear still takes the old width; only the codes after it start again at the
                // small one.
                codes.Put(static_cast<uint32_t>(clear), size);
                strings->Reset();
                size = minCodeSize + 1;
                next = end + 1;
            }
            prefix = index;
        }
    }
    if (prefix >= 0) codes.Put(static_cast<uint32_t>(prefix), size);
    codes.Put(static_cast<uint32_t>(end), size);
    delete strings;
    const WriteStatus finished = codes.Finish();
    return status != WriteStatus::kOk ? status : finished;
}

}  // namespace wingif::wingifx
