// File stamps over GetFileAttributesExW (see file_stamp.h).
#include "common/file_stamp.h"

namespace wingif::io {

namespace {

// FAT's last-write resolution, the coarsest of the file systems a GIF is
// read from.
constexpr uint64_t kStampResolution = 2 * 10000000ull;

uint64_t TicksOf(const FILETIME &time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

bool StampOf(LPCWSTR path, FileStamp *stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    stamp->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp->lastWrite = TicksOf(data.ftLastWriteTime);
    return true;
}

bool MayChangeUnseen(const FileStamp &stamp) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t ticks = TicksOf(now);
    return stamp.lastWrite > ticks || ticks - stamp.lastWrite < kStampResolution;
}

}  // namespace wingif::io
