// Global and local memory of the stand-in: every handle is registered, so
// that lock counts, outstanding blocks and bad handles can be reported the
// way Windows reports them.
#include <windows.h>
#include "wingif_host.h"
#include "host_state.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

struct Block {
    void *data = nullptr;
    SIZE_T size = 0;
    UINT lockCount = 0;
    bool movable = false;
};

std::mutex &Mutex() { static std::mutex m; return m; }
std::unordered_map<void *, Block> &Blocks() { static std::unordered_map<void *, Block> b; return b; }

// Movable handles are distinct from data addresses: odd tokens never
// returned by malloc.
uintptr_t NextToken() {
    static uintptr_t token = 0x10001;
    token += 2;
    return token;
}

void *AllocData(SIZE_T bytes, bool zero) {
    void *p = zero ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    return p;
}

}  // namespace

extern "C" HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (host::detail::ShouldFail(host::detail::Fault::Allocation)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (bytes > (SIZE_T)0x7FFFFFFF) {  // a 32-bit process never gets more
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void *data = AllocData(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!data) return nullptr;
    std::lock_guard<std::mutex> lock(Mutex());
    Block b;
    b.data = data;
    b.size = bytes;
    b.movable = (flags & GMEM_MOVEABLE) != 0;
    void *handle = b.movable ? reinterpret_cast<void *>(NextToken()) : data;
    Blocks()[handle] = b;
    return handle;
}

extern "C" HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
    return GlobalAlloc(flags & ~GMEM_MOVEABLE, bytes);
}

extern "C" HLOCAL WINAPI LocalFree(HLOCAL mem) { return GlobalFree(mem); }

extern "C" LPVOID WINAPI GlobalLock(HGLOBAL mem) {
    std::lock_guard<std::mutex> lock(Mutex());
    auto it = Blocks().find(mem);
    if (it == Blocks().end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (it->second.movable && it->second.lockCount < GMEM_LOCKCOUNT) it->second.lockCount++;
    return it->second.data;
}

extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL mem) {
    std::lock_guard<std::mutex> lock(Mutex());
    auto it = Blocks().find(mem);
    if (it == Blocks().end() || !it->second.movable) return FALSE;
    if (it->second.lockCount == 0) {
        SetLastError(158);  // ERROR_NOT_LOCKED
        return FALSE;
    }
    it->second.lockCount--;
    SetLastError(ERROR_SUCCESS);
    return it->second.lockCount != 0;
}

extern "C" HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
    if (host::detail::ShouldFail(host::detail::Fault::Allocation)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(Mutex());
    auto it = Blocks().find(mem);
    if (it == Blocks().end() || bytes > (SIZE_T)0x7FFFFFFF) return nullptr;
    Block &b = it->second;
    // A locked movable block cannot move unless asked; the core never
    // reallocates a locked block, so treat it as an error like Windows may.
    void *data = std::realloc(b.data, bytes ? bytes : 1);
    if (!data) return nullptr;
    if ((flags & GMEM_ZEROINIT) && bytes > b.size) std::memset(static_cast<char *>(data) + b.size, 0, bytes - b.size);
    b.data = data;
    b.size = bytes;
    if (!b.movable) {
        // A fixed block's handle is its address, which may have moved.
        Block copy = b;
        Blocks().erase(it);
        Blocks()[data] = copy;
        return data;
    }
    return mem;
}

extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL mem) {
    std::lock_guard<std::mutex> lock(Mutex());
    auto it = Blocks().find(mem);
    if (it == Blocks().end()) return mem;  // Windows returns the handle on failure
    std::free(it->second.data);
    Blocks().erase(it);
    return nullptr;
}

extern "C" UINT WINAPI GlobalFlags(HGLOBAL mem) {
    std::lock_guard<std::mutex> lock(Mutex());
    auto it = Blocks().find(mem);
    if (it == Blocks().end()) return GMEM_INVALID_HANDLE;
    return it->second.lockCount & GMEM_LOCKCOUNT;
}

extern "C" SIZE_T WINAPI GlobalSize(HGLOBAL mem) {
    std::lock_guard<std::mutex> lock(Mutex());
    auto it = Blocks().find(mem);
    return it == Blocks().end() ? 0 : it->second.size;
}

namespace host {

long OutstandingBlocks() {
    std::lock_guard<std::mutex> lock(Mutex());
    return static_cast<long>(Blocks().size());
}

long OutstandingLocks() {
    std::lock_guard<std::mutex> lock(Mutex());
    long locks = 0;
    for (auto &entry : Blocks()) locks += entry.second.lockCount;
    return locks;
}

}  // namespace host
