/*
 * wingif-view: a small viewer over wingif.dll.
 *
 *   wingif-view [FILE.gif]
 *
 * Opens the file given on the command line, or asks for one with the file
 * dialog, and shows its images one at a time: Left/Right (or Page Up/Down)
 * step through the images of an animated file, Home/End go to the first
 * and the last, Esc closes. The title bar shows the image's descriptor.
 * Images are loaded with LoadGIFIntoBitmapW; large ones are decoded through
 * DecodeGifImage into a DIB with the library's progress window.
 */
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "wingif.h"

/* Images with more pixels than this are decoded with the progress window. */
#define LARGE_IMAGE_PIXELS (1024 * 1024)

static WCHAR gPath[MAX_PATH];
static int gIndex, gCount;
static HBITMAP gBitmap;          /* the image shown, screen-compatible */
static HGLOBAL gDib;             /* or the large image as a packed DIB */
static GifGlobalInfo gGlobal;
static int gError;

static void FreeImage(void) {
    if (gBitmap) DeleteObject(gBitmap);
    if (gDib) GlobalFree(gDib);
    gBitmap = NULL;
    gDib = NULL;
}

/* A large image: decoded into a DIB through the exported DIB callback, with
 * the progress window shown for the decode. */
static HGLOBAL LoadLarge(HGLOBAL gif, int index) {
    GifLocalInfo local;
    if (!GetGifLocalInfo(gif, index, &local)) return NULL;
    const BYTE *table = local.hasColorMap ? local.colorMap : gGlobal.colorMap;
    int bits = local.hasColorMap ? local.bitsPerPixel : gGlobal.bitsPerPixel;
    int depth = bits <= 1 ? 1 : bits <= 4 ? 4 : 8;
    int colors = 1 << bits;
    LONG stride = ((depth * (LONG)local.width + 31) / 32) * 4;
    SIZE_T header = sizeof(BITMAPINFOHEADER) + colors * sizeof(RGBQUAD);
    unsigned long long bytes = header + (unsigned long long)stride * local.height;
    if (bytes > 0x40000000ull) return NULL;
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (SIZE_T)bytes);
    BYTE *p = dib ? (BYTE *)GlobalLock(dib) : NULL;
    if (!p) {
        if (dib) GlobalFree(dib);
        return NULL;
    }
    BITMAPINFOHEADER *bi = (BITMAPINFOHEADER *)p;
    bi->biSize = sizeof *bi;
    bi->biWidth = local.width;
    bi->biHeight = local.height;
    bi->biPlanes = 1;
    bi->biBitCount = (WORD)depth;
    bi->biClrUsed = bi->biClrImportant = (DWORD)colors;
    RGBQUAD *quads = (RGBQUAD *)(p + sizeof *bi);
    for (int i = 0; i < colors; ++i) {
        quads[i].rgbBlue = table[3 * i];
        quads[i].rgbGreen = table[3 * i + 1];
        quads[i].rgbRed = table[3 * i + 2];
    }
    DibLineContext context;
    memset(&context, 0, sizeof context);
    context.stride = stride;
    context.bits = p + header;
    context.height = local.height;
    context.rowBytes = (depth * local.width + 7) / 8;
    BOOL ok = DecodeGifImage(gif, index, &context, DllFlushGifLineDIB, 1);
    GlobalUnlock(dib);
    if (!ok) {
        GlobalFree(dib);
        return NULL;
    }
    return dib;
}

static void LoadImageAt(HWND window, int index) {
    FreeImage();
    gIndex = index;
    gError = 0;
    HGLOBAL gif = OpenGifFileW(gPath, GIF_OPEN_READ);
    GifLocalInfo local;
    memset(&local, 0, sizeof local);
    if (gif) {
        GetGifGlobalInfo(gif, &gGlobal);
        gCount = gGlobal.imageCount;
        GetGifLocalInfo(gif, index, &local);
        if ((unsigned long long)local.width * local.height > LARGE_IMAGE_PIXELS) {
            gDib = LoadLarge(gif, index);
            if (!gDib) gError = GifError();
        }
        CloseGifFile(gif);
    } else {
        gError = GifError();
        gCount = 0;
    }
    if (gif && !gDib) {
        gBitmap = LoadGIFIntoBitmapW(gPath, index, &gError);
    }

    WCHAR title[512];
    if (gBitmap || gDib) {
        _snwprintf(title, 512, L"wingif-view - image %d of %d - %ux%u at %u,%u - %s%s - screen %ux%u",
                   index + 1, gCount, local.width, local.height, local.left, local.top,
                   local.hasColorMap ? L"local colours" : L"global colours",
                   local.interlaced ? L", interlaced" : L"", gGlobal.screenWidth, gGlobal.screenHeight);
    } else {
        char message[GIF_ERROR_MESSAGE_SIZE];
        GifErrorString(message, gError);
        _snwprintf(title, 512, L"wingif-view - %S", message);
    }
    title[511] = 0;
    SetWindowTextW(window, title);

    /* Fit the client area to the picture. */
    int w = gDib ? local.width : gGlobal.screenWidth, h = gDib ? local.height : gGlobal.screenHeight;
    if (w < 160) w = 160;
    if (h < 40) h = 40;
    RECT r = {0, 0, w, h};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(window, NULL, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    InvalidateRect(window, NULL, TRUE);
}

static void Paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (gBitmap) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, gBitmap);
        BITMAP info;
        GetObjectW(gBitmap, sizeof info, &info);
        BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
    } else if (gDib) {
        BYTE *p = (BYTE *)GlobalLock(gDib);
        if (p) {
            BITMAPINFOHEADER *bi = (BITMAPINFOHEADER *)p;
            BYTE *bits = p + bi->biSize + bi->biClrUsed * sizeof(RGBQUAD);
            StretchDIBits(dc, 0, 0, bi->biWidth, bi->biHeight, 0, 0, bi->biWidth, bi->biHeight, bits,
                          (BITMAPINFO *)bi, DIB_RGB_COLORS, SRCCOPY);
            GlobalUnlock(gDib);
        }
    }
    EndPaint(window, &ps);
}

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN:
        if ((wParam == VK_RIGHT || wParam == VK_NEXT) && gIndex + 1 < gCount) LoadImageAt(window, gIndex + 1);
        else if ((wParam == VK_LEFT || wParam == VK_PRIOR) && gIndex > 0) LoadImageAt(window, gIndex - 1);
        else if (wParam == VK_HOME && gCount) LoadImageAt(window, 0);
        else if (wParam == VK_END && gCount) LoadImageAt(window, gCount - 1);
        else if (wParam == VK_ESCAPE) DestroyWindow(window);
        return 0;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(window, &r);
        FillRect((HDC)wParam, &r, (HBRUSH)GetStockObject(GRAY_BRUSH));
        return 1;
    }
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_DESTROY:
        FreeImage();
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

static int AskForFile(void) {
    OPENFILENAMEW ofn;
    memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = L"GIF images (*.gif)\0*.gif\0All files\0*.*\0";
    ofn.lpstrFile = gPath;
    ofn.nMaxFile = MAX_PATH;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    return GetOpenFileNameW(&ofn);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
    int argc = 0;
    WCHAR **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc > 1) {
        wcsncpy(gPath, argv[1], MAX_PATH - 1);
    } else if (!AskForFile()) {
        return 0;
    }
    if (argv) LocalFree(argv);

    WNDCLASSW wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    wc.lpszClassName = L"wingif-view";
    RegisterClassW(&wc);
    /* The window opens at the top left corner, where tests look for it. */
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"wingif-view", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240,
                                  NULL, NULL, instance, NULL);
    if (!window) return 1;
    ShowWindow(window, show ? show : SW_SHOWNORMAL);
    LoadImageAt(window, 0);
    UpdateWindow(window);

    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return (int)msg.wParam;
}
