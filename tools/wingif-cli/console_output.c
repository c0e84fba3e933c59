/* Text output: UTF-16 to a console (whatever its code page), UTF-8 to a
 * pipe or file. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli.h"

/* Sends formatted text to standard output or standard error and converts wide strings for it.
   CliPrint and CliError format through WriteFormatted, which hands the bytes to CliWrite, where
   the kind of handle decides between UTF-16 and raw bytes. Output is best effort: a failed write
   or allocation drops text without telling the caller. */
void CliWrite(int stream, const char *utf8, size_t length) {
    HANDLE handle = GetStdHandle(stream == OUT_STDERR ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (handle == NULL || handle == INVALID_HANDLE_VALUE || length == 0) return;
    DWORD mode;
    /* GetConsoleMode succeeds only on a console handle, which is how a pipe or file is told apart. */
    if (GetConsoleMode(handle, &mode)) {
        int wide = MultiByteToWideChar(CP_UTF8, 0, utf8, (int)length, NULL, 0);
        WCHAR *text = wide > 0 ? (WCHAR *)malloc((size_t)wide * sizeof(WCHAR)) : NULL;
        if (text) {
            MultiByteToWideChar(CP_UTF8, 0, utf8, (int)length, text, wide);
            DWORD written;
            WriteConsoleW(handle, text, (DWORD)wide, &written, NULL);
            free(text);
        }
        return;
    }
    /* WriteFile may take fewer bytes than asked, so the loop goes on from where it stopped. */
    while (length > 0) {
        DWORD chunk = length > 0x10000000u ? 0x10000000u : (DWORD)length, written = 0;
        if (!WriteFile(handle, utf8, chunk, &written, NULL) || written == 0) return;
        utf8 += written;
        length -= written;
    }
}

static void WriteFormatted(int stream, const char *prefix, const char *format, va_list arguments) {
    char small[1024];
    /* The first vsnprintf uses up its list, and a long text is formatted a second time from the
       untouched one. */
    va_list copy;
    va_copy(copy, arguments);
    int length = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) return;
    if (prefix) CliWrite(stream, prefix, strlen(prefix));
    /* length leaves out the terminator: 1023 bytes still fit in small, 1024 go to the heap. */
    if ((size_t)length < sizeof small) {
        CliWrite(stream, small, (size_t)length);
        return;
    }
    char *large = (char *)malloc((size_t)length + 1);
    if (!large) return;
    vsnprintf(large, (size_t)length + 1, format, arguments);
    CliWrite(stream, large, (size_t)length);
    free(large);
}

void CliPrint(int stream, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteFormatted(stream, NULL, format, arguments);
    va_end(arguments);
}

void CliError(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteFormatted(OUT_STDERR, "wingif-cli: ", format, arguments);
    va_end(arguments);
    CliWrite(OUT_STDERR, "\n", 1);
}

const char *Utf8(const WCHAR *text) {
    static char *ring[8];
    static int next;
    int slot = next++ % 8;
    free(ring[slot]);
    ring[slot] = NULL;
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    /* The "?" is returned without being stored in the ring, so free never gets a literal. */
    if (length <= 0) return "?";
    ring[slot] = (char *)malloc((size_t)length);
    if (!ring[slot]) return "?";
    WideCharToMultiByte(CP_UTF8, 0, text, -1, ring[slot], length, NULL, NULL);
    return ring[slot];
}
