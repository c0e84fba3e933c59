// The record behind a GifFileHandle as every export reaches it: locking
// it, and the file name it stores.
#include "container/gif_file.h"

#include <string.h>

namespace {

// Characters of path before its terminator, counted up to the limit only.
int BoundedLength(LPCWSTR path, int limit) {
    int n = 0;
    while (n < limit && path[n]) ++n;
    return n;
}

}  // namespace

GlobalLockGuard<GifFileRecord> LockGifRecord(HGLOBAL gif) {
    // A block smaller than a record was not made by OpenGifFileW.
    if (!gif || GlobalSize(gif) < sizeof(GifFileRecord)) return GlobalLockGuard<GifFileRecord>();
    return GlobalLockGuard<GifFileRecord>(gif);
}

int StoreGifFileName(GifFileRecord *record, LPCWSTR path) {
    int length = BoundedLength(path, wingif::kMaxPathChars);
    if (length >= wingif::kMaxPathChars) return GIF_ERR_PATH;
    // Bytes kept of the file of the old name are not those of the new one.
    wingif::ReleaseKeptFile(&record->kept);
    memcpy(record->global.fileName, path, static_cast<size_t>(length) * sizeof(WCHAR));
    record->global.fileName[length] = 0;
    return GIF_OK;
}
