// Holds the clipboard open from a process of its own: opens it, signals
// the event named by argv[1], and closes it when the event named by
// argv[2] is set (or after 30 seconds).
#include <windows.h>

int main(int argc, char **argv) {
    if (argc < 3) return 2;
    HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
    if (!held || !release) return 3;
    // A window of its own as the owner, as applications hold it.
    HWND window = CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!OpenClipboard(window)) return 4;
    SetEvent(held);
    WaitForSingleObject(release, 300000);
    CloseClipboard();
    if (window) DestroyWindow(window);
    CloseHandle(held);
    CloseHandle(release);
    return 0;
}
