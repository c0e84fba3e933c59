// The library's one path to files: open, read exactly, read up to, write
// all, seek, and reading forward through a buffer. Each read or write is a
// single ReadFile or WriteFile call, so a short transfer is reported as
// such and never completed by a retry. A call that fails leaves the
// system's error in GetLastError() (ERROR_HANDLE_EOF for a read that
// ended early where all bytes were wanted, ERROR_DISK_FULL for a short
// write), and the running export keeps the first such error to report it
// (KeepSystemError, frame/thread_state.h).
#pragma once

#include <windows.h>
#include <stdint.h>

#include "common/unique_handle.h"

namespace wingif::io {

// Owns a file handle from CreateFileW.
using FileHandle = UniqueHandle<HANDLE, &CloseHandle, FileHandleInvalid>;

// The open and create rules live here, one function per intent, for
// every file the library touches:
// - a file is read with other readers welcome (FILE_SHARE_READ), while no
//   writer may open it, and a writer's open keeps wingif out;
// - a file wingif creates is new (never an existing one) and exclusive
//   until it is closed; a name that a finished file is renamed to is
//   looked at first, and only a disk file there is ever replaced;
// - only disk files are read or written: a device (NUL, COM1, AUX) or a
//   pipe is refused as soon as it is opened, before any read or write, so
//   that nothing waits on it for ever.
// A refused open gives an empty handle with ERROR_INVALID_HANDLE (not a
// disk file) or the system's error in GetLastError().

// Opens an existing disk file for reading: for one operation, or for as
// long as a document reads it.
FileHandle OpenForReading(LPCWSTR path);
// What is at a name, looked at without opening it for data (so that no
// one who has it open is disturbed): nothing (or nothing that could be
// looked at: *error says why, ERROR_FILE_NOT_FOUND when nothing is
// there), a disk file, a directory, or a device or pipe.
enum class Entry { kNone, kFile, kDirectory, kDevice };
Entry LookAt(LPCWSTR path, DWORD *error = nullptr);
// Whether a finished file may be renamed to path: 0 when nothing is there
// (with replace, also when a disk file is), else the system's error:
// ERROR_INVALID_HANDLE for a device or pipe, ERROR_FILE_EXISTS for
// anything else there without replace, ERROR_ACCESS_DENIED for a
// directory with replace, or why the name could not be looked at
// (ERROR_PATH_NOT_FOUND for a missing folder).
DWORD CheckRenameTarget(LPCWSTR path, bool replace);

// A file that this call created, open for writing: closed and deleted when
// it goes out of scope, unless Keep() was called once it is complete, so
// that a failed write leaves nothing under the caller's name. path must
// outlive it.
class NewFile {
public:
    NewFile() = default;
    NewFile(FileHandle file, LPCWSTR path) : file_(static_cast<FileHandle &&>(file)), path_(path) {}
    ~NewFile();
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;
    NewFile(NewFile &&other) noexcept;

    HANDLE get() const { return file_.get(); }
    explicit operator bool() const { return static_cast<bool>(file_); }
    // The file is complete: it is closed and stays.
    void Keep();

private:
    FileHandle file_;
    LPCWSTR path_ = nullptr;
};

// Creates a new disk file (never an existing one) without sharing. A
// device at the name is refused with ERROR_INVALID_HANDLE, also where the
// system answers that it exists.
NewFile CreateNew(LPCWSTR path, DWORD access);

// True when exactly bytes arrived; false when the read fails or the file
// ends first.
bool ReadExact(HANDLE file, void *buffer, DWORD bytes);
// The bytes read (fewer than asked at the end of the file), or -1 when the
// read fails.
int64_t ReadUpTo(HANDLE file, void *buffer, DWORD bytes);
// ReadUpTo from offset on, in the same single call (no seek before it).
// The offset goes with the call, not the handle's file pointer, so threads
// may read one handle at once; the file pointer is left after the bytes
// read.
int64_t ReadUpToAt(HANDLE file, uint64_t offset, void *buffer, DWORD bytes);
// True when exactly bytes arrived from offset on (ReadUpToAt).
bool ReadAt(HANDLE file, uint64_t offset, void *buffer, DWORD bytes);
// True when exactly bytes reached the file.
bool WriteAll(HANDLE file, const void *bytes, DWORD size);
// Moves the file pointer by distance from method (FILE_BEGIN,
// FILE_CURRENT, FILE_END); the new position in *position when given.
bool Seek(HANDLE file, int64_t distance, DWORD method, uint64_t *position = nullptr);

// Reads a file front to back in large reads into a caller's buffer and
// hands the bytes out from memory, so that a parser of small fields makes
// one ReadFile per buffer instead of one per field. A read that returns
// fewer bytes than asked is the end of the file; bytes at offsets from
// limit on are taken as absent.
class ForwardReader {
public:
    // Starts at offset start, where the file pointer stands.
    ForwardReader(HANDLE file, uint8_t *buffer, uint32_t capacity, uint64_t start, uint64_t limit);

    // Makes at least bytes (at most the capacity) available at data(),
    // fewer only when the file ends first; false when a read fails.
    bool Ensure(uint32_t bytes);
    const uint8_t *data() const { return buffer_ + begin_; }
    uint32_t available() const { return end_ - begin_; }
    // Passes over bytes of what is available.
    void Advance(uint32_t bytes) { begin_ += bytes; }
    // Whether the file's end (or the limit) has been reached by a read:
    // what is available then is all there is.
    bool ended() const { return ended_; }
    // File offset of data().
    uint64_t position() const { return base_ + begin_; }
    // File offset of the end of what was read.
    uint64_t readEnd() const { return base_ + end_; }
    // The file whole, when its first read took it all (it ended within the
    // buffer): its bytes from offset 0; null otherwise.
    const uint8_t *wholeFile() const { return base_ == 0 && ended_ ? buffer_ : nullptr; }

private:
    HANDLE file_;
    uint8_t *buffer_;
    uint32_t capacity_;
    uint64_t limit_;
    uint64_t base_;        // file offset of buffer_[0]
    uint32_t begin_ = 0;   // next byte to hand out
    uint32_t end_ = 0;     // end of the bytes read
    bool ended_ = false;
};

}  // namespace wingif::io
