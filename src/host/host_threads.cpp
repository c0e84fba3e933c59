// Thread slots of the stand-in, with a thread-exit hook in place of
// DLL_THREAD_DETACH and load/unload hooks in place of the process
// notifications.
#include <windows.h>
#include "wingif_host.h"

#include <atomic>
#include <mutex>

namespace {

constexpr DWORD kSlots = 64;
std::atomic<bool> gUsed[kSlots];
std::atomic<void (*)()> gExitHook{nullptr};

struct ThreadSlots {
    void *values[kSlots] = {};
    bool touched = false;
    ~ThreadSlots() {
        // The thread ends: the library hears of it as DLL_THREAD_DETACH.
        if (touched) {
            if (auto hook = gExitHook.load()) hook();
        }
    }
};

thread_local ThreadSlots tSlots;

}  // namespace

extern "C" DWORD WINAPI TlsAlloc(void) {
    for (DWORD i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (gUsed[i].compare_exchange_strong(expected, true)) return i;
    }
    return TLS_OUT_OF_INDEXES;
}

extern "C" LPVOID WINAPI TlsGetValue(DWORD index) {
    if (index >= kSlots) { SetLastError(ERROR_INVALID_PARAMETER); return nullptr; }
    SetLastError(ERROR_SUCCESS);
    return tSlots.values[index];
}

extern "C" BOOL WINAPI TlsSetValue(DWORD index, LPVOID value) {
    if (index >= kSlots || !gUsed[index]) { SetLastError(ERROR_INVALID_PARAMETER); return FALSE; }
    tSlots.values[index] = value;
    tSlots.touched = true;
    return TRUE;
}

extern "C" BOOL WINAPI TlsFree(DWORD index) {
    if (index >= kSlots || !gUsed[index]) return FALSE;
    gUsed[index] = false;
    // Windows clears the slot in every thread; the stand-in clears the
    // caller's, which is all the library relies on after unloading.
    tSlots.values[index] = nullptr;
    return TRUE;
}

namespace host {
void SetThreadExitHook(void (*hook)()) { gExitHook = hook; }
}  // namespace host
