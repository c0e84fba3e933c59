/*
 * window_probe: what a test of a window program needs from the Windows
 * side, one action a call (output in UTF-8):
 *
 *   window_probe title CLASS [WAIT_MS [TEXT]]  the title of the top window of CLASS (waiting
 *                                              for one whose title holds TEXT)
 *   window_probe client CLASS                  its client area on the screen: x y width height
 *   window_probe key CLASS KEY...              posts WM_KEYDOWN/WM_KEYUP of each key (decimal code)
 *   window_probe box CAPTION [WAIT_MS]         waits for a message box, prints its text, presses OK
 *
 * Exit code 0, or 1 when the window did not come.
 */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static void PrintUtf8(const WCHAR *text) {
    char buffer[4096];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
    if (n > 0) fputs(buffer, stdout);
}

static HWND WaitFor(const WCHAR *cls, const WCHAR *caption, const WCHAR *part, int waitMs) {
    for (int waited = 0;; waited += 25) {
        HWND window = FindWindowW(cls, caption);
        if (window && IsWindowVisible(window)) {
            if (!part) return window;
            WCHAR title[1024];
            GetWindowTextW(window, title, 1024);
            if (wcsstr(title, part)) return window;
        }
        if (waited >= waitMs) return NULL;
        Sleep(25);
    }
}

static BOOL CALLBACK PrintStatic(HWND child, LPARAM unused) {
    (void)unused;
    WCHAR cls[64] = L"", text[2048] = L"";
    GetClassNameW(child, cls, 64);
    if (_wcsicmp(cls, L"Static") == 0 && GetWindowTextW(child, text, 2048) > 0) {
        PrintUtf8(text);
        fputs("\n", stdout);
    }
    return TRUE;
}

int main(void) {
    int argc = 0;
    WCHAR **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3) return 2;
    const WCHAR *action = argv[1];
    if (!wcscmp(action, L"box")) {
        HWND box = WaitFor(L"#32770", argv[2], NULL, argc > 3 ? _wtoi(argv[3]) : 10000);
        if (!box) return 1;
        EnumChildWindows(box, PrintStatic, 0);
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(box, IDOK));
        return 0;
    }
    int waitMs = !wcscmp(action, L"title") && argc > 3 ? _wtoi(argv[3]) : 10000;
    HWND window = WaitFor(argv[2], NULL, !wcscmp(action, L"title") && argc > 4 ? argv[4] : NULL, waitMs);
    if (!window) return 1;
    if (!wcscmp(action, L"title")) {
        WCHAR title[1024];
        GetWindowTextW(window, title, 1024);
        PrintUtf8(title);
        fputs("\n", stdout);
    } else if (!wcscmp(action, L"client")) {
        RECT r;
        GetClientRect(window, &r);
        POINT origin = {0, 0};
        ClientToScreen(window, &origin);
        printf("%ld %ld %ld %ld\n", origin.x, origin.y, r.right, r.bottom);
    } else if (!wcscmp(action, L"key")) {
        for (int i = 3; i < argc; ++i) {
            WPARAM key = (WPARAM)_wtoi(argv[i]);
            PostMessageW(window, WM_KEYDOWN, key, 1);
            PostMessageW(window, WM_KEYUP, key, 0xC0000001);
        }
    } else {
        return 2;
    }
    return 0;
}
