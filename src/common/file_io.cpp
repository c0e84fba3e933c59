// File I/O over the kernel's file calls (see file_io.h).
#include "common/file_io.h"

namespace wingif::io {

FileHandle OpenForReading(LPCWSTR path) {
    return FileHandle(CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool Exists(LPCWSTR path) {
    if (!path) return false;
    FileHandle probe(CreateFileW(path, 0, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(probe);
}

FileHandle CreateNew(LPCWSTR path, DWORD access) {
    return FileHandle(CreateFileW(path, access, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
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

}  // namespace wingif::io
