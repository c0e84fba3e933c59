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

MemorySink::~MemorySink() {
    if (data_) GlobalUnlock(block_.get());
}

WriteStatus MemorySink::Write(const void *bytes, uint32_t size) {
    if (status() != WriteStatus::kOk) return status();
    if (size_ + size > capacity_) {
        uint64_t capacity = capacity_ ? capacity_ : 4096;
        while (capacity < size_ + size) capacity *= 2;
        if (capacity > static_cast<uint64_t>(static_cast<SIZE_T>(-1))) return Fail(WriteStatus::kNoMemory, 0);
        if (data_) GlobalUnlock(block_.get());
        data_ = nullptr;
        if (!block_) {
            block_ = GlobalBlock(GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(capacity)));
        } else if (HGLOBAL grown = GlobalReAlloc(block_.get(), static_cast<SIZE_T>(capacity), GMEM_MOVEABLE)) {
            block_.release();
            block_.reset(grown);
        } else {
            capacity = capacity_;   // the old block stands
        }
        data_ = block_ ? static_cast<uint8_t *>(GlobalLock(block_.get())) : nullptr;
        if (!data_ || capacity < size_ + size) return Fail(WriteStatus::kNoMemory, 0);
        capacity_ = capacity;
    }
    memcpy(data_ + size_, bytes, size);
    size_ += size;
    return WriteStatus::kOk;
}

WriteStatus MemorySink::Rewrite(uint64_t offset, const void *bytes, uint32_t size) {
    if (status() != WriteStatus::kOk) return status();
    if (offset + size > size_) return WriteStatus::kBadArgument;
    memcpy(data_ + offset, bytes, size);
    return WriteStatus::kOk;
}

FileSink::~FileSink() {
    file_.reset();   // an unfinished file is deleted
    if (buffer_) GlobalUnlock(bufferBlock_.get());
}

uint32_t FileSink::Open(const WCHAR *path, FileCreate mode) {
    mode_ = mode;
    target_ = SystemPath(path);
    if (target_.empty()) return ERROR_INVALID_PARAMETER;
    if (mode == FileCreate::kNew && wingif::io::Exists(target_.c_str()))
        return ERROR_FILE_EXISTS;
    bufferBlock_ = GlobalBlock(GlobalAlloc(GMEM_MOVEABLE, kFileBufferBytes));
    buffer_ = bufferBlock_ ? static_cast<uint8_t *>(GlobalLock(bufferBlock_.get())) : nullptr;
    if (!buffer_) return ERROR_NOT_ENOUGH_MEMORY;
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
    if (!wingif::io::WriteAll(file_->get(), buffer_, buffered_)) {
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
        memcpy(buffer_ + buffered_, from, part);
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
