// Process-wide measures for leak tests under Windows and Wine: live GDI
// objects, heap bytes in use and committed private memory.
#pragma once

#include <windows.h>

namespace testing_support {

// Live GDI objects of the process: GetGuiResources where it answers, else
// (Wine answers 0) a scan of the GDI handle table, whose handles resolve
// by their table index alone.
inline long LiveGdiObjects() {
    DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (counted) return static_cast<long>(counted);
    long live = 0;
    for (ULONG_PTR index = 1; index < 0x10000; ++index)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(index))) ++live;
    return live;
}

// Bytes of every busy block of every heap of the process (global memory
// blocks and the C run-time both draw from them).
inline long long HeapBytesInUse() {
    HANDLE heaps[256];
    DWORD n = GetProcessHeaps(256, heaps);
    long long total = 0;
    for (DWORD i = 0; i < n && i < 256; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry;
        entry.lpData = nullptr;
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

// Committed private memory of the process.
inline long long CommittedPrivateBytes() {
    long long total = 0;
    MEMORY_BASIC_INFORMATION info;
    for (const char *p = nullptr; VirtualQuery(p, &info, sizeof info) == sizeof info;) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += static_cast<long long>(info.RegionSize);
        const char *next = static_cast<const char *>(info.BaseAddress) + info.RegionSize;
        if (next <= p) break;
        p = next;
    }
    return total;
}

}  // namespace testing_support
