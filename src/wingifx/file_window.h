// A document's file seen as a ByteWindow: large reads into a buffer,
// refilled as a walk over the blocks moves on, so that the walk makes few
// reads and never reads a sub-block at a time.
#pragma once

#include "container/block_parser.h"
#include "wingifx/document.h"
#include "wingifx/pod_array.h"

namespace wingif {
namespace animation {

class FileWindow : public container::ByteWindow {
public:
    static constexpr uint64_t kReadBytes = 4u << 20;

    explicit FileWindow(const FileReader &file) : ByteWindow(file.size()), file_(file) {}
    // Large reads, or the whole file when it is smaller.
    bool Allocate() { return buffer_.Allocate(size() < kReadBytes ? size() : kReadBytes); }

protected:
    const uint8_t *Refill(uint64_t offset, size_t n) override {
        const uint64_t left = size() - offset;
        const size_t want = static_cast<size_t>(left < buffer_.size() ? left : buffer_.size());
        if (want < n || !file_.ReadAt(offset, buffer_.get(), want)) {
            failed_ = true;
            return nullptr;
        }
        data_ = buffer_.get();
        base_ = offset;
        count_ = want;
        return data_;
    }

private:
    const FileReader &file_;
    ByteBlock buffer_;
};

}  // namespace animation
}  // namespace wingif
