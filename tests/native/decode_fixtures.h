// Helpers of the decoder tests: one-image fixture files, a decode of a
// fixture into a RowCollector, and a code-stream writer that widens its
// codes exactly when the decoder does.
#pragma once

#include <gtest/gtest.h>

#include "decode_helpers.h"
#include "gif_builder.h"
#include "host_outstanding.h"
#include "test_files.h"
#include "wingif.h"
#include "wingif_host.h"

#include <string>
#include <vector>

namespace decode_test {

using testing_support::Bytes;
using testing_support::GifBuilder;
using testing_support::Outstanding;
using testing_support::RowCollector;

// One image: global table of 2^bits entries, the given LZW data.
struct ImageShape {
    uint16_t width = 1;
    uint16_t height = 1;
    int bits = 8;                // global table size; sets the row depth
    bool interlaced = false;
    int localBits = 0;           // a local table of 2^localBits entries when > 0
    int blockSize = 255;
};

inline Bytes OneImageFile(const ImageShape &shape, uint8_t minCodeSize, const Bytes &lzw) {
    GifBuilder b;
    b.Header("GIF89a", shape.width, shape.height, shape.bits, std::vector<uint32_t>(1u << shape.bits, 0x102030));
    std::vector<uint32_t> local;
    if (shape.localBits > 0) local.assign(1u << shape.localBits, 0x405060);
    b.ImageDescriptor(0, 0, shape.width, shape.height, shape.interlaced, shape.localBits, local);
    b.ImageData(minCodeSize, lzw, shape.blockSize);
    b.Trailer();
    return b.bytes();
}

inline std::string WriteTemp(const std::string &name, const Bytes &bytes) {
    std::string path = testing_support::TempPath(name);
    EXPECT_TRUE(testing_support::WriteFileBytes(path, bytes));
    return path;
}

inline HGLOBAL OpenPath(const std::string &path) {
    return OpenGifFileW(testing_support::Widen(path).c_str(), GIF_OPEN_READ);
}

struct Decoded {
    BOOL result = FALSE;
    int error = -1;
    RowCollector rows;
};

// Writes, opens, decodes image 0 and closes; `prepare` may set the
// collector's stop rule first.
inline Decoded DecodeFile(const Bytes &file, void (*prepare)(RowCollector *) = nullptr, int showProgress = 0) {
    Decoded d;
    HGLOBAL gif = OpenPath(WriteTemp("fixture.gif", file));
    EXPECT_NE(nullptr, gif);
    if (!gif) return d;
    if (prepare) prepare(&d.rows);
    auto outcome = testing_support::DecodeInto(gif, 0, &d.rows, showProgress);
    d.result = outcome.result;
    d.error = outcome.error;
    CloseGifFile(gif);
    return d;
}

// Writes codes LSB first at the width the decoder reads them with: the
// width grows once entry 2^width - 1 is defined, never beyond 12 bits,
// and the first code after a clear (or at the start) defines no entry.
class CodeStream {
public:
    explicit CodeStream(int minCodeSize) : minCodeSize_(minCodeSize) { Reset(); }
    int clear() const { return 1 << minCodeSize_; }
    int end() const { return clear() + 1; }
    int width() const { return width_; }
    int next() const { return next_; }

    CodeStream &Clear() {
        Put(clear());
        Reset();
        return *this;
    }
    CodeStream &End() {
        Put(end());
        return *this;
    }
    CodeStream &Code(int code) {
        Put(code);
        if (fresh_) {
            fresh_ = false;
        } else if (next_ <= (1 << width_) - 1) {
            ++next_;
            if (next_ > (1 << width_) - 1 && width_ < 12) ++width_;
        }
        return *this;
    }
    // Bits written so far.
    size_t bits() const { return bits_; }
    Bytes bytes() const {
        Bytes out = out_;
        if (pending_ > 0) out.push_back(static_cast<uint8_t>(acc_));
        return out;
    }

private:
    void Reset() {
        width_ = minCodeSize_ + 1;
        next_ = clear() + 2;
        fresh_ = true;
    }
    void Put(int code) {
        acc_ |= static_cast<uint32_t>(code) << pending_;
        pending_ += width_;
        bits_ += width_;
        while (pending_ >= 8) {
            out_.push_back(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            pending_ -= 8;
        }
    }
    int minCodeSize_;
    int width_ = 0;
    int next_ = 0;
    bool fresh_ = true;
    uint32_t acc_ = 0;
    int pending_ = 0;
    size_t bits_ = 0;
    Bytes out_;
};

}  // namespace decode_test
