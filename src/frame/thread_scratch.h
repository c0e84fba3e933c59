// A working buffer that each thread keeps between calls, so that opening,
// decoding and encoding do not allocate their buffers at every call. One
// operation at a time holds it; an operation nested inside another (a line
// callback that calls the library) finds it held and gets a buffer of its
// own for its duration.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/thread_state.h"

namespace wingif {

// Larger requests are served from a buffer of their own and not kept, so
// that one huge image does not pin its memory to the thread.
constexpr uint64_t kMaxKeptScratchBytes = 1 << 20;

// Holds bytes of working memory for one operation of the calling thread.
class ScratchBuffer {
public:
    // get() is null when the memory cannot be had.
    ScratchBuffer(ThreadState *state, uint64_t bytes);
    ~ScratchBuffer();
    ScratchBuffer(const ScratchBuffer &) = delete;
    ScratchBuffer &operator=(const ScratchBuffer &) = delete;

    uint8_t *get() const { return data_; }

private:
    ThreadScratch *held_ = nullptr;  // the thread's buffer while this holds it
    uint8_t *own_ = nullptr;         // a buffer of this operation's alone
    uint8_t *data_ = nullptr;
};

}  // namespace wingif

// Frees a thread's kept buffer (with its record).
void ReleaseThreadScratch(ThreadScratch *scratch);
