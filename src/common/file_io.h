// The library's one path to files: open, read exactly, read up to, write
// all, seek. Each read or write is a single ReadFile or WriteFile call, so
// a short transfer is reported as such and never completed by a retry.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "common/unique_handle.h"

namespace wingif::io {

// Owns a file handle from CreateFileW.
using FileHandle = UniqueHandle<HANDLE, &CloseHandle, FileHandleInvalid>;

// Opens an existing file for reading, without sharing, for one operation.
FileHandle OpenForReading(LPCWSTR path);
// Opens an existing file asking for no access: true when it exists.
bool Exists(LPCWSTR path);
// Creates a new file (never an existing one) without sharing.
FileHandle CreateNew(LPCWSTR path, DWORD access);

// True when exactly bytes arrived; false when the read fails or the file
// ends first.
bool ReadExact(HANDLE file, void *buffer, DWORD bytes);
// The bytes read (fewer than asked at the end of the file), or -1 when the
// read fails.
int64_t ReadUpTo(HANDLE file, void *buffer, DWORD bytes);
// True when exactly bytes reached the file.
bool WriteAll(HANDLE file, const void *bytes, DWORD size);
// Moves the file pointer by distance from method (FILE_BEGIN,
// FILE_CURRENT, FILE_END); the new position in *position when given.
bool Seek(HANDLE file, int64_t distance, DWORD method, uint64_t *position = nullptr);

}  // namespace wingif::io
