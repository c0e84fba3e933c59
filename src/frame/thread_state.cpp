// Per-thread records: one thread slot for the process, one zero-filled
// ThreadState per thread, created at thread attach or on first use.
#include "frame/thread_state.h"
#include "frame/thread_scratch.h"

#ifndef _WIN32
#include <atomic>

// Pulls the native load/unload hooks into every program that uses the core.
extern int gWingifNativeLoadAnchor;
__attribute__((used)) int *gWingifNativeLoadAnchorUse = &gWingifNativeLoadAnchor;
#endif

namespace {

// The one value that all threads share: written only by the process
// notifications.
DWORD gSlot = TLS_OUT_OF_INDEXES;

#ifndef _WIN32
std::atomic<long> gLiveRecords{0};
void CountRecord(long delta) { gLiveRecords += delta; }
#else
void CountRecord(long) {}
#endif

// A fresh record for the calling thread, stored in its slot; null when it
// cannot be allocated or stored (nothing is kept then).
ThreadState *CreateRecord() {
    auto *state = static_cast<ThreadState *>(GlobalAlloc(GPTR, sizeof(ThreadState)));
    if (!state) return nullptr;
    if (!TlsSetValue(gSlot, state)) {
        GlobalFree(state);
        return nullptr;
    }
    CountRecord(1);
    return state;
}

}  // namespace

BOOL FrameProcessAttach() {
    gSlot = TlsAlloc();
    return gSlot != TLS_OUT_OF_INDEXES;
}

void FrameProcessDetach() {
    if (gSlot == TLS_OUT_OF_INDEXES) return;
    FrameThreadDetach();
    TlsFree(gSlot);
    gSlot = TLS_OUT_OF_INDEXES;
}

void FrameThreadAttach() {
    if (gSlot == TLS_OUT_OF_INDEXES || TlsGetValue(gSlot)) return;
    // A thread whose record cannot be made now gets another try on its
    // first call.
    CreateRecord();
}

void FrameThreadDetach() {
    if (gSlot == TLS_OUT_OF_INDEXES) return;
    if (auto *state = static_cast<ThreadState *>(TlsGetValue(gSlot))) {
        TlsSetValue(gSlot, nullptr);
        ReleaseThreadScratch(state);
        GlobalFree(state);
        CountRecord(-1);
    }
}

ThreadState *GetThreadState() {
    if (gSlot == TLS_OUT_OF_INDEXES) return nullptr;
    if (auto *state = static_cast<ThreadState *>(TlsGetValue(gSlot))) return state;
    // A thread that existed before the load, or the loading thread itself.
    return CreateRecord();
}

void SetThreadError(int code) {
    if (ThreadState *state = GetThreadState()) state->errorCode = code;
}

#ifndef _WIN32
long FrameLiveThreadStates() { return gLiveRecords.load(); }
#endif
