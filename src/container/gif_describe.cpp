// Reading and changing the descriptions held by a GifFileHandle: the
// global description, the image slots and the file name.
#include "container/gif_file.h"
#include "frame/ansi_path.h"
#include "frame/thread_state.h"

#include <string.h>

namespace {

bool IsSlot(int index) { return index >= 0 && index < wingif::kMaxImages; }

// The fields of a GifGlobalInfo that follow fileName, imageCount included.
constexpr size_t kDescriptionOffset = offsetof(GifGlobalInfo, screenWidth);
constexpr size_t kDescriptionBytes = sizeof(GifGlobalInfo) - kDescriptionOffset;

}  // namespace

extern "C" int WINAPI DropGifImage(HGLOBAL gif, int index) {
    ThreadState *state = GetThreadState();
    if (!state) return 0;
    if (!IsSlot(index)) {
        state->errorCode = GIF_ERR_INDEX;
        return 0;
    }
    GlobalLockGuard<GifFileRecord> record = LockGifRecord(gif);
    if (!record) {
        state->errorCode = GIF_ERR_INDEX;
        return 0;
    }
    // imageCount and dataLength stay: a dropped slot stays counted.
    ReleaseImageInfo(record.get(), index);
    return 1;
}

extern "C" int WINAPI GetGifGlobalInfo(HGLOBAL gif, GifGlobalInfo *info) {
    if (!GetThreadState() || !info) return 0;
    GlobalLockGuard<GifFileRecord> record = LockGifRecord(gif);
    if (!record) return 0;
    memcpy(info, &record->global, sizeof(GifGlobalInfo));
    return 1;
}

extern "C" int WINAPI GetGifLocalInfo(HGLOBAL gif, int index, GifLocalInfo *info) {
    if (!GetThreadState() || !info || !IsSlot(index)) return 0;
    GlobalLockGuard<GifFileRecord> record = LockGifRecord(gif);
    if (!record || index >= record->global.imageCount || !record->imageInfo[index]) return 0;
    GlobalLockGuard<GifLocalInfo> slot(record->imageInfo[index]);
    if (!slot) return 0;
    memcpy(info, slot.get(), sizeof(GifLocalInfo));
    return 1;
}

extern "C" int WINAPI DefineGifGlobalInfo(HGLOBAL gif, const GifGlobalInfo *info) {
    ThreadState *state = GetThreadState();
    if (!state) return 0;
    state->errorCode = GIF_OK;
    GlobalLockGuard<GifFileRecord> record = LockGifRecord(gif);
    if (!record || !info) {
        state->errorCode = GIF_ERR_INDEX;
        return 0;
    }
    // fileName is the record's own; only ModiGifFileInfoW changes it.
    memcpy(reinterpret_cast<uint8_t *>(&record->global) + kDescriptionOffset,
           reinterpret_cast<const uint8_t *>(info) + kDescriptionOffset, kDescriptionBytes);
    return 1;
}

extern "C" int WINAPI DefineGifLocalInfo(HGLOBAL gif, int index, const GifLocalInfo *info) {
    ThreadState *state = GetThreadState();
    if (!state) return 0;
    state->errorCode = GIF_OK;
    if (!IsSlot(index)) {
        state->errorCode = GIF_ERR_INDEX;
        return 0;
    }
    GlobalLockGuard<GifFileRecord> record = LockGifRecord(gif);
    if (!record || !info) {
        state->errorCode = GIF_ERR_INDEX;
        return 0;
    }
    GlobalBlock copy = GlobalBlock::AllocateZeroed(sizeof(GifLocalInfo));
    GlobalLockGuard<GifLocalInfo> bytes(copy.get());
    if (!bytes) {
        state->errorCode = GIF_ERR_NO_MEMORY;
        return 0;
    }
    memcpy(bytes.get(), info, sizeof(GifLocalInfo));
    bytes.unlock();
    // imageCount stays: a caller that defines a new slot raises it with
    // DefineGifGlobalInfo.
    if (record->imageInfo[index]) GlobalFree(record->imageInfo[index]);
    record->imageInfo[index] = copy.release();
    return 1;
}

extern "C" int WINAPI ModiGifFileInfoW(HGLOBAL gif, LPCWSTR path) {
    ThreadState *state = GetThreadState();
    if (!state) return 0;
    GlobalLockGuard<GifFileRecord> record = LockGifRecord(gif);
    if (!record) {
        state->errorCode = GIF_ERR_INDEX;
        return 0;
    }
    if (!path) return 1;
    // Only the name changes: later reads of image data go to the new file.
    // Success leaves the code as it was.
    if (StoreGifFileName(record.get(), path) != GIF_OK) {
        state->errorCode = GIF_ERR_PATH;
        return 0;
    }
    return 1;
}

extern "C" int WINAPI ModiGifFileInfoA(HGLOBAL gif, LPCSTR path) {
    return CallWithWidePath(path, nullptr, 0, [&](LPCWSTR wide) { return ModiGifFileInfoW(gif, wide); });
}
