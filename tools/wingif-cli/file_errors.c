/* File errors reported: what a failure of wingif.dll means for the file it
 * was given, and the checks that find the system's reason first. */
#include <stdio.h>

#include "cli.h"
#include "file_cause.h"
#include "wingif.h"

int FileError(const WCHAR *path, const char *cause) {
    CliError("%s: %s", Utf8(path), cause);
    return EXIT_FILE;
}

int CheckReadable(const WCHAR *path) {
    if (IsDevice(path)) return FileError(path, FileCause(path, ERROR_INVALID_HANDLE));
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileError(path, FileCause(path, GetLastError()));
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileError(path, "is a directory");
    /* A program holding the file without sharing shows here, with the
     * system's reason. */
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
    case GIF_ERR_EOF: {
        /* wingif.dll leaves the system's reason of a failed file call;
         * none (or ERROR_HANDLE_EOF) is a file that ends early. */
        DWORD error = GetLastError();
        return FileError(path, FileCause(path, error ? error : ERROR_HANDLE_EOF));
    }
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

int SaveFailure(const OutputFile *output, const WCHAR *path, int code) {
    /* wingif.dll says only that the file could not be created or written
     * (code 5), or, when a write fails inside the image data, that the
     * encode could not finish (9); the system's error is still the
     * thread's when the library's last call set it. */
    if (code != GIF_ERR_EOF && code != GIF_ERR_CODEC) return LibraryFailure(output->name, code);
    DWORD error = GetLastError();
    return FileError(output->name, error ? FileCause(path, error) : "could not be written");
}
