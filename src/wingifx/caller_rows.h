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

// Whether height rows (at least one) of rowBytes each, row y at base +
// y * stride, are apart (|stride| >= rowBytes) and lie in the address
// space: the span |stride| x (height - 1) + rowBytes, computed without
// overflow, is at most PTRDIFF_MAX and reaches past neither end of the
// addresses. *span is that span.
inline bool RowsAddressable(const void *base, ptrdiff_t stride, uint32_t height, uint64_t rowBytes, uint64_t *span) {
    const uint64_t step = stride < 0 ? 0 - static_cast<uint64_t>(stride) : static_cast<uint64_t>(stride);
    const uint64_t limit = PTRDIFF_MAX;
    if (height == 0 || rowBytes == 0 || step < rowBytes || rowBytes > limit) return false;
    const uint64_t gaps = height - 1;
    if (gaps && step > (limit - rowBytes) / gaps) return false;
    *span = step * gaps + rowBytes;
    // The lowest row's start, and the last byte from there.
    const uint64_t at = reinterpret_cast<uintptr_t>(base);
    const uint64_t below = stride < 0 ? step * gaps : 0;
    return below <= at && *span - 1 <= static_cast<uint64_t>(UINTPTR_MAX) - (at - below);
}

inline WgxStatus CheckCallerRows(const void *base, ptrdiff_t stride, size_t bufferSize, uint32_t height,
                                 uint64_t rowBytes) {
    if (height == 0 || rowBytes == 0) return WGX_OK;   // nothing to write, not even a buffer
    if (!base) return WGX_BAD_ARGUMENT;
    uint64_t span = 0;
    if (!RowsAddressable(base, stride, height, rowBytes, &span) || span > bufferSize) return WGX_BAD_ARGUMENT;
    return WGX_OK;
}

// Whether size bytes from data fit in the address space (a size of
// SIZE_MAX, from strlen("") - 1 say, cannot be a buffer's).
inline bool BytesAddressable(const void *data, size_t size) {
    return size <= UINTPTR_MAX - reinterpret_cast<uintptr_t>(data);
}

inline uint8_t *CallerRow(void *base, ptrdiff_t stride, uint32_t y) {
    return static_cast<uint8_t *>(base) + static_cast<ptrdiff_t>(y) * stride;
}

}  // namespace animation
}  // namespace wingif
