// File I/O over the kernel's file calls (see file_io.h).
#include "common/file_io.h"
#include "frame/thread_state.h"

#include <string.h>

namespace wingif::io {

namespace {

// A call failed with error: GetLastError() says so, and the running export
// keeps it to report (frame/thread_state.h).
void Failed(DWORD error) {
    SetLastError(error);
    KeepSystemError(error);
}

// The system's error of a call that just failed.
void Failed() { Failed(GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED); }

// file, when it is a disk file; else closed, with ERROR_INVALID_HANDLE.
// Either way a failed open is kept.
FileHandle DiskFileOnly(FileHandle file) {
    if (!file) {
        Failed();
    } else if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        file.reset();
        Failed(ERROR_INVALID_HANDLE);
    }
    return file;
}

}  // namespace

FileHandle OpenForReading(LPCWSTR path) {
    return DiskFileOnly(FileHandle(
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

Entry LookAt(LPCWSTR path, DWORD *error) {
    if (!path) {
        if (error) *error = ERROR_INVALID_PARAMETER;
        return Entry::kNone;
    }
    // No access and every sharing; backup semantics open a directory too.
    FileHandle probe(CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!probe) {
        if (error) *error = GetLastError() ? GetLastError() : ERROR_FILE_NOT_FOUND;
        return Entry::kNone;
    }
    if (GetFileType(probe.get()) != FILE_TYPE_DISK) return Entry::kDevice;
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(probe.get(), &information) && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return Entry::kDirectory;
    return Entry::kFile;
}

DWORD CheckRenameTarget(LPCWSTR path, bool replace) {
    DWORD error = 0;
    switch (LookAt(path, &error)) {
    case Entry::kNone: return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    case Entry::kDevice: return ERROR_INVALID_HANDLE;
    case Entry::kDirectory: return replace ? ERROR_ACCESS_DENIED : ERROR_FILE_EXISTS;
    case Entry::kFile: break;
    }
    return replace ? 0 : ERROR_FILE_EXISTS;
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
    // it is closed, never deleted. Some systems say a device exists
    // instead (Wine for COM1); it is refused as a device all the same.
    FileHandle file(CreateFileW(path, access, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS && LookAt(path) == Entry::kDevice) error = ERROR_INVALID_HANDLE;
        Failed(error ? error : ERROR_ACCESS_DENIED);
        return NewFile();
    }
    file = DiskFileOnly(static_cast<FileHandle &&>(file));
    if (!file) return NewFile();
    return NewFile(static_cast<FileHandle &&>(file), path);
}

bool ReadExact(HANDLE file, void *buffer, DWORD bytes) {
    const int64_t got = ReadUpTo(file, buffer, bytes);
    if (got == static_cast<int64_t>(bytes)) return true;
    if (got >= 0) Failed(ERROR_HANDLE_EOF);
    return false;
}

int64_t ReadUpTo(HANDLE file, void *buffer, DWORD bytes) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, bytes, &got, nullptr)) {
        Failed();
        return -1;
    }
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
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        Failed();
        return -1;
    }
    return got;
}

bool ReadAt(HANDLE file, uint64_t offset, void *buffer, DWORD bytes) {
    const int64_t got = ReadUpToAt(file, offset, buffer, bytes);
    if (got == static_cast<int64_t>(bytes)) return true;
    if (got >= 0) Failed(ERROR_HANDLE_EOF);
    return false;
}

bool WriteAll(HANDLE file, const void *bytes, DWORD size) {
    DWORD written = 0;
    if (!WriteFile(file, bytes, size, &written, nullptr)) {
        Failed();
        return false;
    }
    // A short write without an error is a full disk.
    if (written != size) Failed(ERROR_DISK_FULL);
    return written == size;
}

bool Seek(HANDLE file, int64_t distance, DWORD method, uint64_t *position) {
    LONG high = static_cast<LONG>(distance >> 32);
    // INVALID_SET_FILE_POINTER is also a valid low half: only the last
    // error tells a failure.
    SetLastError(ERROR_SUCCESS);
    const DWORD low = SetFilePointer(file, static_cast<LONG>(distance & 0xFFFFFFFF), &high, method);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) {
        Failed();
        return false;
    }
    if (position) *position = (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low;
    return true;
}

ForwardReader::ForwardReader(HANDLE file, uint8_t *buffer, uint32_t capacity, uint64_t start, uint64_t limit)
    : file_(file), buffer_(buffer), capacity_(capacity), limit_(limit), base_(start) {}

bool ForwardReader::Ensure(uint32_t bytes) {
    if (end_ - begin_ >= bytes || ended_) return true;
    // The unread rest moves to the front; the buffer is filled behind it.
    memmove(buffer_, buffer_ + begin_, end_ - begin_);
    base_ += begin_;
    end_ -= begin_;
    begin_ = 0;
    while (end_ < bytes && !ended_) {
        const uint64_t at = base_ + end_;
        const uint64_t left = limit_ > at ? limit_ - at : 0;
        const uint32_t room = capacity_ - end_;
        const DWORD want = left < room ? static_cast<DWORD>(left) : room;
        const int64_t got = want > 0 ? ReadUpTo(file_, buffer_ + end_, want) : 0;
        if (got < 0) return false;
        end_ += static_cast<uint32_t>(got);
        if (static_cast<uint64_t>(got) < want || want == 0) ended_ = true;
    }
    return true;
}

}  // namespace wingif::io
