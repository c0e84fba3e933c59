// Controls of the native kernel stand-in, for tests: fault injection,
// counts of what is outstanding, and the library's load/unload hooks.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

namespace host {

// Makes the nth call from now (1 = the next one) of an operation fail;
// 0 switches the injection off. Allocations cover GlobalAlloc,
// GlobalReAlloc and LocalAlloc; run-time allocations RuntimeCalloc,
// RuntimeAlloc and RuntimeRealloc; reads ReadFile; writes WriteFile; slot stores
// TlsSetValue. Counters are shared by all threads.
void FailAllocation(long nth);
void FailRuntimeAllocation(long nth);
void FailRead(long nth);
void FailWrite(long nth);
void FailSlotStore(long nth);
void ClearFaults();

// Counters since the process started.
long AllocationCalls();
long ReadCalls();
long WriteCalls();

// Global/local blocks not freed yet (each thread's record among them), and
// locks not released yet (summed lock counts of the live movable blocks).
// A block still allocated at exit is also reported by LeakSanitizer.
long OutstandingBlocks();
long OutstandingLocks();
long OpenFiles();

// The run-time heap: the core's short-lived copies (calloc) and every
// block of the companion library (malloc, realloc), with their release;
// FailRuntimeAllocation makes one allocation or growth fail.
void *RuntimeCalloc(size_t count, size_t size);
void *RuntimeAlloc(size_t size);
void *RuntimeRealloc(void *block, size_t size);
void RuntimeFree(void *block);
// Run-time blocks not freed yet, and the run-time allocations (and
// growths) asked for since the process started.
long OutstandingRuntimeBlocks();
long RuntimeAllocationCalls();

// Thread slots: the per-thread exit hook stands in for DLL_THREAD_DETACH.
// It runs when a thread that stored a slot value ends.
void SetThreadExitHook(void (*hook)());

// The process notifications of the library: the stand-in calls the load
// hook before main and the unload hook at exit; tests may call them too.
// LibraryLoad is false when the library refuses to load (no thread slot),
// as DllMain's FALSE makes LoadLibrary fail.
bool LibraryLoad();
void LibraryUnload();

// What the stand-in's USER calls were asked to do.
struct WindowLog {
    int created = 0;
    int destroyed = 0;
    std::wstring lastClass;
    int x = 0, y = 0, width = 0, height = 0;
    DWORD style = 0;
    int rangeMin = 0, rangeMax = 0;
    std::vector<int> positions;   // every SetScrollPos, in order
    std::vector<std::u16string> messageBoxes;  // text of each MessageBoxW
    std::vector<std::u16string> messageCaptions;
    std::vector<UINT> messageTypes;
};
WindowLog &Windows();
void ResetWindows();

}  // namespace host
