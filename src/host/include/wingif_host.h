// Controls of the native kernel stand-in, for tests: fault injection,
// counts of what is outstanding, and the library's load/unload hooks.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

namespace host {

// Makes the nth call from now (1 = the next one) of an operation fail;
// 0 switches the injection off. Allocations cover GlobalAlloc,
// GlobalReAlloc and LocalAlloc; reads ReadFile; writes WriteFile.
void FailAllocation(long nth);
void FailRead(long nth);
void FailWrite(long nth);
void ClearFaults();

// Counters since the process started.
long AllocationCalls();
long ReadCalls();
long WriteCalls();

// Global/local blocks not freed yet, and locks not released yet (summed
// lock counts of the live movable blocks).
long OutstandingBlocks();
long OutstandingLocks();
long OpenFiles();

// Thread slots: the per-thread exit hook stands in for DLL_THREAD_DETACH.
void SetThreadExitHook(void (*hook)());

// The process notifications of the library: the stand-in calls the load
// hook before main and the unload hook at exit; tests may call them too.
void LibraryLoad();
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
