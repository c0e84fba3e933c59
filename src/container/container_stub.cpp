// Entry points that are not built yet: each fails cleanly with code 10.
#include "frame/thread_state.h"
#include "wingif.h"


// Gives the exported functions bodies that do no work: each sets the same thread error and returns
// its failure value at once. Handles, paths and indexes are not looked at, and the info structures
// are not filled in, so a caller must test the result before reading them. The failure value
// depends on the return type and meaning: null for a handle, 0 for an operation, -1 for a count.
extern "C" HGLOBAL WINAPI OpenGifFileW(LPCWSTR path, int mode) {
    SetThreadError(GIF_ERR_COLOR);
    return nullptr;
}

extern "C" HGLOBAL WINAPI OpenGifFileA(LPCSTR path, int mode) {
    SetThreadError(GIF_ERR_COLOR);
    return nullptr;
}

extern "C" int WINAPI CloseGifFile(HGLOBAL gif) {
    SetThreadError(GIF_ERR_COLOR);
    return 0;
}

extern "C" int WINAPI DropGifImage(HGLOBAL gif, int index) {
    SetThreadError(GIF_ERR_COLOR);
    return 0;
}

extern "C" int WINAPI GetGifGlobalInfo(HGLOBAL gif, GifGlobalInfo *info) {
    SetThreadError(GIF_ERR_COLOR);
    return 0;
}

extern "C" int WINAPI GetGifLocalInfo(HGLOBAL gif, int index, GifLocalInfo *info) {
    SetThreadError(GIF_ERR_COLOR);
    return 0;
}

extern "C" int WINAPI DefineGifGlobalInfo(HGLOBAL gif, const GifGlobalInfo *info) {
    SetThreadError(GIF_ERR_COLOR);
    return 0;
}

extern "C" int WINAPI DefineGifLocalInfo(HGLOBAL gif, int index, const GifLocalInfo *info) {
    SetThreadError(GIF_ERR_COLOR);
    return 0;
}

extern "C" int WINAPI ModiGifFileInfoW(HGLOBAL gif, LPCWSTR path) {
    SetThreadError(GIF_ERR_COLOR);
    return 0;
}

extern "C" int WINAPI ModiGifFileInfoA(HGLOBAL gif, LPCSTR path) {
    SetThreadError(GIF_ERR_COLOR);
    return 0;
}

// Fails with -1 and not 0, because 0 could be read as a file that holds no images.
extern "C" int WINAPI GetNumberOfImagesInGifFileW(LPCWSTR path) {
    SetThreadError(GIF_ERR_COLOR);
    return -1;
}

extern "C" int WINAPI GetNumberOfImagesInGifFileA(LPCSTR path) {
    SetThreadError(GIF_ERR_COLOR);
    return -1;
}
