// RAII over movable global memory and file handles, so that every block
// is unlocked and released, and every file closed, on every path.
#pragma once

#include <windows.h>
#include <stdint.h>

// Owns an HGLOBAL; frees it unless released.
class GlobalBlock {
public:
    GlobalBlock() = default;
    explicit GlobalBlock(HGLOBAL handle) : handle_(handle) {}
    ~GlobalBlock() { reset(); }
    GlobalBlock(const GlobalBlock &) = delete;
    GlobalBlock &operator=(const GlobalBlock &) = delete;
    GlobalBlock(GlobalBlock &&other) noexcept : handle_(other.release()) {}
    GlobalBlock &operator=(GlobalBlock &&other) noexcept {
        if (this != &other) { reset(); handle_ = other.release(); }
        return *this;
    }

    // A zero-filled movable block; null handle when the size does not fit
    // a SIZE_T or the allocation fails.
    static GlobalBlock AllocateZeroed(uint64_t bytes) {
        if (bytes > static_cast<uint64_t>(static_cast<SIZE_T>(-1))) return GlobalBlock();
        return GlobalBlock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes)));
    }

    HGLOBAL get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    HGLOBAL release() { HGLOBAL h = handle_; handle_ = nullptr; return h; }
    void reset(HGLOBAL handle = nullptr) {
        if (handle_) GlobalFree(handle_);
        handle_ = handle;
    }

private:
    HGLOBAL handle_ = nullptr;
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

// Owns a file handle from CreateFileW.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    void close() {
        if (valid()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};
