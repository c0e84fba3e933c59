/* file_holder FILE: opens FILE without sharing, prints "holding" and keeps
 * it open until a line (or the end) comes on its standard input, as another
 * program holding a file does. The test releases it when it has seen what
 * it needs, so a busy machine that starts the other program late cannot
 * find the file free. It ends by itself after 10 minutes at the latest (a
 * Wine process killed leaves the clipboard of the next one unreliable). */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>

static DWORD WINAPI WaitForLine(LPVOID unused) {
    char line[16];
    (void)unused;
    fgets(line, sizeof line, stdin);
    return 0;
}

int main(void) {
    int argc = 0;
    WCHAR **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 2) return 2;
    HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 1;
    printf("holding\n");
    fflush(stdout);
    HANDLE reader = CreateThread(NULL, 0, WaitForLine, NULL, 0, NULL);
    if (reader) WaitForSingleObject(reader, 10 * 60 * 1000);
    CloseHandle(file);
    return 0;
}
