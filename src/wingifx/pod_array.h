// The companion library's memory: a growable array of plain records and
// an owned block of bytes, over the run-time heap (frame/runtime_heap.h,
// which the native stand-in counts and can fail). Both report a failed
// allocation instead of throwing: the DLL is built without exceptions,
// and no standard container is in it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "frame/runtime_heap.h"

namespace wingif {
namespace animation {

template <class T>
class PodArray {
public:
    PodArray() = default;
    ~PodArray() { RuntimeFree(items_); }
    PodArray(const PodArray &) = delete;
    PodArray &operator=(const PodArray &) = delete;

    // False when the array cannot grow (the array is unchanged then).
    bool Push(const T &item) {
        if (count_ == capacity_ && !Grow()) return false;
        items_[count_++] = item;
        return true;
    }

    // Appends n items; false (unchanged) when the array cannot grow.
    bool Append(const T *items, size_t n) {
        // Grown once to the room needed (a size past any memory is refused
        // at once, not doubled towards).
        if (n > SIZE_MAX / sizeof(T) - count_) return false;
        if (capacity_ - count_ < n && !Grow(count_ + n)) return false;
        if (n) memcpy(items_ + count_, items, n * sizeof(T));
        count_ += n;
        return true;
    }

    size_t size() const { return count_; }
    // Empties the array, keeping its room.
    void Clear() { count_ = 0; }
    T &operator[](size_t i) { return items_[i]; }
    const T &operator[](size_t i) const { return items_[i]; }
    const T *data() const { return items_; }

private:
    // To twice the room, or least items when that is more.
    bool Grow(size_t least = 0) {
        uint64_t wanted = capacity_ ? static_cast<uint64_t>(capacity_) * 2 : 16;
        if (wanted < least) wanted = least;
        const uint64_t bytes = wanted * sizeof(T);
        if (bytes > SIZE_MAX) return false;
        void *grown = RuntimeRealloc(items_, static_cast<size_t>(bytes));
        if (!grown) return false;
        items_ = static_cast<T *>(grown);
        capacity_ = static_cast<size_t>(wanted);
        return true;
    }

    T *items_ = nullptr;
    size_t count_ = 0;
    size_t capacity_ = 0;
};

// An owned block of bytes, or none.
class ByteBlock {
public:
    ByteBlock() = default;
    ~ByteBlock() { RuntimeFree(bytes_); }
    ByteBlock(const ByteBlock &) = delete;
    ByteBlock &operator=(const ByteBlock &) = delete;

    // A new block of size bytes (uninitialised); false when it does not fit.
    bool Allocate(uint64_t size) { return Replace(size, false); }
    // The same, filled with zeros.
    bool AllocateZeroed(uint64_t size) { return Replace(size, true); }
    // Makes the block size bytes, keeping what it held up to there; false
    // (the block as it was) when it cannot.
    bool Resize(uint64_t size) {
        if (size > SIZE_MAX) return false;
        void *resized = RuntimeRealloc(bytes_, static_cast<size_t>(size));
        if (!resized) return false;
        bytes_ = static_cast<uint8_t *>(resized);
        size_ = static_cast<size_t>(size);
        return true;
    }
    // Takes other's block (other is left empty).
    void TakeFrom(ByteBlock *other) {
        RuntimeFree(bytes_);
        bytes_ = other->bytes_;
        size_ = other->size_;
        other->bytes_ = nullptr;
        other->size_ = 0;
    }
    void Free() {
        RuntimeFree(bytes_);
        bytes_ = nullptr;
        size_ = 0;
    }
    uint8_t *get() const { return bytes_; }
    size_t size() const { return size_; }

private:
    bool Replace(uint64_t size, bool zeroed) {
        Free();
        if (size > SIZE_MAX) return false;
        const size_t bytes = size ? static_cast<size_t>(size) : 1;
        bytes_ = static_cast<uint8_t *>(zeroed ? RuntimeCalloc(1, bytes) : RuntimeAlloc(bytes));
        if (!bytes_) return false;
        size_ = static_cast<size_t>(size);
        return true;
    }

    uint8_t *bytes_ = nullptr;
    size_t size_ = 0;
};

}  // namespace animation
}  // namespace wingif
