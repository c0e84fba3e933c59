/* Play an animated GIF in a window: a timer set to each frame's delay,
 * the renderer's BGRA drawn with AlphaBlend over a checkerboard.
 *
 *   player FILE.gif [--frames N]
 *
 * Plays as a browser does (the file's loop count, then the last frame
 * stays) until the window is closed; with --frames N it shows N frames
 * and ends by itself. Each frame shown is printed with its delay.
 * Links wingifx, gdi32 and msimg32 (AlphaBlend). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "wingifx.h"

typedef struct Player {
    WgxDocument *document;
    WgxRenderer *renderer;
    WgxDocumentInfo info;
    HBITMAP canvas; /* top-down 32-bit DIB section the frames are rendered into */
    void *bits;
    unsigned frame;       /* the frame on the canvas */
    unsigned shown;       /* frames shown so far */
    unsigned maximum;     /* --frames N, or 0 for no bound */
    unsigned playsLeft;   /* plays after this one; ignored when looping forever */
    int failed;
} Player;

static int fail(const char *what, WgxStatus status) {
    fprintf(stderr, "%s: %s\n", what, WgxStatusMessage(status));
    return 1;
}

/* Renders p->frame onto the canvas, prints it and sets the timer to its
 * delay. Returns 0 when playing is over. */
static int show_frame(HWND window, Player *p) {
    WgxFrameInfo frame = {sizeof frame};
    WgxStatus status = WgxGetFrameInfo(p->document, p->frame, &frame);
    if (status == WGX_OK) {
        GdiFlush(); /* GDI is done with the bits before they change */
        status = WgxRenderFrame(p->renderer, p->frame, p->bits, 4 * (ptrdiff_t)p->info.canvasWidth,
                                (size_t)4 * p->info.canvasWidth * p->info.canvasHeight);
    }
    if (status != WGX_OK) {
        p->failed = fail("render", status);
        return 0;
    }
    InvalidateRect(window, NULL, FALSE);
    printf("frame %u: %u ms\n", p->frame, frame.playbackDelayMs);
    fflush(stdout);
    ++p->shown;
    if (p->maximum && p->shown == p->maximum) return 0;
    /* The last frame of the last play stays on screen. */
    if (p->frame + 1 == p->info.frameCount && p->info.repetitionCount != WGX_LOOP_FOREVER && p->playsLeft == 0)
        return p->maximum == 0;
    SetTimer(window, 1, frame.playbackDelayMs, NULL);
    return 1;
}

static void next_frame(HWND window, Player *p) {
    KillTimer(window, 1);
    if (++p->frame == p->info.frameCount) {
        p->frame = 0;
        if (p->info.repetitionCount != WGX_LOOP_FOREVER) --p->playsLeft;
    }
    if (!show_frame(window, p)) DestroyWindow(window);
}

static void paint(HWND window, const Player *p) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    /* A checkerboard shows where the animation is transparent. */
    RECT client;
    GetClientRect(window, &client);
    HBRUSH light = CreateSolidBrush(RGB(204, 204, 204)), dark = CreateSolidBrush(RGB(153, 153, 153));
    for (LONG y = 0; y < client.bottom; y += 8)
        for (LONG x = 0; x < client.right; x += 8) {
            RECT cell = {x, y, x + 8, y + 8};
            FillRect(dc, &cell, ((x + y) / 8) % 2 ? dark : light);
        }
    DeleteObject(light);
    DeleteObject(dark);
    /* The renderer's BGRA is premultiplied already (alpha is 0 or 255). */
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, p->canvas);
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    int w = (int)p->info.canvasWidth, h = (int)p->info.canvasHeight;
    AlphaBlend(dc, 0, 0, w, h, memory, 0, 0, w, h, blend);
    SelectObject(memory, old);
    DeleteDC(memory);
    EndPaint(window, &ps);
}

static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Player *p = (Player *)GetWindowLongPtrW(window, GWLP_USERDATA);
    switch (message) {
    case WM_CREATE:
        p = (Player *)((CREATESTRUCTW *)lparam)->lpCreateParams;
        SetWindowLongPtrW(window, GWLP_USERDATA, (LONG_PTR)p);
        if (!show_frame(window, p)) PostMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_TIMER:
        next_frame(window, p);
        return 0;
    case WM_PAINT:
        paint(window, p);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

static int play(Player *p) {
    WNDCLASSW wc = {0};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(NULL);
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.lpszClassName = L"wingifx player";
    RegisterClassW(&wc);
    /* A window whose client area is the canvas. */
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT r = {0, 0, (LONG)p->info.canvasWidth, (LONG)p->info.canvasHeight};
    AdjustWindowRect(&r, style, FALSE);
    HWND window = CreateWindowW(wc.lpszClassName, L"player", style | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                r.right - r.left, r.bottom - r.top, NULL, NULL, wc.hInstance, p);
    if (!window) return 1;
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    printf("played %u frames\n", p->shown);
    return p->failed;
}

int main(int argc, char **argv) {
    if (argc != 2 && !(argc == 4 && strcmp(argv[2], "--frames") == 0 && atoi(argv[3]) > 0)) {
        fprintf(stderr, "usage: player FILE.gif [--frames N]\n");
        return 2;
    }
    Player p;
    memset(&p, 0, sizeof p);
    p.maximum = argc == 4 ? (unsigned)atoi(argv[3]) : 0;
    WCHAR path[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, argv[1], -1, path, MAX_PATH)) return fail("path", WGX_BAD_ARGUMENT);
    DWORD why = 0;
    WgxStatus status = WgxOpenFileW(path, &p.document, &why);
    if (status != WGX_OK) {
        fprintf(stderr, "open: %s (system error %lu)\n", WgxStatusMessage(status), (unsigned long)why);
        return 1;
    }
    p.info.structSize = sizeof p.info;
    WgxGetDocumentInfo(p.document, &p.info);
    if (p.info.frameCount == 0) {
        WgxCloseDocument(p.document);
        return fail("open", WGX_NO_FRAMES);
    }
    p.playsLeft = p.info.repetitionCount == WGX_LOOP_FOREVER ? 0 : (unsigned)p.info.repetitionCount;
    printf("%u x %u, %u frames, %s\n", p.info.canvasWidth, p.info.canvasHeight, p.info.frameCount,
           p.info.repetitionCount == WGX_LOOP_FOREVER ? "loops forever" : "plays a number of times");

    /* The canvas as a top-down DIB section: the renderer writes its bits. */
    BITMAPINFO bi = {{sizeof(BITMAPINFOHEADER)}};
    bi.bmiHeader.biWidth = (LONG)p.info.canvasWidth;
    bi.bmiHeader.biHeight = -(LONG)p.info.canvasHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    p.canvas = CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &p.bits, NULL, 0);
    int result = 1;
    if (p.canvas && (status = WgxCreateRenderer(p.document, &p.renderer)) == WGX_OK) {
        result = play(&p);
        WgxDestroyRenderer(p.renderer); /* before the document */
    } else {
        fail("renderer", p.canvas ? status : WGX_NO_MEMORY);
    }
    if (p.canvas) DeleteObject(p.canvas);
    WgxCloseDocument(p.document);
    return result;
}
