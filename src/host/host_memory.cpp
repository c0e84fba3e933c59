// Global and local memory of the stand-in: every handle is registered, so
// that lock counts, outstanding blocks and bad handles can be reported the
// way Windows reports them. The registry keeps its addresses disguised, so
// that LeakSanitizer still reports a block nobody frees, with the stack
// that allocated it.
#include <windows.h>
#include "wingif_host.h"
#include "host_state.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// An address as the registry holds it: not a pointer to the leak checker.
constexpr uintptr_t kDisguise = static_cast<uintptr_t>(0xA5A5A5A5A5A5A5A5ull);
uintptr_t Disguise(const void *p) { return reinterpret_cast<uintptr_t>(p) ^ kDisguise; }
void *Reveal(uintptr_t v) { return reinterpret_cast<void *>(v ^ kDisguise); }

struct Block {
    uintptr_t hiddenData = Disguise(nullptr);  // null for a movable block of 0 bytes (discarded)
    SIZE_T size = 0;
    UINT lockCount = 0;
    bool movable = false;
    void *data() const { return Reveal(hiddenData); }
    void setData(void *p) { hiddenData = Disguise(p); }
};

using Registry = std::unordered_map<uintptr_t, Block>;

// Never destroyed: blocks may still be freed by static destructors and
// thread exits that run after this file's statics would be gone.
std::mutex &Mutex() { static auto *m = new std::mutex; return *m; }
Registry &Blocks() {
    static auto *b = new Registry;
    return *b;
}

Registry::iterator Find(HGLOBAL handle) { return Blocks().find(Disguise(handle)); }

// Movable handles are distinct from data addresses: odd tokens never
// returned by malloc.
uintptr_t NextToken() {
    static uintptr_t token = 0x10001;
    token += 2;
    return token;
}

constexpr SIZE_T kLargestBlock = 0x7FFFFFFF;  // a 32-bit process never gets more

}  // namespace

extern "C" HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (host::detail::ShouldFail(host::detail::Fault::Allocation)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (bytes > kLargestBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bool movable = (flags & GMEM_MOVEABLE) != 0;
    // A movable block of 0 bytes is born discarded: it has a handle but
    // GlobalLock gives null, as on Windows.
    void *data = nullptr;
    if (!(movable && bytes == 0)) {
        // Without GMEM_ZEROINIT the sanitizer's malloc fill shows reads of
        // bytes never written.
        data = (flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    }
    if (!data && !(movable && bytes == 0)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(Mutex());
    Block b;
    b.setData(data);
    b.size = bytes;
    b.movable = movable;
    void *handle = b.movable ? reinterpret_cast<void *>(NextToken()) : data;
    Blocks()[Disguise(handle)] = b;
    return handle;
}

extern "C" HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
    return GlobalAlloc(flags & ~GMEM_MOVEABLE, bytes);
}

extern "C" HLOCAL WINAPI LocalFree(HLOCAL mem) { return GlobalFree(mem); }

extern "C" LPVOID WINAPI GlobalLock(HGLOBAL mem) {
    std::lock_guard<std::mutex> lock(Mutex());
    auto it = Find(mem);
    if (it == Blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Block &b = it->second;
    if (!b.data()) {
        SetLastError(ERROR_DISCARDED);
        return nullptr;
    }
    if (b.movable && b.lockCount < GMEM_LOCKCOUNT) b.lockCount++;
    return b.data();
}

extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL mem) {
    std::lock_guard<std::mutex> lock(Mutex());
    auto it = Find(mem);
    if (it == Blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!it->second.movable) return TRUE;  // a fixed block has no lock count
    if (it->second.lockCount == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    it->second.lockCount--;
    SetLastError(ERROR_SUCCESS);
    return it->second.lockCount != 0;
}

// Without GMEM_MOVEABLE in flags, a fixed or a locked block may only change
// in place: the stand-in shrinks it but refuses to grow it, the outcome that
// Windows gives when the heap has no room behind the block. A block that
// moves is copied to a new address, so that a stale pointer is caught.
extern "C" HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
    if (host::detail::ShouldFail(host::detail::Fault::Allocation)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(Mutex());
    auto it = Find(mem);
    if (it == Blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Block &b = it->second;
    if (flags & GMEM_MODIFY) return mem;  // only flags change; the stand-in keeps none
    if (bytes > kLargestBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bool inPlaceOnly = (!b.movable || b.lockCount > 0) && !(flags & GMEM_MOVEABLE);
    if (inPlaceOnly && bytes > b.size) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (inPlaceOnly) {
        b.size = bytes;
        return mem;
    }
    void *data = std::malloc(bytes ? bytes : 1);
    if (!data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    SIZE_T kept = bytes < b.size ? bytes : b.size;
    if (b.data() && kept) std::memcpy(data, b.data(), kept);
    if ((flags & GMEM_ZEROINIT) && bytes > kept) std::memset(static_cast<char *>(data) + kept, 0, bytes - kept);
    std::free(b.data());
    b.setData(data);
    b.size = bytes;
    if (!b.movable) {
        // A fixed block's handle is its address, which has moved.
        Block moved = b;
        Blocks().erase(it);
        Blocks()[Disguise(data)] = moved;
        return data;
    }
    return mem;
}

extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL mem) {
    std::lock_guard<std::mutex> lock(Mutex());
    auto it = Find(mem);
    if (it == Blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return mem;  // Windows returns the handle on failure
    }
    std::free(it->second.data());
    Blocks().erase(it);
    return nullptr;
}

extern "C" UINT WINAPI GlobalFlags(HGLOBAL mem) {
    std::lock_guard<std::mutex> lock(Mutex());
    auto it = Find(mem);
    if (it == Blocks().end()) return GMEM_INVALID_HANDLE;
    return (it->second.lockCount & GMEM_LOCKCOUNT) | (it->second.data() ? 0 : GMEM_DISCARDED);
}

extern "C" SIZE_T WINAPI GlobalSize(HGLOBAL mem) {
    std::lock_guard<std::mutex> lock(Mutex());
    auto it = Find(mem);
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

namespace {

std::atomic<long> gRuntimeBlocks{0};

void *Counted(void *block) {
    if (block) ++gRuntimeBlocks;
    return block;
}

}  // namespace

namespace host {

void *RuntimeCalloc(size_t count, size_t size) {
    if (detail::ShouldFail(detail::Fault::RuntimeAllocation)) return nullptr;
    return Counted(std::calloc(count, size));
}

void *RuntimeAlloc(size_t size) {
    if (detail::ShouldFail(detail::Fault::RuntimeAllocation)) return nullptr;
    return Counted(std::malloc(size ? size : 1));
}

void *RuntimeRealloc(void *block, size_t size) {
    if (!block) return RuntimeAlloc(size);
    if (detail::ShouldFail(detail::Fault::RuntimeAllocation)) return nullptr;
    return std::realloc(block, size ? size : 1);
}

void RuntimeFree(void *block) {
    if (block) --gRuntimeBlocks;
    std::free(block);
}

long OutstandingRuntimeBlocks() { return gRuntimeBlocks; }

}  // namespace host
