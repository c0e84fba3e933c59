/*
 * wingif-session-keeper: not shipped; scripts/wingif-cli.sh runs it under
 * Wine for the length of a session. It holds the desktop with a
 * message-only window and waits. Without a program on the desktop, Wine
 * closes it (and explorer, which keeps the clipboard's data for X) about
 * a second after each call ends, and a following "paste" finds the
 * clipboard empty. Ends with the session's wineserver.
 */
#include <windows.h>

int main(void) {
    HWND window = CreateWindowExW(0, L"STATIC", L"wingif-session-keeper", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    if (!window) return 1;
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}
