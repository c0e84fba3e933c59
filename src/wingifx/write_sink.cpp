// The writer's byte sinks: callback, memory and file.
#include "wingifx/write_sink.h"

#include <string.h>

#include <atomic>

namespace wingif::wingifx {
namespace {

// File bytes gather in memory first: the encoder's many small blocks go
// out in few large writes.
constexpr uint32_t kFileBufferBytes = 1u << 18;
constexpr int kTemporaryNameTries = 64;

}  // namespace

WriteStatus CallbackSink::Write(const void *bytes, uint32_t size) {
    if (status() != WriteStatus::kOk) return status();
    // Whatever the code, the callback failed to take the bytes: an I/O
    // error with the code kept (8 is the callback's, not out of memory).
    const int result = write_(context_, bytes, size);
    return result == 0 ? WriteStatus::kOk : Fail(WriteStatus::kIoError, static_cast<uint32_t>(result));
}

WriteStatus MemorySink::Write(const void *bytes, uint32_t size) {
    if (status() != WriteStatus::kOk) return status();
    if (size_ + size > block_.size()) {
        uint64_t capacity = block_.size() ? block_.size() : 4096;
        while (capacity < size_ + size) capacity *= 2;
        if (!block_.Resize(capacity)) return Fail(WriteStatus::kNoMemory, 0);   // the old block stands
    }
    memcpy(block_.get() + size_, bytes, size);
    size_ += size;
    return WriteStatus::kOk;
}

WriteStatus MemorySink::Rewrite(uint64_t offset, const void *bytes, uint32_t size) {
    if (status() != WriteStatus::kOk) return status();
    if (offset + size > size_) return WriteStatus::kBadArgument;
    memcpy(block_.get() + offset, bytes, size);
    return WriteStatus::kOk;
}

FileSink::~FileSink() {
    file_.reset();   // an unfinished file is deleted
}

uint32_t FileSink::Open(const WCHAR *path, FileCreate mode) {
    mode_ = mode;
    target_ = SystemPath(path);
    if (target_.empty()) return ERROR_INVALID_PARAMETER;
    if (mode == FileCreate::kNew && wingif::io::Exists(target_.c_str()))
        return ERROR_FILE_EXISTS;
    if (!buffer_.Allocate(kFileBufferBytes)) return ERROR_NOT_ENOUGH_MEMORY;
    // A name of its own beside the target, so that the rename stays on
    // one volume; names taken by others are skipped.
    static std::atomic<uint32_t> counter{0};
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        const uint32_t tag = (counter.fetch_add(1) + 1) * 2654435761u ^
                             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) >> 4);
        static const char kHex[] = "0123456789abcdef";
        temporary_ = target_;
        const char suffix[] = ".~wgx";
        for (const char *c = suffix; *c; ++c) temporary_.push_back(static_cast<WCHAR>(*c));
        for (int shift = 28; shift >= 0; shift -= 4) temporary_.push_back(static_cast<WCHAR>(kHex[(tag >> shift) & 15]));
        file_.emplace(wingif::io::CreateNew(temporary_.c_str(), GENERIC_WRITE));
        if (*file_) return 0;
        file_.reset();
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            temporary_.clear();
            return error ? error : ERROR_ACCESS_DENIED;
        }
    }
    temporary_.clear();
    return ERROR_FILE_EXISTS;
}

WriteStatus FileSink::Flush() {
    if (buffered_ == 0) return WriteStatus::kOk;
    SetLastError(ERROR_SUCCESS);
    if (!wingif::io::WriteAll(file_->get(), buffer_.get(), buffered_)) {
        // A short write without an error is a full disk.
        return Fail(WriteStatus::kIoError, GetLastError() ? GetLastError() : ERROR_DISK_FULL);
    }
    buffered_ = 0;
    return WriteStatus::kOk;
}

WriteStatus FileSink::Write(const void *bytes, uint32_t size) {
    if (status() != WriteStatus::kOk) return status();
    if (!file_) return WriteStatus::kBadArgument;
    const uint8_t *from = static_cast<const uint8_t *>(bytes);
    while (size > 0) {
        const uint32_t room = kFileBufferBytes - buffered_;
        const uint32_t part = size < room ? size : room;
        memcpy(buffer_.get() + buffered_, from, part);
        buffered_ += part;
        from += part;
        size -= part;
        if (buffered_ == kFileBufferBytes && Flush() != WriteStatus::kOk) return status();
    }
    return WriteStatus::kOk;
}

WriteStatus FileSink::Rewrite(uint64_t offset, const void *bytes, uint32_t size) {
    if (status() != WriteStatus::kOk) return status();
    if (!file_) return WriteStatus::kBadArgument;
    if (Flush() != WriteStatus::kOk) return status();
    const bool ok = wingif::io::Seek(file_->get(), static_cast<int64_t>(offset), FILE_BEGIN) &&
                    wingif::io::WriteAll(file_->get(), bytes, size) && wingif::io::Seek(file_->get(), 0, FILE_END);
    return ok ? WriteStatus::kOk : Fail(WriteStatus::kIoError, GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
}

WriteStatus FileSink::Commit() {
    if (status() != WriteStatus::kOk) return status();
    if (!file_) return WriteStatus::kBadArgument;
    if (Flush() != WriteStatus::kOk) return status();
    file_->Keep();
    file_.reset();
    const DWORD flags = mode_ == FileCreate::kReplace ? MOVEFILE_REPLACE_EXISTING : 0;
    if (!MoveFileExW(temporary_.c_str(), target_.c_str(), flags)) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary_.c_str());
        return Fail(WriteStatus::kIoError, error ? error : ERROR_ACCESS_DENIED);
    }
    return WriteStatus::kOk;
}

}  // namespace wingif::wingifx
