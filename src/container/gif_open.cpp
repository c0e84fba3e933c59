// Opening a GIF file into a new handle, closing the handle, and counting
// the images of a file in one call.
#include "common/file_io.h"
#include "container/gif_file.h"
#include "frame/ansi_path.h"
#include "frame/thread_state.h"

namespace {

// OpenGifFileW's steps; an existing file is indexed up to imagesWanted
// images, and its bytes kept for the decodes when keepBytes.
HGLOBAL OpenRecord(LPCWSTR path, int mode, int imagesWanted, bool keepBytes) {
    SystemErrorReport report;
    ThreadState *state = GetThreadState();
    if (!state) return nullptr;
    state->errorCode = GIF_OK;
    if (mode == GIF_OPEN_READ_OR_NEW) {
        // A directory counts as no file, as an open of it would fail; a
        // device is refused at once, without a second open.
        const wingif::io::Entry entry = wingif::io::LookAt(path);
        if (entry == wingif::io::Entry::kDevice) {
            KeepSystemError(ERROR_INVALID_HANDLE);
            state->errorCode = GIF_ERR_EOF;
            return nullptr;
        }
        if (entry != wingif::io::Entry::kFile) mode = GIF_OPEN_CREATE;
    }

    GlobalBlock block = GlobalBlock::AllocateZeroed(sizeof(GifFileRecord));
    if (!block) {
        state->errorCode = GIF_ERR_NO_MEMORY;
        return nullptr;
    }
    GlobalLockGuard<GifFileRecord> record(block.get());
    if (!record) {
        state->errorCode = GIF_ERR_NO_MEMORY;
        return nullptr;
    }
    if (path && StoreGifFileName(record.get(), path) != GIF_OK) {
        state->errorCode = GIF_ERR_PATH;
        return nullptr;
    }
    record->global.imageCount = 0;
    record->accessMode = wingif::kCreateAccess;
    if ((mode == GIF_OPEN_READ || mode == GIF_OPEN_READ_OR_NEW) && !IndexGifFile(record.get(), imagesWanted, keepBytes)) {
        return nullptr;  // IndexGifFile set the code and released its copies
    }
    record.unlock();
    return block.release();
}

}  // namespace

extern "C" HGLOBAL WINAPI OpenGifFileW(LPCWSTR path, int mode) { return OpenRecord(path, mode, kIndexAllImages, true); }

HGLOBAL OpenGifForImages(LPCWSTR path, int imagesWanted) { return OpenRecord(path, GIF_OPEN_READ, imagesWanted, true); }

extern "C" HGLOBAL WINAPI OpenGifFileA(LPCSTR path, int mode) {
    return CallWithWidePath(path, nullptr, HGLOBAL(nullptr), [&](LPCWSTR wide) { return OpenGifFileW(wide, mode); });
}

extern "C" int WINAPI CloseGifFile(HGLOBAL gif) {
    if (!gif) return 1;  // nothing was opened
    if (!GetThreadState()) return 0;
    {
        GlobalLockGuard<GifFileRecord> record = LockGifRecord(gif);
        if (!record) return 0;
        // Every slot, not only those below imageCount: a caller may define
        // a slot before raising imageCount, and that copy is ours to free.
        // The record goes next, so only the copies are freed.
        for (int i = 0; i < wingif::kMaxImages; ++i)
            if (HGLOBAL info = record->imageInfo[i]) GlobalFree(info);
        wingif::ReleaseKeptFile(&record->kept);
    }
    GlobalFree(gif);
    return 1;
}

extern "C" int WINAPI GetNumberOfImagesInGifFileW(LPCWSTR path) {
    SystemErrorReport report;
    if (!GetThreadState()) return -1;
    // Nothing is decoded: the walk goes through the thread's buffer.
    HGLOBAL gif = OpenRecord(path, GIF_OPEN_READ, kIndexAllImages, false);
    if (!gif) return -1;
    int count = -1;
    {
        GlobalLockGuard<GifFileRecord> record = LockGifRecord(gif);
        if (record) count = record->global.imageCount;
    }
    CloseGifFile(gif);
    return count;
}

extern "C" int WINAPI GetNumberOfImagesInGifFileA(LPCSTR path) {
    return CallWithWidePath(path, nullptr, -1, [](LPCWSTR wide) { return GetNumberOfImagesInGifFileW(wide); });
}
