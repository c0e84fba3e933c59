// The decoder of data that arrives in pieces (see lzw_stream_decoder.h).
// Two kinds of table, as in the library's decoder: while every code names
// a literal or an entry of the current table (the clean kind), a string is
// copied from where it was written before, since an entry's string is the
// string of the code before it followed by the first pixel written after
// that; once a code names an entry the table never defined, strings are
// unwound through the prefix and suffix tables until the next clear.
#include "wingifx/lzw_stream_decoder.h"

#include <string.h>

namespace wingif {
namespace animation {

namespace {

constexpr uint32_t kMaxCodeSize = 12;
constexpr uint32_t kMaxCodes = 1u << kMaxCodeSize;
constexpr uint32_t kCarefulBelowMinCodeSize = 2;   // such tables never define entries
constexpr uint32_t kMaxMinCodeSize = 11;

}  // namespace

uint64_t LzwStreamDecoder::BytesFor(uint64_t pixels, bool keep) {
    return (keep ? pixels : 0) + kMaxCodes * (sizeof(Entry) + 2);
}

bool LzwStreamDecoder::Start(uint64_t pixels, uint8_t minCodeSize, bool keep) {
    done_ = true;
    keep_ = keep;
    if (keep && (pixels > UINT32_MAX || !out_.Allocate(pixels))) return false;
    if (tables_.size() < kMaxCodes * (sizeof(Entry) + 2) && !tables_.Allocate(kMaxCodes * (sizeof(Entry) + 2))) return false;
    entries_ = reinterpret_cast<Entry *>(tables_.get());
    definedEnd_ = 0;
    zeroed_ = false;
    stack_ = tables_.get() + kMaxCodes * sizeof(Entry);
    outAt_ = 0;
    outSize_ = pixels;
    bits_ = 0;
    bitCount_ = 0;
    minCodeSize_ = minCodeSize;
    afterClear_ = true;
    done_ = pixels == 0 || minCodeSize > kMaxMinCodeSize;
    if (done_) return true;
    clearCode_ = 1u << minCodeSize_;
    nextCode_ = definedEnd_ = clearCode_ + 2;
    for (uint32_t code = 0; code < clearCode_; ++code) {
        entries_[code].length = 1;
        entries_[code].first = static_cast<uint8_t>(code);
        entries_[code].suffix = static_cast<uint8_t>(code);
    }
    Take(clearCode_);   // a stream starts as after a clear
    return true;
}

void LzwStreamDecoder::Stop() {
    done_ = true;
    out_.Allocate(0);
    tables_.Allocate(0);
    entries_ = nullptr;
    stack_ = nullptr;
}

void LzwStreamDecoder::Feed(const uint8_t *bytes, size_t size) {
    for (size_t i = 0; i < size && !done_; ++i) {
        bits_ |= static_cast<uint64_t>(bytes[i]) << bitCount_;
        bitCount_ += 8;
        while (bitCount_ >= codeSize_ && !done_) {
            const uint32_t code = static_cast<uint32_t>(bits_) & ((1u << codeSize_) - 1);
            bits_ >>= codeSize_;
            bitCount_ -= codeSize_;
            Take(code);
        }
    }
}

// Writes pixels, the frame's last pixel ending the decoding.
void LzwStreamDecoder::Put(const uint8_t *pixels, uint32_t n) {
    const uint64_t room = outSize_ - outAt_;
    const uint32_t k = n < room ? n : static_cast<uint32_t>(room);
    if (keep_) memcpy(out_.get() + outAt_, pixels, k);
    outAt_ += k;
    if (outAt_ == outSize_) done_ = true;
}

void LzwStreamDecoder::Take(uint32_t code) {
    if (code == clearCode_ + 1) {
        done_ = true;
        return;
    }
    if (code == clearCode_) {
        if (nextCode_ > definedEnd_) definedEnd_ = nextCode_;
        codeSize_ = minCodeSize_ + 1;
        nextCode_ = clearCode_ + 2;
        afterClear_ = true;
        careful_ = minCodeSize_ < kCarefulBelowMinCodeSize || !keep_;
        return;
    }
    if (afterClear_) {
        afterClear_ = false;
        prev_ = code;
        firstPixel_ = code & 0xFF;
        prevAt_ = static_cast<uint32_t>(outAt_);
        if (code >= clearCode_ + 2 || !keep_) careful_ = true;
        const uint8_t pixel = static_cast<uint8_t>(firstPixel_);
        Put(&pixel, 1);
        return;
    }
    if (!careful_ && code <= nextCode_) {
        TakeClean(code);
    } else {
        careful_ = true;
        ZeroUndefined();
        TakeCareful(code);
    }
}

// The prefix and suffix of every entry no table of the frame defined (and
// of the clear and end codes) read as zero in the careful walk; zeroed at
// its first use, as the library's decoder does, so that a frame whose
// tables stay clean costs no pass over the tables.
void LzwStreamDecoder::ZeroUndefined() {
    if (zeroed_) return;
    zeroed_ = true;
    if (nextCode_ > definedEnd_) definedEnd_ = nextCode_;
    for (uint32_t code = clearCode_; code < clearCode_ + 2; ++code) entries_[code].prefix = entries_[code].suffix = 0;
    for (uint32_t code = definedEnd_; code < kMaxCodes; ++code) entries_[code].prefix = entries_[code].suffix = 0;
}

// Defines the next entry as prev_'s string and first, when the table has room.
void LzwStreamDecoder::Define(uint32_t first) {
    if ((nextCode_ >> codeSize_) != 0) return;
    Entry &e = entries_[nextCode_];
    e.prefix = static_cast<uint16_t>(prev_);
    e.suffix = static_cast<uint8_t>(first);
    e.first = static_cast<uint8_t>(firstPixel_);
    e.length = static_cast<uint16_t>(entries_[prev_].length + 1u);
    e.at = prevAt_;
    ++nextCode_;
    if ((nextCode_ >> codeSize_) != 0 && codeSize_ < kMaxCodeSize) ++codeSize_;
}

void LzwStreamDecoder::TakeClean(uint32_t code) {
    const uint32_t at = static_cast<uint32_t>(outAt_);
    if (code < nextCode_) {
        const Entry &e = entries_[code];
        const uint32_t first = e.first;
        Define(first);
        if (code < clearCode_) {
            const uint8_t pixel = static_cast<uint8_t>(first);
            Put(&pixel, 1);
        } else {
            // Written before, wholly (the decoding stops at the last pixel).
            Put(out_.get() + e.at, e.length);
        }
        firstPixel_ = first;
    } else {
        // The entry about to be defined: prev_'s string and its first pixel.
        const uint32_t length = entries_[prev_].length;
        const uint8_t first = static_cast<uint8_t>(firstPixel_);
        Define(first);
        if (prev_ < clearCode_) {
            Put(&first, 1);
        } else {
            Put(out_.get() + prevAt_, length);
        }
        if (!done_) Put(&first, 1);
    }
    prev_ = code;
    prevAt_ = at;
}

void LzwStreamDecoder::TakeCareful(uint32_t code) {
    // The string, last pixel first, into the stack; a chain longer than
    // the stack (a looping table) breaks the stream off.
    uint32_t top = 0;
    uint32_t walk = code;
    if (code >= nextCode_) {
        stack_[top++] = static_cast<uint8_t>(firstPixel_);
        walk = prev_;
    }
    while (walk >= clearCode_) {
        if (top == kMaxCodes) {
            done_ = true;
            return;
        }
        stack_[top++] = entries_[walk].suffix;
        walk = entries_[walk].prefix;
    }
    if (top == kMaxCodes) {
        done_ = true;
        return;
    }
    stack_[top] = static_cast<uint8_t>(walk);
    firstPixel_ = stack_[top];
    uint8_t string[kMaxCodes];
    if (keep_)
        for (uint32_t i = 0; i <= top; ++i) string[i] = stack_[top - i];
    Put(string, top + 1);
    if ((nextCode_ >> codeSize_) == 0) {
        entries_[nextCode_].prefix = static_cast<uint16_t>(prev_);
        entries_[nextCode_].suffix = static_cast<uint8_t>(firstPixel_);
        ++nextCode_;
        if ((nextCode_ >> codeSize_) != 0 && codeSize_ < kMaxCodeSize) ++codeSize_;
    }
    prev_ = code;
}

}  // namespace animation
}  // namespace wingif
