// The kept bytes of an opened file (see kept_file.h).
#include "container/kept_file.h"

namespace wingif {

uint8_t *BeginKeeping(KeptFile *kept, LPCWSTR path) {
    ReleaseKeptFile(kept);
    io::FileStamp stamp;
    if (!io::StampOf(path, &stamp) || stamp.size == 0 || stamp.size > kMaxKeptFileBytes) return nullptr;
    if (io::MayChangeUnseen(stamp)) return nullptr;
    // Fixed memory: a decode reads it without a lock.
    kept->bytes = static_cast<uint8_t *>(GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(stamp.size)));
    if (!kept->bytes) return nullptr;
    kept->stamp = stamp;
    return kept->bytes;
}

void ReleaseKeptFile(KeptFile *kept) {
    if (kept->bytes) GlobalFree(kept->bytes);
    kept->bytes = nullptr;
    kept->held = 0;
}

const uint8_t *KeptBytesAt(KeptFile *kept, LPCWSTR path, uint32_t offset, size_t *available) {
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
