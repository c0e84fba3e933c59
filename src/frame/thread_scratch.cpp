// The thread's reusable working buffer (see thread_scratch.h). It lives on
// the run-time heap: it is the library's own memory, never handed to a
// caller, and it outlives the calls that use it.
#include "frame/thread_scratch.h"
#include "frame/runtime_heap.h"

namespace wingif {

ScratchBuffer::ScratchBuffer(ThreadState *state, uint64_t bytes) {
    if (bytes == 0) bytes = 1;
    ThreadScratch *scratch = state ? ScratchOf(state) : nullptr;
    if (scratch && !scratch->busy && bytes <= kMaxKeptScratchBytes) {
        if (scratch->size < bytes) {
            // Grown, never shrunk; the old contents do not matter.
            RuntimeFree(scratch->bytes);
            scratch->size = 0;
            scratch->bytes = static_cast<uint8_t *>(RuntimeCalloc(1, static_cast<size_t>(bytes)));
            if (!scratch->bytes) return;
            scratch->size = static_cast<uint32_t>(bytes);
        }
        scratch->busy = true;
        held_ = scratch;
        data_ = scratch->bytes;
        return;
    }
    if (bytes > static_cast<uint64_t>(static_cast<size_t>(-1))) return;
    own_ = static_cast<uint8_t *>(RuntimeCalloc(1, static_cast<size_t>(bytes)));
    data_ = own_;
}

ScratchBuffer::~ScratchBuffer() {
    if (held_) held_->busy = false;
    RuntimeFree(own_);
}

}  // namespace wingif

void ReleaseThreadScratch(ThreadScratch *scratch) {
    RuntimeFree(scratch->bytes);
    scratch->bytes = nullptr;
    scratch->size = 0;
}
