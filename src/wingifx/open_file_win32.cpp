// WgxOpenFileW: a file's bytes read whole in large reads, shared for
// reading while they are read, then indexed from memory.
#include "wingifx.h"

#include "common/file_io.h"
#include "wingifx/document_open.h"

#include <string.h>

namespace {

using wingif::animation::ByteBlock;

constexpr DWORD kReadChunk = 4u << 20;              // bytes a read asks for
constexpr size_t kLongPathFrom = MAX_PATH;          // paths this long need \\?\ to open

// A path CreateFileW opens at any length: a long one is made absolute and
// given the \\?\ (or \\?\UNC\) prefix that lifts the MAX_PATH limit.
bool LongPathForm(const WCHAR *path, ByteBlock *storage, const WCHAR **usable) {
    *usable = path;
    const size_t length = wcslen(path);
    if (length < kLongPathFrom || wcsncmp(path, L"\\\\?\\", 4) == 0) return true;
    const DWORD needed = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (needed == 0) return false;
    const size_t prefixChars = 8;   // \\?\UNC\ at most
    if (!storage->Allocate((static_cast<uint64_t>(needed) + prefixChars) * sizeof(WCHAR))) return false;
    WCHAR *out = reinterpret_cast<WCHAR *>(storage->get());
    WCHAR *full = out + prefixChars;
    const DWORD got = GetFullPathNameW(path, needed, full, nullptr);
    if (got == 0 || got >= needed) return false;
    if (full[0] == L'\\' && full[1] == L'\\') {
        // \\server\share\... becomes \\?\UNC\server\share\...
        memcpy(out + 2, L"\\\\?\\UNC", 7 * sizeof(WCHAR));
        *usable = out + 2;   // the UNC form reuses one of the two leading backslashes
    } else {
        memcpy(out + 4, L"\\\\?\\", 4 * sizeof(WCHAR));
        *usable = out + 4;
    }
    return true;
}

WgxStatus ReadWhole(HANDLE file, ByteBlock *bytes, DWORD *systemError) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        *systemError = GetLastError();
        return WGX_IO_ERROR;
    }
    const uint64_t total = static_cast<uint64_t>(size.QuadPart);
    if (total > SIZE_MAX) return WGX_TOO_LARGE;
    if (!bytes->Allocate(total)) return WGX_NO_MEMORY;
    uint64_t done = 0;
    while (done < total) {
        const uint64_t left = total - done;
        const DWORD ask = left < kReadChunk ? static_cast<DWORD>(left) : kReadChunk;
        const int64_t got = wingif::io::ReadUpTo(file, bytes->get() + done, ask);
        if (got < 0) {
            *systemError = GetLastError();
            return WGX_IO_ERROR;
        }
        if (got == 0) break;   // the file shrank since its size was read
        done += static_cast<uint64_t>(got);
    }
    if (done < total) {
        ByteBlock shorter;
        if (!shorter.Allocate(done)) return WGX_NO_MEMORY;
        memcpy(shorter.get(), bytes->get(), static_cast<size_t>(done));
        bytes->Adopt(shorter.get(), shorter.size());
        shorter.Release();
    }
    return WGX_OK;
}

}  // namespace

extern "C" WgxStatus WGX_API WgxOpenFileW(const WCHAR *path, WgxDocument **document, DWORD *systemError) {
    DWORD ignored = 0;
    DWORD *error = systemError ? systemError : &ignored;
    *error = 0;
    if (!document) return WGX_BAD_ARGUMENT;
    *document = nullptr;
    if (!path || !path[0]) return WGX_BAD_ARGUMENT;
    ByteBlock pathStorage;
    const WCHAR *usable = nullptr;
    if (!LongPathForm(path, &pathStorage, &usable)) {
        *error = GetLastError();
        return *error ? WGX_IO_ERROR : WGX_NO_MEMORY;
    }
    ByteBlock bytes;
    {
        wingif::io::FileHandle file = wingif::io::OpenSharingReads(usable);
        if (!file) {
            *error = GetLastError();
            return WGX_IO_ERROR;
        }
        const WgxStatus status = ReadWhole(file.get(), &bytes, error);
        if (status != WGX_OK) return status;
    }   // closed before indexing
    return wingif::animation::OpenOwned(&bytes, document);
}
