/*
 * wingif-view: a viewer of GIF files over wingifx.dll.
 *
 *   wingif-view [FILE.gif]
 *
 * Opens the file given on the command line, or asks for one with the file
 * dialog, and plays it as a browser does: frames composited with their
 * delays and loop count, transparent pixels over a checkerboard. A picture
 * larger than the window is scaled down to fit (aspect kept).
 *
 * Keys: Space pauses and resumes; Right/Left (or Page Down/Up) step one
 * frame and pause; Home/End go to the first and last frame; 1 (or Z)
 * switches between fit-to-window and 1:1, where the scroll bars, the
 * mouse wheel and Up/Down scroll; Esc closes.
 *
 * The title says the file, the frame shown, its size, the scale and
 * whether play is paused. A file that cannot be opened shows a message
 * box naming it and the reason.
 */
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "playback.h"
#include "scaling.h"

#define PLAY_TIMER 1
#define SCROLL_STEP 40

static WCHAR gPath[32768];
static Playback gPlay;
static int gActualSize;      /* 1:1 instead of fit-to-window */
static int gScrollX, gScrollY;
/* The frame scaled to the window, made again when the frame or the size
 * changes. */
static HBITMAP gScaled;
static BYTE *gScaledBits;
static int gScaledW, gScaledH;
static unsigned gScaledFrame = 0xFFFFFFFFu;

static const WCHAR *BaseName(const WCHAR *path) {
    const WCHAR *name = path;
    for (const WCHAR *p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/') name = p + 1;
    return name;
}

static void ShowFailure(HWND owner, const char *what, const char *cause) {
    WCHAR wideCause[512], text[1024];
    if (!MultiByteToWideChar(CP_UTF8, 0, cause, -1, wideCause, 512)) wcscpy(wideCause, L"unknown cause");
    _snwprintf(text, 1024, L"%S %s:\n\n%s.", what, gPath, wideCause);
    text[1023] = 0;
    MessageBoxW(owner, text, L"wingif-view", MB_OK | MB_ICONERROR);
}

/* The size the canvas is drawn at: 1:1, or fitted into the client area
 * (aspect kept) when larger. Returns 1 when scaled. */
static int DrawnSize(HWND window, int *width, int *height) {
    long long w = gPlay.info.canvasWidth, h = gPlay.info.canvasHeight;
    *width = (int)w;
    *height = (int)h;
    if (gActualSize || !gPlay.bitmap) return 0;
    RECT client;
    GetClientRect(window, &client);
    long long cw = client.right, ch = client.bottom;
    if (w <= cw && h <= ch) return 0;
    if (w * ch > h * cw) { /* wider than the window's shape: fit the width */
        *width = (int)cw;
        *height = (int)((h * cw + w / 2) / w);
    } else {
        *height = (int)ch;
        *width = (int)((w * ch + h / 2) / h);
    }
    if (*width < 1) *width = 1;
    if (*height < 1) *height = 1;
    return 1;
}

static void UpdateTitle(HWND window) {
    WCHAR title[600], scaled[32] = L"";
    int w, h;
    if (DrawnSize(window, &w, &h))
        _snwprintf(scaled, 32, L" - scaled %d%%", (int)((w * 100ll + gPlay.info.canvasWidth / 2) / gPlay.info.canvasWidth));
    scaled[31] = 0;
    const WCHAR *state = gPlay.playing || gPlay.info.frameCount < 2 ? L"" : gPlay.ended ? L" - ended" : L" - paused";
    _snwprintf(title, 600, L"wingif-view - %s - frame %u of %u - %ux%u%s%s", BaseName(gPath), gPlay.frame + 1,
               gPlay.info.frameCount, gPlay.info.canvasWidth, gPlay.info.canvasHeight, scaled, state);
    title[599] = 0;
    SetWindowTextW(window, title);
}

static void UpdateScrollBars(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    int scrollable = gActualSize && gPlay.bitmap;
    int maxX = scrollable ? (int)gPlay.info.canvasWidth - client.right : 0;
    int maxY = scrollable ? (int)gPlay.info.canvasHeight - client.bottom : 0;
    if (maxX < 0) maxX = 0;
    if (maxY < 0) maxY = 0;
    if (gScrollX > maxX) gScrollX = maxX;
    if (gScrollY > maxY) gScrollY = maxY;
    if (gScrollX < 0) gScrollX = 0;
    if (gScrollY < 0) gScrollY = 0;
    SCROLLINFO si;
    memset(&si, 0, sizeof si);
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMax = scrollable ? (int)gPlay.info.canvasWidth - 1 : 0;
    si.nPage = (UINT)client.right;
    si.nPos = gScrollX;
    SetScrollInfo(window, SB_HORZ, &si, TRUE);
    si.nMax = scrollable ? (int)gPlay.info.canvasHeight - 1 : 0;
    si.nPage = (UINT)client.bottom;
    si.nPos = gScrollY;
    SetScrollInfo(window, SB_VERT, &si, TRUE);
}

static void Refresh(HWND window) {
    UpdateScrollBars(window);
    UpdateTitle(window);
    InvalidateRect(window, NULL, FALSE);
}

static void Schedule(HWND window) {
    KillTimer(window, PLAY_TIMER);
    if (!gPlay.playing) return;
    /* Due times follow from the last due time, so delays do not drift. */
    DWORD due = gPlay.frameShownAt + FrameDelayMs(&gPlay), now = GetTickCount();
    DWORD wait = (LONG)(due - now) > 0 ? due - now : 1;
    SetTimer(window, PLAY_TIMER, wait, NULL);
}

static void GoTo(HWND window, unsigned frame) {
    const char *cause = NULL;
    if (!ShowFrame(&gPlay, frame, gPath, &cause)) {
        gPlay.playing = 0;
        KillTimer(window, PLAY_TIMER);
        ShowFailure(window, "Cannot show a frame of", cause);
    }
    Refresh(window);
}

static void Step(HWND window, long frame) {
    gPlay.playing = 0;
    gPlay.ended = 0;
    KillTimer(window, PLAY_TIMER);
    if (frame < 0) frame = 0;
    if (frame >= (long)gPlay.info.frameCount) frame = (long)gPlay.info.frameCount - 1;
    GoTo(window, (unsigned)frame);
}

static void Advance(HWND window) {
    long next = NextFrameInPlay(&gPlay);
    gPlay.frameShownAt += FrameDelayMs(&gPlay);
    if (next < 0) {
        gPlay.playing = 0;
        gPlay.ended = 1;
        KillTimer(window, PLAY_TIMER);
        UpdateTitle(window);
        return;
    }
    GoTo(window, (unsigned)next);
    Schedule(window);
}

static void TogglePlay(HWND window) {
    if (gPlay.info.frameCount < 2) return;
    gPlay.playing = !gPlay.playing;
    gPlay.ended = 0;
    if (gPlay.playing) {
        gPlay.frameShownAt = GetTickCount();
        if (gPlay.frame + 1 == gPlay.info.frameCount) { /* ended: play again */
            gPlay.playsDone = 0;
            GoTo(window, 0);
        }
    }
    Schedule(window);
    UpdateTitle(window);
}

static void FreeScaled(void) {
    if (gScaled) DeleteObject(gScaled);
    gScaled = NULL;
    gScaledBits = NULL;
    gScaledFrame = 0xFFFFFFFFu;
}

/* Brings the scaled copy to w x h of the frame on screen; 0 when there is
 * no memory for it. */
static int ScaledFrame(int w, int h) {
    if (gScaled && gScaledW == w && gScaledH == h && gScaledFrame == gPlay.frame) return 1;
    if (!gScaled || gScaledW != w || gScaledH != h) {
        FreeScaled();
        BITMAPINFO bi;
        memset(&bi, 0, sizeof bi);
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void *bits = NULL;
        gScaled = CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
        if (!gScaled) return 0;
        gScaledBits = (BYTE *)bits;
        gScaledW = w;
        gScaledH = h;
    }
    GdiFlush();
    ScaleDown(gPlay.bits, gPlay.info.canvasWidth, gPlay.info.canvasHeight, gScaledBits, (unsigned)w, (unsigned)h);
    gScaledFrame = gPlay.frame;
    return 1;
}

static void Paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    HBRUSH background = (HBRUSH)GetStockObject(GRAY_BRUSH);
    if (!gPlay.bitmap) {
        FillRect(dc, &client, background);
        EndPaint(window, &ps);
        return;
    }
    int w, h;
    int scaled = DrawnSize(window, &w, &h);
    /* Centred when smaller than the window, scrolled when larger. */
    int x = w < client.right ? (client.right - w) / 2 : -gScrollX;
    int y = h < client.bottom ? (client.bottom - h) / 2 : -gScrollY;
    if (scaled && !ScaledFrame(w, h)) scaled = 0;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, scaled ? gScaled : gPlay.bitmap);
    BitBlt(dc, x, y, w, h, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    /* The margins around the picture. */
    ExcludeClipRect(dc, x, y, x + w, y + h);
    FillRect(dc, &client, background);
    EndPaint(window, &ps);
}

static void Scroll(HWND window, int bar, int code, int amount) {
    SCROLLINFO si;
    memset(&si, 0, sizeof si);
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(window, bar, &si);
    int *position = bar == SB_HORZ ? &gScrollX : &gScrollY;
    switch (code) {
    case SB_LINEUP: *position -= SCROLL_STEP; break;
    case SB_LINEDOWN: *position += SCROLL_STEP; break;
    case SB_PAGEUP: *position -= (int)si.nPage; break;
    case SB_PAGEDOWN: *position += (int)si.nPage; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: *position = si.nTrackPos; break;
    case SB_TOP: *position = 0; break;
    case SB_BOTTOM: *position = si.nMax; break;
    default: *position += amount; break;
    }
    UpdateScrollBars(window);
    InvalidateRect(window, NULL, FALSE);
}

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_SPACE: case 'P': TogglePlay(window); break;
        case VK_RIGHT: case VK_NEXT: case VK_OEM_PERIOD: Step(window, (long)gPlay.frame + 1); break;
        case VK_LEFT: case VK_PRIOR: case VK_OEM_COMMA: Step(window, (long)gPlay.frame - 1); break;
        case VK_HOME: Step(window, 0); break;
        case VK_END: Step(window, (long)gPlay.info.frameCount - 1); break;
        case '1': case 'Z':
            gActualSize = !gActualSize;
            Refresh(window);
            break;
        case VK_UP: Scroll(window, SB_VERT, SB_LINEUP, 0); break;
        case VK_DOWN: Scroll(window, SB_VERT, SB_LINEDOWN, 0); break;
        case VK_ESCAPE: DestroyWindow(window); break;
        }
        return 0;
    case WM_TIMER:
        if (wParam == PLAY_TIMER) {
            KillTimer(window, PLAY_TIMER);
            if (gPlay.playing) Advance(window);
        }
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        Scroll(window, message == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wParam), 0);
        return 0;
    case WM_MOUSEWHEEL: {
        int lines = -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * SCROLL_STEP;
        Scroll(window, (GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT) ? SB_HORZ : SB_VERT, -1, lines);
        return 0;
    }
    case WM_SIZE:
        Refresh(window);
        return 0;
    case WM_ERASEBKGND:
        return 1; /* Paint fills the margins */
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_DESTROY:
        KillTimer(window, PLAY_TIMER);
        FreeScaled();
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
    ofn.nMaxFile = sizeof gPath / sizeof gPath[0];
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    return GetOpenFileNameW(&ofn);
}

/* The window's size for the canvas: the picture 1:1 when it fits in the
 * work area, else as large as the work area allows. */
static void InitialSize(int *width, int *height) {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    int maxW = (work.right - work.left) - (frame.right - frame.left);
    int maxH = (work.bottom - work.top) - (frame.bottom - frame.top);
    int w = (int)(gPlay.info.canvasWidth < (unsigned)maxW ? gPlay.info.canvasWidth : (unsigned)maxW);
    int h = (int)(gPlay.info.canvasHeight < (unsigned)maxH ? gPlay.info.canvasHeight : (unsigned)maxH);
    if (w < 160) w = 160;
    if (h < 40) h = 40;
    RECT r = {0, 0, w, h};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    *width = r.right - r.left;
    *height = r.bottom - r.top;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
    (void)previous, (void)commandLine;
    int argc = 0;
    WCHAR **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc > 1) {
        wcsncpy(gPath, argv[1], sizeof gPath / sizeof gPath[0] - 1);
    } else if (!AskForFile()) {
        return 0;
    }
    if (argv) LocalFree(argv);

    const char *cause = NULL;
    if (!OpenPlayback(&gPlay, gPath, &cause) || !ShowFrame(&gPlay, 0, gPath, &cause)) {
        ShowFailure(NULL, "Cannot open", cause);
        ClosePlayback(&gPlay);
        return 1;
    }

    WNDCLASSW wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    wc.lpszClassName = L"wingif-view";
    RegisterClassW(&wc);
    int width, height;
    InitialSize(&width, &height);
    /* The window opens at the top left corner, where tests look for it. */
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"wingif-view", WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL,
                                  0, 0, width, height, NULL, NULL, instance, NULL);
    if (!window) return 1;
    gPlay.playing = gPlay.info.frameCount > 1;
    gPlay.frameShownAt = GetTickCount();
    Refresh(window);
    ShowWindow(window, show ? show : SW_SHOWNORMAL);
    UpdateWindow(window);
    Schedule(window);

    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    ClosePlayback(&gPlay);
    return (int)msg.wParam;
}
