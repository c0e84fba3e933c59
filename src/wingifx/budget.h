// The limits of one document (WgxOpenSettings with its defaults filled
// in) and its cancel poll: what the indexing, the decoding and the
// renderers check before they allocate or decode.
#pragma once

#include "wingifx.h"

#include <stddef.h>
#include <stdint.h>

namespace wingif {
namespace animation {

// The defaults; the header says why each is what it is.
constexpr uint64_t kDefaultMaxCanvasPixels = uint64_t{1} << 28;
constexpr uint32_t kDefaultMaxFrames = 100000;
constexpr uint64_t kDefaultMaxRenderBytes = uint64_t{1} << 31;
constexpr uint64_t kDefaultMaxFrameCodes = uint64_t{1} << 29;
constexpr uint64_t kDefaultMaxDocumentCodes = uint64_t{1} << 34;

// How often the cancel poll runs: every this many decoded pixels, and
// every this many blocks indexed.
constexpr uint32_t kCancelPollPixels = 4096;
constexpr uint32_t kCancelPollBlocks = 1024;

struct Budget {
    uint64_t maxCanvasPixels = kDefaultMaxCanvasPixels;
    uint32_t maxFrames = kDefaultMaxFrames;
    uint64_t maxRenderBytes = kDefaultMaxRenderBytes;
    uint64_t maxFrameCodes = kDefaultMaxFrameCodes;
    uint64_t maxDocumentCodes = kDefaultMaxDocumentCodes;
    const volatile int *cancelFlag = nullptr;
    WgxCancelCallback cancel = nullptr;
    void *cancelContext = nullptr;

    // True when the caller asked to stop.
    bool Cancelled() const {
        if (cancelFlag && __atomic_load_n(const_cast<const int *>(cancelFlag), __ATOMIC_RELAXED) != 0) return true;
        return cancel && cancel(cancelContext) != 0;
    }
    bool CanCancel() const { return cancelFlag || cancel; }
};

// Every limit lifted: for documents of the library's own making (a frame
// it has just written), which are as large as what they came from.
inline Budget NoLimits() {
    Budget b;
    b.maxCanvasPixels = b.maxRenderBytes = b.maxFrameCodes = b.maxDocumentCodes = UINT64_MAX;
    b.maxFrames = UINT32_MAX;
    return b;
}

// The settings with defaults for the zero fields; WGX_BAD_ARGUMENT for a
// structSize too small for the struct's first version.
WgxStatus ResolveBudget(const WgxOpenSettings *settings, Budget *budget);

// The most codes payload bytes of LZW data can hold: their bits over the
// width of the first code (minimum code size + 1, at most 12).
inline uint64_t MostCodes(uint64_t payloadBytes, uint8_t minCodeSize) {
    const uint32_t width = minCodeSize >= 11 ? 12u : static_cast<uint32_t>(minCodeSize) + 1u;
    return payloadBytes * 8u / width;
}

}  // namespace animation
}  // namespace wingif
