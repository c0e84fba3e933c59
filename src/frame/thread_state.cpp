// Per-thread records: one thread slot for the process, one zero-filled
// ThreadState per thread, created at thread attach or on first use.
#include "frame/thread_state.h"

#ifndef _WIN32
// Pulls the native load/unload hooks into every program that uses the core.
extern int gWingifNativeLoadAnchor;
__attribute__((used)) int *gWingifNativeLoadAnchorUse = &gWingifNativeLoadAnchor;
#endif

namespace {

DWORD gSlot = TLS_OUT_OF_INDEXES;

ThreadState *CreateRecord() {
    auto *state = static_cast<ThreadState *>(GlobalAlloc(GPTR, sizeof(ThreadState)));
    if (!state) return nullptr;
    if (!TlsSetValue(gSlot, state)) {
        GlobalFree(state);
        return nullptr;
    }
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
    CreateRecord();
}

void FrameThreadDetach() {
    if (gSlot == TLS_OUT_OF_INDEXES) return;
    if (auto *state = static_cast<ThreadState *>(TlsGetValue(gSlot))) {
        TlsSetValue(gSlot, nullptr);
        GlobalFree(state);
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
