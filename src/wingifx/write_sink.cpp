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

bool CallbackSink::Write(const void *bytes, uint32_t size) {
    if (error_) return false;
    const int result = write_(context_, bytes, size);
    if (result != 0) error_ = static_cast<uint32_t>(result);
    return result == 0;
}

MemorySink::~MemorySink() {
    if (data_) GlobalUnlock(block_.get());
}

bool MemorySink::Write(const void *bytes, uint32_t size) {
    if (error_) return false;
    if (size_ + size > capacity_) {
        uint64_t capacity = capacity_ ? capacity_ : 4096;
        while (capacity < size_ + size) capacity *= 2;
        if (capacity > static_cast<uint64_t>(static_cast<SIZE_T>(-1))) {
            error_ = ERROR_NOT_ENOUGH_MEMORY;
            return false;
        }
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
        if (!data_ || capacity < size_ + size) {
            error_ = ERROR_NOT_ENOUGH_MEMORY;
            return false;
        }
        capacity_ = capacity;
    }
    memcpy(data_ + size_, bytes, size);
    size_ += size;
    return true;
}

bool MemorySink::Rewrite(uint64_t offset, const void *bytes, uint32_t size) {
    if (error_ || offset + size > size_) return false;
    memcpy(data_ + offset, bytes, size);
    return true;
}

FileSink::~FileSink() {
    file_.reset();   // an unfinished file is deleted
    if (buffer_) GlobalUnlock(bufferBlock_.get());
}

uint32_t FileSink::Open(const WCHAR *path, FileCreate mode) {
    mode_ = mode;
    if (const uint32_t error = target_.Set(path)) return error;
    // Refused here rather than by the rename after the last frame.
    if (target_.NameLength() > kMaxNameChars) return ERROR_FILENAME_EXCED_RANGE;
    if (const uint32_t error = wingif::io::CheckRenameTarget(target_.get(), mode == FileCreate::kReplace)) return error;
    bufferBlock_ = GlobalBlock(GlobalAlloc(GMEM_MOVEABLE, kFileBufferBytes));
    buffer_ = bufferBlock_ ? static_cast<uint8_t *>(GlobalLock(bufferBlock_.get())) : nullptr;
    if (!buffer_) return ERROR_NOT_ENOUGH_MEMORY;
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

bool FileSink::Flush() {
    if (buffered_ == 0) return true;
    SetLastError(ERROR_SUCCESS);
    if (!wingif::io::WriteAll(file_->get(), buffer_, buffered_)) {
        // A short write without an error is a full disk.
        error_ = GetLastError() ? GetLastError() : ERROR_DISK_FULL;
        failed_ = true;
        return false;
    }
    buffered_ = 0;
    return true;
}

bool FileSink::Write(const void *bytes, uint32_t size) {
    if (failed_ || !file_) return false;
    const uint8_t *from = static_cast<const uint8_t *>(bytes);
    while (size > 0) {
        const uint32_t room = kFileBufferBytes - buffered_;
        const uint32_t part = size < room ? size : room;
        memcpy(buffer_ + buffered_, from, part);
        buffered_ += part;
        from += part;
        size -= part;
        if (buffered_ == kFileBufferBytes && !Flush()) return false;
    }
    return true;
}

bool FileSink::Rewrite(uint64_t offset, const void *bytes, uint32_t size) {
    if (failed_ || !file_ || !Flush()) return false;
    const bool ok = wingif::io::Seek(file_->get(), static_cast<int64_t>(offset), FILE_BEGIN) &&
                    wingif::io::WriteAll(file_->get(), bytes, size) && wingif::io::Seek(file_->get(), 0, FILE_END);
    if (!ok) {
        error_ = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
        failed_ = true;
    }
    return ok;
}

bool FileSink::Commit() {
    if (failed_ || !file_ || !Flush()) return false;
    file_->Keep();
    file_.reset();
    // The target is looked at again: what came there while the frames
    // were written (a device, a directory) is refused as at Open.
    const bool replace = mode_ == FileCreate::kReplace;
    error_ = wingif::io::CheckRenameTarget(target_.get(), replace);
    if (!error_ && !MoveFileExW(temporary_.get(), target_.get(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
        error_ = GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED;
    if (error_) {
        failed_ = true;
        DeleteFileW(temporary_.get());
        return false;
    }
    return true;
}

}  // namespace wingif::wingifx
