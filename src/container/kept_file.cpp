// The kept bytes of an opened file (see kept_file.h).
#include "container/kept_file.h"
#include "common/file_io.h"

#include <string.h>

namespace wingif {

void KeepFileBytes(KeptFile *kept, LPCWSTR path, HANDLE file, const uint8_t *whole, uint64_t readEnd, int images) {
    // Dropping the old bytes first means that each early return below leaves nothing kept, not the
    // previous file's bytes.
    ReleaseKeptFile(kept);
    if (readEnd == 0 || readEnd > kMaxKeptFileBytes) return;
    // Three images allow 3 * 16384 = 49152 bytes; with no images the limit is 0 and the file is
    // not kept.
    if (!whole && readEnd > static_cast<uint64_t>(images) * kKeptBytesPerImage) return;
    io::FileStamp stamp;
    if (!io::StampOf(path, &stamp) || io::MayChangeUnseen(stamp)) return;
    const uint32_t bytes = static_cast<uint32_t>(readEnd);
    // Fixed memory: a decode reads it without a lock.
    uint8_t *block = static_cast<uint8_t *>(GlobalAlloc(GMEM_FIXED, bytes));
    if (!block) return;
    if (whole) {
        memcpy(block, whole, bytes);
    } else if (!io::ReadAt(file, 0, block, bytes)) {
        GlobalFree(block);
        return;
    }
    // The record is filled in only after the copy or read has succeeded, so a failed read leaves
    // it empty.
    kept->bytes = block;
    kept->held = bytes;
    kept->stamp = stamp;
}

void ReleaseKeptFile(KeptFile *kept) {
    if (kept->bytes) GlobalFree(kept->bytes);
    kept->bytes = nullptr;
    kept->held = 0;
}

const uint8_t *KeptBytesAt(KeptFile *kept, LPCWSTR path, uint32_t offset, size_t *available) {
    // An offset equal to held is refused too, so a non-null result has at least one byte
    // available.
    if (!kept->bytes || offset >= kept->held) return nullptr;
    io::FileStamp now;
    if (!io::StampOf(path, &now) || !io::SameStamp(now, kept->stamp)) {
        ReleaseKeptFile(kept);
        return nullptr;
    }
    *available = kept->held - offset;
    return kept->bytes + offset;
}

}  // namespace wingif
