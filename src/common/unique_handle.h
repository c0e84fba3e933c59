// One owning wrapper for every kind of handle the library holds: a handle
// with the function that closes it and the policy that names its invalid
// value (null for most, INVALID_HANDLE_VALUE too for files). The handle is
// closed when the owner goes out of scope, unless released to a caller.
#pragma once

#include <windows.h>

namespace wingif {

// Invalid policies: the value an empty owner holds, and which values are
// owned at all.
template <typename Handle>
struct NullIsInvalid {
    static Handle value() { return Handle(); }
    static bool owns(Handle handle) { return handle != Handle(); }
};

// CreateFileW fails with INVALID_HANDLE_VALUE; null is never a file either.
struct FileHandleInvalid {
    static HANDLE value() { return INVALID_HANDLE_VALUE; }
    static bool owns(HANDLE handle) { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
};

template <typename Handle, auto Close, typename Invalid = NullIsInvalid<Handle>>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(const UniqueHandle &) = delete;
    UniqueHandle &operator=(const UniqueHandle &) = delete;
    UniqueHandle(UniqueHandle &&other) noexcept : handle_(other.release()) {}
    UniqueHandle &operator=(UniqueHandle &&other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    Handle get() const { return handle_; }
    explicit operator bool() const { return Invalid::owns(handle_); }
    // Gives the handle up without closing it.
    Handle release() {
        Handle handle = handle_;
        handle_ = Invalid::value();
        return handle;
    }
    // Closes the handle held, if any, and takes handle.
    void reset(Handle handle = Invalid::value()) {
        if (Invalid::owns(handle_)) Close(handle_);
        handle_ = handle;
    }

private:
    Handle handle_ = Invalid::value();
};

}  // namespace wingif
