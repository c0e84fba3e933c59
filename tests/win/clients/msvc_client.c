/* A client of wingif.dll built by clang in MSVC mode and linked by lld-link
 * with wingif.lib. There is no MSVC run-time here: the program has its own
 * entry point and talks to kernel32 only. */
#include <windows.h>

#include "client_checks.h"

/* What the compiler may call for copies and fills. */
void *memset(void *to, int value, size_t n) {
    unsigned char *p = (unsigned char *)to;
    while (n--) *p++ = (unsigned char)value;
    return to;
}

void *memcpy(void *to, const void *from, size_t n) {
    unsigned char *p = (unsigned char *)to;
    const unsigned char *q = (const unsigned char *)from;
    while (n--) *p++ = *q++;
    return to;
}

static void Print(const char *text) {
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)lstrlenA(text), &written, NULL);
}

void __stdcall ClientMain(void) {
    char folder[MAX_PATH];
    char tag[16];
    DWORD pid = GetCurrentProcessId();
    int n = 0;
    if (!GetTempPathA(MAX_PATH, folder)) ExitProcess(2);
    tag[n++] = 'm';
    tag[n++] = '-';
    do {
        tag[n++] = (char)('0' + pid % 10);
        pid /= 10;
    } while (pid && n < 15);
    tag[n] = 0;
    ExitProcess(RunClientChecks(folder, tag, Print) ? 1 : 0);
}
