// RAII over what one decode or encode holds: its coding block and its
// progress window. Both are given back on every path out of the call.
#pragma once

#include "codec/coding_context.h"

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

// Owns the progress bar of one call; it is gone when the call returns,
// or earlier through destroy().
class ProgressWindow {
public:
    ProgressWindow() = default;
    ~ProgressWindow() { destroy(); }
    ProgressWindow(const ProgressWindow &) = delete;
    ProgressWindow &operator=(const ProgressWindow &) = delete;
    // Shows a bar from 0 to maxPos when show is set; the window or null.
    HWND create(int show, uint16_t maxPos) { return window_ = CreateProgressWindow(show, 0, maxPos); }
    void destroy() {
        if (window_) DestroyWindow(window_);
        window_ = nullptr;
    }

private:
    HWND window_ = nullptr;
};

}  // namespace wingif::codec
