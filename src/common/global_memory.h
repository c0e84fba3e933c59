// RAII over movable global memory, so that every block is unlocked and
// released on every path.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "common/unique_handle.h"

// Owns an HGLOBAL; frees it unless released.
class GlobalBlock : public wingif::UniqueHandle<HGLOBAL, &GlobalFree> {
public:
    using UniqueHandle::UniqueHandle;

    // A zero-filled movable block; null handle when the size does not fit
    // a SIZE_T or the allocation fails.
    static GlobalBlock AllocateZeroed(uint64_t bytes) {
        if (bytes > static_cast<uint64_t>(static_cast<SIZE_T>(-1))) return GlobalBlock();
        return GlobalBlock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes)));
    }
};

// Locks a block for its lifetime.
template <typename T>
class GlobalLockGuard {
public:
    GlobalLockGuard() = default;
    explicit GlobalLockGuard(HGLOBAL handle)
        : handle_(handle), data_(handle ? static_cast<T *>(GlobalLock(handle)) : nullptr) {}
    ~GlobalLockGuard() { unlock(); }
    GlobalLockGuard(const GlobalLockGuard &) = delete;
    GlobalLockGuard &operator=(const GlobalLockGuard &) = delete;
    GlobalLockGuard(GlobalLockGuard &&other) noexcept : handle_(other.handle_), data_(other.data_) {
        other.handle_ = nullptr; other.data_ = nullptr;
    }

    T *get() const { return data_; }
    T *operator->() const { return data_; }
    T &operator*() const { return *data_; }
    explicit operator bool() const { return data_ != nullptr; }
    void unlock() {
        if (data_) GlobalUnlock(handle_);
        data_ = nullptr;
    }

private:
    HGLOBAL handle_ = nullptr;
    T *data_ = nullptr;
};
