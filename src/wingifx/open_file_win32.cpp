// WgxOpenFileW: a file opened for reading (others may read it too), indexed
// through large reads and read a frame at a time while the document is open.
#include "wingifx.h"

#include "common/file_io.h"
#include "wingifx/budget.h"
#include "wingifx/document_open.h"
#include "wingifx/system_path.h"

#include <new>

namespace {

constexpr DWORD kReadChunk = 1u << 30;              // the most one read asks for

// The document's file: read in large reads while indexing, then a frame's
// data at a time; the handle stays open (sharing reads only) until the
// document closes, so that the file cannot change under it.
class SharedFile : public wingif::animation::FileReader {
public:
    SharedFile(wingif::io::FileHandle handle, uint64_t size) : handle_(static_cast<wingif::io::FileHandle &&>(handle)), size_(size) {}
    uint64_t size() const override { return size_; }
    bool ReadAt(uint64_t offset, uint8_t *buffer, size_t bytes) const override {
        while (bytes) {
            const DWORD ask = bytes < kReadChunk ? static_cast<DWORD>(bytes) : kReadChunk;
            if (!wingif::io::ReadAt(handle_.get(), offset, buffer, ask)) return false;
            offset += ask;
            buffer += ask;
            bytes -= ask;
        }
        return true;
    }

private:
    wingif::io::FileHandle handle_;
    uint64_t size_;
};

}  // namespace

extern "C" WgxStatus WGX_API WgxOpenFileExW(const WCHAR *path, const WgxOpenSettings *settings, WgxDocument **document,
                                            DWORD *systemError) {
    DWORD ignored = 0;
    DWORD *error = systemError ? systemError : &ignored;
    *error = 0;
    if (!document) return WGX_BAD_ARGUMENT;
    *document = nullptr;
    if (!path || !path[0]) return WGX_BAD_ARGUMENT;
    wingif::animation::Budget budget;
    const WgxStatus resolved = wingif::animation::ResolveBudget(settings, &budget);
    if (resolved != WGX_OK) return resolved;
    wingif::wingifx::SystemPath name;
    if (const DWORD failed = name.Set(path)) {
        if (failed == ERROR_NOT_ENOUGH_MEMORY) return WGX_NO_MEMORY;
        *error = failed;
        return WGX_IO_ERROR;
    }
    wingif::io::FileHandle file = wingif::io::OpenForReading(name.get());
    LARGE_INTEGER size;
    if (!file || !GetFileSizeEx(file.get(), &size)) {
        *error = GetLastError();
        return WGX_IO_ERROR;
    }
    SharedFile *shared = new (std::nothrow) SharedFile(static_cast<wingif::io::FileHandle &&>(file), static_cast<uint64_t>(size.QuadPart));
    if (!shared) return WGX_NO_MEMORY;
    const WgxStatus status = wingif::animation::OpenFileReader(shared, budget, document);
    if (status == WGX_IO_ERROR) *error = GetLastError();
    return status;
}

extern "C" WgxStatus WGX_API WgxOpenFileW(const WCHAR *path, WgxDocument **document, DWORD *systemError) {
    return WgxOpenFileExW(path, nullptr, document, systemError);
}
