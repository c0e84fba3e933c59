/* file_holder FILE: opens FILE without sharing, prints "holding" and keeps
 * it open until a line (or the end) comes on its standard input, as another
 * program holding a file does. The test releases it when it has seen what
 * it needs, so a busy machine that starts the other program late cannot
 * find the file free. It ends by itself after 10 minutes at the latest (a
 * Wine process killed leaves the clipboard of the next one unreliable).
 * file_holder --pipe NAME: serves the named pipe NAME the same way, an
 * instance for every client, and never writes to one: a program that
 * reads from it waits for ever. */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <wchar.h>

static const WCHAR *g_pipeName;

static DWORD WINAPI WaitForLine(LPVOID unused) {
    char line[16];
    (void)unused;
    fgets(line, sizeof line, stdin);
    return 0;
}

static HANDLE PipeInstance(const WCHAR *name) {
    return CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0,
                            NULL);
}

/* Each client connected keeps its instance, unserved; the next one gets a
 * new instance. */
static DWORD WINAPI ServePipe(LPVOID first) {
    HANDLE instance = first;
    for (;;) {
        ConnectNamedPipe(instance, NULL);
        instance = PipeInstance(g_pipeName);
        if (instance == INVALID_HANDLE_VALUE) return 1;
    }
}

int main(void) {
    int argc = 0;
    WCHAR **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || (argc != 2 && !(argc == 3 && wcscmp(argv[1], L"--pipe") == 0))) return 2;
    HANDLE file;
    if (argc == 3) {
        g_pipeName = argv[2];
        file = PipeInstance(g_pipeName);
        if (file == INVALID_HANDLE_VALUE || !CreateThread(NULL, 0, ServePipe, file, 0, NULL)) return 1;
    } else {
        file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    }
    if (file == INVALID_HANDLE_VALUE) return 1;
    printf("holding\n");
    fflush(stdout);
    HANDLE reader = CreateThread(NULL, 0, WaitForLine, NULL, 0, NULL);
    if (reader) WaitForSingleObject(reader, 10 * 60 * 1000);
    CloseHandle(file);
    return 0;
}
