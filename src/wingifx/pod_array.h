// A growable array of plain records that reports a failed allocation
// instead of throwing (the DLL is built without exceptions).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace wingif {
namespace animation {

template <class T>
class PodArray {
public:
    PodArray() = default;
    ~PodArray() { free(items_); }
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
        while (capacity_ - count_ < n)
            if (!Grow()) return false;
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
    bool Grow() {
        const uint64_t wanted = capacity_ ? static_cast<uint64_t>(capacity_) * 2 : 16;
        const uint64_t bytes = wanted * sizeof(T);
        if (bytes > SIZE_MAX) return false;
        void *grown = realloc(items_, static_cast<size_t>(bytes));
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
    ~ByteBlock() { free(bytes_); }
    ByteBlock(const ByteBlock &) = delete;
    ByteBlock &operator=(const ByteBlock &) = delete;

    // A new block of size bytes (uninitialised); false when it does not fit.
    bool Allocate(uint64_t size) {
        free(bytes_);
        bytes_ = nullptr;
        size_ = 0;
        if (size > SIZE_MAX) return false;
        bytes_ = static_cast<uint8_t *>(malloc(size ? static_cast<size_t>(size) : 1));
        if (!bytes_) return false;
        size_ = static_cast<size_t>(size);
        return true;
    }
    // Makes the block size bytes, keeping what it held up to there; false
    // (the block as it was) when it cannot.
    bool Resize(uint64_t size) {
        if (size > SIZE_MAX) return false;
        void *resized = realloc(bytes_, size ? static_cast<size_t>(size) : 1);
        if (!resized) return false;
        bytes_ = static_cast<uint8_t *>(resized);
        size_ = static_cast<size_t>(size);
        return true;
    }
    // Takes a block from malloc/realloc.
    void Adopt(uint8_t *bytes, size_t size) {
        free(bytes_);
        bytes_ = bytes;
        size_ = size;
    }
    // Gives the block up without freeing it.
    void Release() {
        bytes_ = nullptr;
        size_ = 0;
    }
    uint8_t *get() const { return bytes_; }
    size_t size() const { return size_; }

private:
    uint8_t *bytes_ = nullptr;
    size_t size_ = 0;
};

}  // namespace animation
}  // namespace wingif
