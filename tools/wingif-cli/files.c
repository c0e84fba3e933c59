/* Inputs by name ("-" for standard input, copied to a temporary file
 * first), whole files read into memory, and paths joined. */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "cli.h"

/* Turns command-line names into paths that can be opened, joins paths and loads whole disk files
   into global memory. An ordinary name is borrowed as it is after a readability check, while "-"
   has standard input copied to a new temporary file that the InputFile then owns. CloseInput
   deletes that file, so it must come after the last use of input->path. ReadWholeFile stands apart
   from this pair: it takes a path and a size limit and hands over a block the caller must free. */
WCHAR *JoinPath(const WCHAR *folder, const WCHAR *name) {
    size_t a = wcslen(folder), b = wcslen(name);
    WCHAR *path = (WCHAR *)malloc((a + b + 2) * sizeof(WCHAR));
    if (!path) return NULL;
    wmemcpy(path, folder, a);
    size_t at = a;
    /* The separator the folder already uses (a Unix-style path under Wine). */
    WCHAR separator = wcschr(folder, L'/') && !wcschr(folder, L'\\') ? L'/' : L'\\';
    /* An empty folder, or one ending in a separator or a colon, gets nothing added: "C:" and
       "a.gif" give "C:a.gif", the drive's current folder. */
    if (a > 0 && folder[a - 1] != L'\\' && folder[a - 1] != L'/' && folder[a - 1] != L':') path[at++] = separator;
    wmemcpy(path + at, name, b + 1);
    return path;
}

/* The process id keeps runs at the same time apart, and serial keeps names apart within one run. */
static WCHAR *TemporaryIn(const WCHAR *folder) {
    static unsigned serial;
    WCHAR name[64];
    _snwprintf(name, 64, L"~wgf%lx-%u.tmp", (unsigned long)GetCurrentProcessId(), serial++);
    name[63] = 0;
    return JoinPath(folder, name);
}

static WCHAR *SystemTemporary(void) {
    WCHAR folder[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    /* When the buffer is too small the call returns the size needed, so a length above MAX_PATH
       means folder holds no path. */
    if (length == 0 || length > MAX_PATH) return NULL;
    return TemporaryIn(folder);
}

static int IsDash(const WCHAR *name) { return name[0] == L'-' && name[1] == 0; }

int OpenInput(const WCHAR *name, InputFile *input) {
    input->name = name;
    input->path = (WCHAR *)name;
    input->temporary = 0;
    if (!IsDash(name)) return CheckReadable(name);
    input->name = L"(standard input)";
    WCHAR *path = SystemTemporary();
    if (!path) {
        CliError("no folder for temporary files");
        return EXIT_FAILURE_OTHER;
    }
    /* CREATE_NEW fails on a name already taken, so no existing file is overwritten. */
    HANDLE out = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, NULL);
    if (out == INVALID_HANDLE_VALUE) {
        int rc = FileError(path, FileCause(path, GetLastError()));
        free(path);
        return rc;
    }
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    static char buffer[1 << 16];
    DWORD got = 0, error = 0;
    for (;;) {
        if (!ReadFile(in, buffer, sizeof buffer, &got, NULL)) {
            DWORD e = GetLastError();
            /* A pipe whose writer has closed its end reports a broken pipe, which here is the
               normal end of input. */
            if (e != ERROR_BROKEN_PIPE && e != ERROR_HANDLE_EOF) error = e;
            break;
        }
        if (got == 0) break;
        DWORD written = 0;
        if (!WriteFile(out, buffer, got, &written, NULL) || written != got) {
            error = GetLastError();
            break;
        }
    }
    CloseHandle(out);
    /* The path is handed over before the error check, so that CloseInput deletes a half-written
       copy too. */
    input->path = path;
    input->temporary = 1;
    if (error) {
        CliError("standard input: %s", FileCause(path, error));
        CloseInput(input);
        return EXIT_FILE;
    }
    return EXIT_OK;
}

void CloseInput(InputFile *input) {
    if (input->temporary) {
        DeleteFileW(input->path);
        free(input->path);
    }
    input->path = NULL;
    input->temporary = 0;
}

/* Returns 0 or a Windows error code; *block stays NULL and *size 0 unless the whole file was read. */
DWORD ReadWholeFile(const WCHAR *path, DWORD limit, HGLOBAL *block, DWORD *size) {
    *block = NULL;
    *size = 0;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    /* Only disk files, as the libraries read: a read from a serial port or
     * an empty pipe would wait for ever. */
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return ERROR_INVALID_HANDLE;
    }
    LARGE_INTEGER length;
    DWORD error = 0;
    if (!GetFileSizeEx(file, &length)) {
        error = GetLastError();
    } else if (length.QuadPart > (LONGLONG)limit) {
        error = ERROR_FILE_TOO_LARGE;
    } else {
        DWORD bytes = (DWORD)length.QuadPart, got = 0;
        /* An empty file still gets one byte, because a movable block of zero bytes cannot be
           locked; *size stays 0. */
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes ? bytes : 1);
        void *p = memory ? GlobalLock(memory) : NULL;
        if (!p) {
            error = ERROR_NOT_ENOUGH_MEMORY;
        } else if (!ReadFile(file, p, bytes, &got, NULL)) {
            error = GetLastError();
        } else if (got != bytes) {
            error = ERROR_HANDLE_EOF; /* the file got shorter since its size was read */
        }
        if (p) GlobalUnlock(memory);
        if (error) {
            if (memory) GlobalFree(memory);
        } else {
            *block = memory;
            *size = bytes;
        }
    }
    CloseHandle(file);
    return error;
}
