// The LZW decoder of a frame whose data arrives in pieces: it takes whole
// data sub-blocks as they come and keeps its state between them, so that
// an incremental document decodes each byte once. Its pixels are those of
// the library's decoder (codec/lzw_decoder.h) for the same sub-blocks,
// leniencies included: a stream without a leading clear code, two clears
// as one, the code after a clear taken as a pixel (its low 8 bits), a full
// table kept until the next clear, a code above the next one read as the
// last string and its own first pixel, and a table that reaches entries it
// never defined read through the prefix and suffix of every entry an
// earlier table of the frame defined (zero where none did). Decoding stops
// at the frame's last pixel.
#pragma once

#include "wingifx/pod_array.h"

#include <stddef.h>
#include <stdint.h>

namespace wingif {
namespace animation {

class LzwStreamDecoder {
public:
    // Bytes Start allocates for a frame of the given pixels.
    static uint64_t BytesFor(uint64_t pixels, bool keep);
    // A frame of pixels indices (width x height, rows in the file's
    // order), kept when keep (else only counted); false when the room
    // cannot be had.
    bool Start(uint64_t pixels, uint8_t minCodeSize, bool keep);
    // Decodes the payload of one whole sub-block.
    void Feed(const uint8_t *bytes, size_t size);
    // The indices decoded so far, from the frame's first pixel (null when
    // they are not kept).
    const uint8_t *pixels() const { return keep_ ? out_.get() : nullptr; }
    uint64_t decoded() const { return outAt_; }
    // Gives the room back.
    void Stop();

private:
    struct Entry {
        uint32_t at;         // where its string was written (tables of the clean kind)
        uint16_t prefix;
        uint16_t length;     // tables of the clean kind
        uint8_t suffix;
        uint8_t first;       // first pixel (tables of the clean kind)
    };

    void Take(uint32_t code);
    void TakeClean(uint32_t code);
    void TakeCareful(uint32_t code);
    void Define(uint32_t first);
    void ZeroUndefined();
    void Put(const uint8_t *pixels, uint32_t n);

    ByteBlock out_;
    ByteBlock tables_;       // entries, then the string stack
    Entry *entries_ = nullptr;
    uint8_t *stack_ = nullptr;
    uint64_t outAt_ = 0;
    uint64_t outSize_ = 0;
    uint64_t bits_ = 0;
    uint32_t bitCount_ = 0;
    uint32_t minCodeSize_ = 0;
    uint32_t clearCode_ = 0;
    uint32_t codeSize_ = 0;
    uint32_t nextCode_ = 0;
    uint32_t prev_ = 0;
    uint32_t prevAt_ = 0;      // where prev_'s string was written
    uint32_t firstPixel_ = 0;  // the first pixel of prev_'s string
    uint32_t definedEnd_ = 0;  // entries from here on no table of the frame defined
    bool zeroed_ = false;      // ZeroUndefined ran
    bool afterClear_ = true;
    bool careful_ = false;
    bool done_ = true;
    bool keep_ = false;        // without the pixels, every table goes the careful way
};

}  // namespace animation
}  // namespace wingif
