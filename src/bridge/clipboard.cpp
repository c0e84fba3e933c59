// Moving images between GIF files and the clipboard: a GIF image goes on
// it as CF_BITMAP; a save takes its bitmap, or failing that its DIB. Every
// clipboard failure is reported as GIF_ERR_COLOR in *errorOut only, never in the
// thread's code.
#include "bridge/gdi_guards.h"
#include "frame/ansi_path.h"
#include "frame/thread_state.h"
#include "wingif.h"

using wingif::gdi::ClipboardGuard;
using wingif::gdi::WaitCursor;

extern "C" int WINAPI PutGIFToClipboardW(HWND owner, DWORD reserved, LPCWSTR path, int *errorOut, int index) {
    (void)reserved;
    SystemErrorReport report;
    WaitCursor cursor;
    int loadCode = GIF_OK;
    HBITMAP bitmap = LoadGIFIntoBitmapW(path, index, &loadCode);
    if (!bitmap) {
        if (errorOut) *errorOut = loadCode;
        return 0;
    }
    ClipboardGuard clipboard(OpenClipboard(owner));
    if (!clipboard) {
        DeleteObject(bitmap);
        if (errorOut) *errorOut = GIF_ERR_COLOR;
        return 0;
    }
    EmptyClipboard();
    if (!SetClipboardData(CF_BITMAP, bitmap)) {
        // The clipboard did not take it, so it is still ours to delete.
        DeleteObject(bitmap);
        if (errorOut) *errorOut = GIF_ERR_COLOR;
        return 0;
    }
    return 1;
}

extern "C" int WINAPI PutGIFToClipboardA(HWND owner, DWORD reserved, LPCSTR path, int *errorOut, int index) {
    return CallWithWidePath(path, errorOut, 0, [&](LPCWSTR wide) {
        return PutGIFToClipboardW(owner, reserved, wide, errorOut, index);
    });
}

extern "C" int WINAPI SaveGIFFileFromClipboardW(LPCWSTR path, int *errorOut, int index) {
    SystemErrorReport report;
    // Both questions come first, before the clipboard is opened.
    const bool offersBitmap = IsClipboardFormatAvailable(CF_BITMAP) != FALSE;
    const bool offersDib = IsClipboardFormatAvailable(CF_DIB) != FALSE;
    WaitCursor cursor;
    if (!offersBitmap && !offersDib) {
        if (errorOut) *errorOut = GIF_ERR_COLOR;
        return 0;
    }
    // Kept open until the save returns, so that no other process can empty
    // the clipboard and free the handle meanwhile.
    ClipboardGuard clipboard(OpenClipboard(nullptr));
    if (!clipboard) {
        if (errorOut) *errorOut = GIF_ERR_COLOR;
        return 0;
    }
    HANDLE data = GetClipboardData(offersBitmap ? CF_BITMAP : CF_DIB);
    if (!data) {
        if (errorOut) *errorOut = GIF_ERR_COLOR;
        return 0;
    }
    int saveCode = GIF_OK;
    const int result = offersBitmap ? SaveBitmapInGIFFormatW(path, static_cast<HBITMAP>(data), index, &saveCode)
                                    : SaveDIBInGIFFormatW(path, static_cast<HGLOBAL>(data), index, &saveCode);
    if (errorOut) *errorOut = saveCode;
    return result;
}

extern "C" int WINAPI SaveGIFFileFromClipboardA(LPCSTR path, int *errorOut, int index) {
    return CallWithWidePath(path, errorOut, 0,
                            [&](LPCWSTR wide) { return SaveGIFFileFromClipboardW(wide, errorOut, index); });
}
