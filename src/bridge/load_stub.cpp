// Entry points that are not built yet: each fails cleanly with code 10.
#include "frame/thread_state.h"
#include "wingif.h"


// Answers every load, from a wide or an ANSI path, with a null handle after setting GIF_ERR_COLOR
// for the thread and, when errorOut is not null, in *errorOut. Path and index are never read, so
// no file is opened.
extern "C" HBITMAP WINAPI LoadGIFIntoBitmapW(LPCWSTR path, int index, int *errorOut) {
    SetThreadError(GIF_ERR_COLOR);
    if (errorOut) *errorOut = GIF_ERR_COLOR;
    return nullptr;
}

extern "C" HBITMAP WINAPI LoadGIFIntoBitmapA(LPCSTR path, int index, int *errorOut) {
    SetThreadError(GIF_ERR_COLOR);
    if (errorOut) *errorOut = GIF_ERR_COLOR;
    return nullptr;
}

extern "C" HGLOBAL WINAPI LoadGIFIntoDIBW(LPCWSTR path, int index, int *errorOut) {
    SetThreadError(GIF_ERR_COLOR);
    if (errorOut) *errorOut = GIF_ERR_COLOR;
    return nullptr;
}

// The ANSI path is not converted or forwarded to the wide form.
extern "C" HGLOBAL WINAPI LoadGIFIntoDIBA(LPCSTR path, int index, int *errorOut) {
    SetThreadError(GIF_ERR_COLOR);
    if (errorOut) *errorOut = GIF_ERR_COLOR;
    return nullptr;
}
