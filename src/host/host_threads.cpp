// Thread slots of the stand-in, with a thread-exit hook in place of
// DLL_THREAD_DETACH and load/unload hooks in place of the process
// notifications.
#include <windows.h>
#include "wingif_host.h"
#include "host_state.h"

#include <atomic>

namespace {

constexpr DWORD kSlots = 64;

// A slot's generation grows with every TlsAlloc of it: a value stored under
// an older generation reads as empty, so a freed and reallocated index is
// empty in every thread, as Windows guarantees.
std::atomic<bool> gUsed[kSlots];
std::atomic<unsigned> gGeneration[kSlots];
std::atomic<void (*)()> gExitHook{nullptr};

struct SlotValue {
    void *value = nullptr;
    unsigned generation = 0;
};

// The values are plain data, readable until the thread is gone (also from
// the exit hook and from static destructors on the main thread).
thread_local SlotValue tValues[kSlots];

// Made on a thread's first TlsSetValue; its end tells the library that the
// thread ends, as DLL_THREAD_DETACH does.
struct ExitNotifier {
    ~ExitNotifier() {
        if (!armed) return;
        if (auto hook = gExitHook.load()) hook();
    }
    bool armed = false;
};
thread_local ExitNotifier tNotifier;

bool InUse(DWORD index) { return index < kSlots && gUsed[index].load(); }

}  // namespace

extern "C" DWORD WINAPI TlsAlloc(void) {
    for (DWORD i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (gUsed[i].compare_exchange_strong(expected, true)) {
            gGeneration[i]++;
            return i;
        }
    }
    SetLastError(ERROR_NO_MORE_ITEMS);
    return TLS_OUT_OF_INDEXES;
}

extern "C" LPVOID WINAPI TlsGetValue(DWORD index) {
    if (!InUse(index)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    const SlotValue &slot = tValues[index];
    return slot.generation == gGeneration[index].load() ? slot.value : nullptr;
}

extern "C" BOOL WINAPI TlsSetValue(DWORD index, LPVOID value) {
    if (!InUse(index)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (host::detail::ShouldFail(host::detail::Fault::SlotStore)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    tValues[index] = SlotValue{value, gGeneration[index].load()};
    // Storing null (as the exit hook itself does) needs no notification.
    if (value) tNotifier.armed = true;
    return TRUE;
}

extern "C" BOOL WINAPI TlsFree(DWORD index) {
    bool expected = true;
    if (index >= kSlots || !gUsed[index].compare_exchange_strong(expected, false)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

namespace host {
void SetThreadExitHook(void (*hook)()) { gExitHook = hook; }
}  // namespace host
