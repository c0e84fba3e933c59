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
// The longest file name that NTFS, FAT, exFAT and ReFS (and the native
// stand-in's file systems) take, in characters.
constexpr size_t kMaxNameChars = 255;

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
    if (size == 0) return WriteStatus::kOk;   // (before any byte there is no block to copy into)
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

WriteStatus FileSink::Open(const WCHAR *path, FileCreate mode) {
    const uint32_t error = Prepare(path, mode);
    if (error == 0) return WriteStatus::kOk;
    return error == ERROR_NOT_ENOUGH_MEMORY ? Fail(WriteStatus::kNoMemory, 0) : Fail(WriteStatus::kIoError, error);
}

uint32_t FileSink::Prepare(const WCHAR *path, FileCreate mode) {
    mode_ = mode;
    if (const uint32_t error = target_.Set(path)) return error;
    // A device's name is refused even when no such device is there now
    // (COM9): the rename after the last frame could only fail.
    if (target_.NamesDevice()) return ERROR_INVALID_HANDLE;
    // Refused here rather than by the rename after the last frame.
    if (target_.NameLength() > kMaxNameChars) return ERROR_FILENAME_EXCED_RANGE;
    if (const uint32_t error = wingif::io::CheckRenameTarget(target_.get(), mode == FileCreate::kReplace)) return error;
    if (!buffer_.Allocate(kFileBufferBytes)) return ERROR_NOT_ENOUGH_MEMORY;
    return CreateTemporary(path);
}

uint32_t FileSink::CreateTemporary(const WCHAR *path) {
    // Beside the target, so that the rename stays on one volume, and short
    // (16 characters), so that it fits wherever the target's name does.
    static const char kPattern[] = "~wgx00000000.tmp";
    constexpr size_t kTagFromEnd = 12;   // the eight digits end 4 characters before the end
    WCHAR name[sizeof kPattern];
    for (size_t i = 0; i < sizeof kPattern; ++i) name[i] = static_cast<WCHAR>(kPattern[i]);
    if (const uint32_t error = temporary_.SetBeside(path, name)) return error;
    const size_t tagAt = temporary_.length() - kTagFromEnd;
    // Names taken by others are skipped.
    static std::atomic<uint32_t> counter{0};
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        const uint32_t tag = (counter.fetch_add(1) + 1) * 2654435761u ^
                             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) >> 4);
        static const char kHex[] = "0123456789abcdef";
        for (int digit = 0; digit < 8; ++digit)
            temporary_[tagAt + digit] = static_cast<WCHAR>(kHex[(tag >> (28 - 4 * digit)) & 15]);
        file_.emplace(wingif::io::CreateNew(temporary_.get(), GENERIC_WRITE));
        if (*file_) return 0;
        file_.reset();
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error ? error : ERROR_ACCESS_DENIED;
    }
    return ERROR_FILE_EXISTS;
}

WriteStatus FileSink::Flush() {
    if (buffered_ == 0) return WriteStatus::kOk;
    // WriteAll gives a short write ERROR_DISK_FULL.
    if (!wingif::io::WriteAll(file_->get(), buffer_.get(), buffered_)) return Fail(WriteStatus::kIoError, GetLastError());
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
    // The target is looked at again: what came there while the frames
    // were written (a device, a directory) is refused as at Open.
    const bool replace = mode_ == FileCreate::kReplace;
    DWORD error = wingif::io::CheckRenameTarget(target_.get(), replace);
    if (!error && !MoveFileExW(temporary_.get(), target_.get(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
        error = GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED;
    if (error) {
        DeleteFileW(temporary_.get());
        return Fail(WriteStatus::kIoError, error);
    }
    return WriteStatus::kOk;
}

}  // namespace wingif::wingifx
