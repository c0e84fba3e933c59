// File I/O over the kernel's file calls (see file_io.h).
#include "common/file_io.h"

#include <string.h>

namespace wingif::io {

namespace {

// file, when it is a disk file; else closed, with ERROR_INVALID_HANDLE.
FileHandle DiskFileOnly(FileHandle file) {
    if (file && GetFileType(file.get()) != FILE_TYPE_DISK) {
        file.reset();
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return file;
}

}  // namespace

FileHandle OpenForReading(LPCWSTR path) {
    return DiskFileOnly(FileHandle(
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

FileHandle OpenSharingReads(LPCWSTR path) {
    return FileHandle(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool Exists(LPCWSTR path) {
    if (!path) return false;
    FileHandle probe(CreateFileW(path, 0, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(probe);
}

NewFile::~NewFile() {
    if (!file_) return;
    file_.reset();
    // Created by this call (CREATE_NEW): removing it loses nothing of
    // anyone's.
    DeleteFileW(path_);
}

NewFile::NewFile(NewFile &&other) noexcept : file_(static_cast<FileHandle &&>(other.file_)), path_(other.path_) {}

void NewFile::Keep() { file_.reset(); }

NewFile CreateNew(LPCWSTR path, DWORD access) {
    // A device opens whatever the disposition and was not created here:
    // it is closed, never deleted.
    FileHandle file =
        DiskFileOnly(FileHandle(CreateFileW(path, access, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!file) return NewFile();
    return NewFile(static_cast<FileHandle &&>(file), path);
}

bool ReadExact(HANDLE file, void *buffer, DWORD bytes) {
    DWORD got = 0;
    return ReadFile(file, buffer, bytes, &got, nullptr) && got == bytes;
}

int64_t ReadUpTo(HANDLE file, void *buffer, DWORD bytes) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, bytes, &got, nullptr)) return -1;
    return got;
}

int64_t ReadUpToAt(HANDLE file, uint64_t offset, void *buffer, DWORD bytes) {
    // On a handle opened for synchronous reads the offset only says where
    // this read starts.
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(file, buffer, bytes, &got, &at)) {
        // At or past the end a synchronous read at an offset fails with
        // ERROR_HANDLE_EOF: no bytes, not a failure.
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return got;
}

bool ReadAt(HANDLE file, uint64_t offset, void *buffer, DWORD bytes) {
    return ReadUpToAt(file, offset, buffer, bytes) == static_cast<int64_t>(bytes);
}

bool WriteAll(HANDLE file, const void *bytes, DWORD size) {
    DWORD written = 0;
    return WriteFile(file, bytes, size, &written, nullptr) && written == size;
}

bool Seek(HANDLE file, int64_t distance, DWORD method, uint64_t *position) {
    LONG high = static_cast<LONG>(distance >> 32);
    // INVALID_SET_FILE_POINTER is also a valid low half: only the last
    // error tells a failure.
    SetLastError(ERROR_SUCCESS);
    const DWORD low = SetFilePointer(file, static_cast<LONG>(distance & 0xFFFFFFFF), &high, method);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return false;
    if (position) *position = (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low;
    return true;
}

ForwardReader::ForwardReader(HANDLE file, uint8_t *buffer, uint32_t capacity, uint64_t start, uint64_t limit)
    : file_(file), buffer_(buffer), capacity_(capacity), step_(capacity), limit_(limit), base_(start) {}

ForwardReader ForwardReader::Keeping(HANDLE file, uint8_t *buffer, uint32_t capacity, uint32_t step) {
    ForwardReader reader(file, buffer, capacity, 0, capacity);
    reader.step_ = step;
    reader.keep_ = true;
    return reader;
}

bool ForwardReader::Ensure(uint32_t bytes) {
    if (end_ - begin_ >= bytes || ended_) return true;
    if (!keep_) {
        // The unread rest moves to the front; the buffer is filled behind it.
        memmove(buffer_, buffer_ + begin_, end_ - begin_);
        base_ += begin_;
        end_ -= begin_;
        begin_ = 0;
    }
    while (end_ - begin_ < bytes && !ended_) {
        const uint64_t at = base_ + end_;
        const uint64_t left = limit_ > at ? limit_ - at : 0;
        const uint32_t room = capacity_ - end_ < step_ ? capacity_ - end_ : step_;
        const DWORD want = left < room ? static_cast<DWORD>(left) : room;
        const int64_t got = want > 0 ? ReadUpTo(file_, buffer_ + end_, want) : 0;
        if (got < 0) return false;
        end_ += static_cast<uint32_t>(got);
        if (static_cast<uint64_t>(got) < want || want == 0) ended_ = true;
    }
    return true;
}

}  // namespace wingif::io
