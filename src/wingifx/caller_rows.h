// Rows in a caller's buffer: height rows of rowBytes each, row y at
// base + y * stride, all inside bufferSize bytes (measured from the lowest
// row's start, whichever way the stride runs). Rows of no bytes need no
// buffer at all.
#pragma once

#include "wingifx.h"

#include <stddef.h>
#include <stdint.h>

namespace wingif {
namespace animation {

inline WgxStatus CheckCallerRows(const void *base, ptrdiff_t stride, size_t bufferSize, uint32_t height,
                                 uint64_t rowBytes) {
    if (height == 0 || rowBytes == 0) return WGX_OK;   // nothing to write, not even a buffer
    if (!base) return WGX_BAD_ARGUMENT;
    const uint64_t step = stride < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(stride)) : static_cast<uint64_t>(stride);
    if (step < rowBytes) return WGX_BAD_ARGUMENT;
    const uint64_t span = (static_cast<uint64_t>(height) - 1) * step + rowBytes;
    if (span > bufferSize) return WGX_BAD_ARGUMENT;
    return WGX_OK;
}

inline uint8_t *CallerRow(void *base, ptrdiff_t stride, uint32_t y) {
    return static_cast<uint8_t *>(base) + static_cast<ptrdiff_t>(y) * stride;
}

}  // namespace animation
}  // namespace wingif
