// RAII over what one decode or encode holds: its coding block and its
// progress window. Both are given back on every path out of the call.
#pragma once

#include "codec/coding_context.h"
#include "common/unique_handle.h"

namespace wingif::codec {

// Frees the coding block of a context on every path.
class CodingBuffersGuard {
public:
    explicit CodingBuffersGuard(CodingContext *context) : context_(context) {}
    ~CodingBuffersGuard() { FreeCodingBuffers(context_); }
    CodingBuffersGuard(const CodingBuffersGuard &) = delete;
    CodingBuffersGuard &operator=(const CodingBuffersGuard &) = delete;

private:
    CodingContext *context_;
};

// Owns the progress bar of one call (from CreateProgressWindow, null when
// none is shown); it is gone when the call returns, or earlier through
// reset().
using ProgressWindow = UniqueHandle<HWND, &DestroyWindow>;

}  // namespace wingif::codec
