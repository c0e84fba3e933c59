// The thread's reusable working buffer (see thread_scratch.h). It lives on
// the run-time heap: it is the library's own memory, never handed to a
// caller, and it outlives the calls that use it.
#include "frame/thread_scratch.h"
#include "frame/runtime_heap.h"

namespace wingif {

ScratchBuffer::ScratchBuffer(ThreadState *state, uint64_t bytes) {
    if (bytes == 0) bytes = 1;
    if (state && !state->scratchBusy && bytes <= kMaxKeptScratchBytes) {
        if (state->scratchBytes < bytes) {
            // Grown, never shrunk; the old contents do not matter.
            RuntimeFree(state->scratch);
            state->scratchBytes = 0;
            state->scratch = static_cast<uint8_t *>(RuntimeCalloc(1, static_cast<size_t>(bytes)));
            if (!state->scratch) return;
            state->scratchBytes = static_cast<uint32_t>(bytes);
        }
        state->scratchBusy = 1;
        holder_ = state;
        data_ = state->scratch;
        return;
    }
    if (bytes > static_cast<uint64_t>(static_cast<size_t>(-1))) return;
    own_ = static_cast<uint8_t *>(RuntimeCalloc(1, static_cast<size_t>(bytes)));
    data_ = own_;
}

ScratchBuffer::~ScratchBuffer() {
    if (holder_) holder_->scratchBusy = 0;
    RuntimeFree(own_);
}

}  // namespace wingif

void ReleaseThreadScratch(ThreadState *state) {
    RuntimeFree(state->scratch);
    state->scratch = nullptr;
    state->scratchBytes = 0;
}
