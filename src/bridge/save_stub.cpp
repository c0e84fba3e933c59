// Entry points that are not built yet: each fails cleanly with code 10.
#include "frame/thread_state.h"
#include "wingif.h"


// Answers the bitmap, DIB and clipboard calls with 0, the failure result, without using any
// argument but errorOut. The code is stored for the thread first, so a caller that passes a null
// errorOut can still find it there.
extern "C" int WINAPI SaveBitmapInGIFFormatW(LPCWSTR path, HBITMAP bitmap, int index, int *errorOut) {
    SetThreadError(GIF_ERR_COLOR);
    if (errorOut) *errorOut = GIF_ERR_COLOR;
    return 0;
}

extern "C" int WINAPI SaveBitmapInGIFFormatA(LPCSTR path, HBITMAP bitmap, int index, int *errorOut) {
    SetThreadError(GIF_ERR_COLOR);
    if (errorOut) *errorOut = GIF_ERR_COLOR;
    return 0;
}

// The DIB is neither locked nor freed here, so the handle stays the caller's.
extern "C" int WINAPI SaveDIBInGIFFormatW(LPCWSTR path, HGLOBAL dib, int index, int *errorOut) {
    SetThreadError(GIF_ERR_COLOR);
    if (errorOut) *errorOut = GIF_ERR_COLOR;
    return 0;
}

extern "C" int WINAPI SaveDIBInGIFFormatA(LPCSTR path, HGLOBAL dib, int index, int *errorOut) {
    SetThreadError(GIF_ERR_COLOR);
    if (errorOut) *errorOut = GIF_ERR_COLOR;
    return 0;
}

// The clipboard is not opened or emptied, so its contents survive the call. Here errorOut comes
// before index, the reverse of the bitmap and DIB saves.
extern "C" int WINAPI PutGIFToClipboardW(HWND owner, DWORD reserved, LPCWSTR path, int *errorOut, int index) {
    SetThreadError(GIF_ERR_COLOR);
    if (errorOut) *errorOut = GIF_ERR_COLOR;
    return 0;
}

extern "C" int WINAPI PutGIFToClipboardA(HWND owner, DWORD reserved, LPCSTR path, int *errorOut, int index) {
    SetThreadError(GIF_ERR_COLOR);
    if (errorOut) *errorOut = GIF_ERR_COLOR;
    return 0;
}

extern "C" int WINAPI SaveGIFFileFromClipboardW(LPCWSTR path, int *errorOut, int index) {
    SetThreadError(GIF_ERR_COLOR);
    if (errorOut) *errorOut = GIF_ERR_COLOR;
    return 0;
}

// No file is created at path, and one already there stays as it was.
extern "C" int WINAPI SaveGIFFileFromClipboardA(LPCSTR path, int *errorOut, int index) {
    SetThreadError(GIF_ERR_COLOR);
    if (errorOut) *errorOut = GIF_ERR_COLOR;
    return 0;
}
