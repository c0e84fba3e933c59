/* File errors in words: the system's reason an open or a write failed,
 * and what a failure of wingif.dll means for the file it was given. */
#include <stdio.h>

#include "cli.h"
#include "wingif.h"

const char *FileCause(const WCHAR *path, DWORD systemError) {
    DWORD attributes = GetFileAttributesW(path);
    switch (systemError) {
    case ERROR_FILE_NOT_FOUND:
        return "no such file";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
        return "folder does not exist";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return "exists already (use --force to replace it)";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "in use by another program";
    case ERROR_ACCESS_DENIED:
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return "is a directory";
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return "is read-only";
        return "access denied";
    case ERROR_WRITE_PROTECT:
        return "the disk is write-protected";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "the disk is full";
    case ERROR_INVALID_NAME:
        return "not a valid file name";
    case ERROR_FILENAME_EXCED_RANGE:
        return "the name is too long";
    case ERROR_DIRECTORY:
        return "folder does not exist";
    }
    static char text[256];
    WCHAR wide[200];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, systemError, 0,
                                  wide, 200, NULL);
    while (length > 0 && (wide[length - 1] == L'\r' || wide[length - 1] == L'\n' || wide[length - 1] == L' ' ||
                          wide[length - 1] == L'.'))
        wide[--length] = 0;
    if (length > 0)
        snprintf(text, sizeof text, "%s (system error %lu)", Utf8(wide), (unsigned long)systemError);
    else
        snprintf(text, sizeof text, "system error %lu", (unsigned long)systemError);
    return text;
}

int FileError(const WCHAR *path, const char *cause) {
    CliError("%s: %s", Utf8(path), cause);
    return EXIT_FILE;
}

int CheckReadable(const WCHAR *path) {
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileError(path, FileCause(path, GetLastError()));
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileError(path, "is a directory");
    /* The library opens files without sharing; another program's open
     * for writing shows here. */
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return FileError(path, FileCause(path, GetLastError()));
    CloseHandle(file);
    return EXIT_OK;
}

int LibraryFailure(const WCHAR *path, int code) {
    switch (code) {
    case GIF_ERR_NO_MEMORY:
        CliError("%s: not enough memory", Utf8(path));
        return EXIT_FAILURE_OTHER;
    case GIF_ERR_EOF:
        return FileError(path, "the file ends early (cut short)");
    case GIF_ERR_FORMAT:
        return FileError(path, "not a GIF file");
    case GIF_ERR_CODEC:
        return FileError(path, "damaged image data");
    case GIF_ERR_PATH:
        return FileError(path, "the path is longer than the 149 characters wingif.dll takes");
    case GIF_ERR_COLOR:
        return FileError(path, "colour format not supported");
    }
    char message[GIF_ERROR_MESSAGE_SIZE];
    GifErrorString(message, code);
    CliError("%s: %s (wingif.dll error %d)", Utf8(path), message, code);
    return EXIT_FAILURE_OTHER;
}
