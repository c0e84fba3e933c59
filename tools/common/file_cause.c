/* The system's error codes of file operations in words. */
#include <stdio.h>

#include "file_cause.h"

/* Opens path, asks GetFileType what the handle is and answers 1 for whatever is not a disk file. A
   path that cannot be opened, a missing one included, answers 0, so 0 does not prove that a disk
   file is there. */
int IsDevice(const WCHAR *path) {
    /* Access 0 asks for no data rights, and backup semantics let a folder be opened too. */
    HANDLE probe = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (probe == INVALID_HANDLE_VALUE) return 0;
    int device = GetFileType(probe) != FILE_TYPE_DISK;
    CloseHandle(probe);
    return device;
}

const char *FileCause(const WCHAR *path, DWORD systemError) {
    /* Looked up after the failure, so it tells what is at path now; only the access-denied case
       uses it. */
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
    /* One code covers several causes, so the attributes tell them apart. The directory test comes
       first because a folder can carry the read-only attribute as well. */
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
    case ERROR_INVALID_HANDLE: /* what the libraries answer for a device */
    case ERROR_BAD_DEV_TYPE:
        return "not a disk file (a device or a pipe)";
    case ERROR_HANDLE_EOF:
        return "the file ends early (cut short)";
    }
    static char text[256];
    WCHAR wide[200];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, systemError, 0,
                                  wide, 200, NULL);
    /* System messages end in a full stop and a line break, which would split the line from the
       suffix added below. */
    while (length > 0 && (wide[length - 1] == L'\r' || wide[length - 1] == L'\n' || wide[length - 1] == L' ' ||
                          wide[length - 1] == L'.'))
        wide[--length] = 0;
    /* The length -1 makes n count the terminator, so the suffix starts at n - 1. The 32 bytes held
       back are enough for it: the longest, with a ten-digit code, takes 27 with its terminator. An
       n of 0 (no message, or one too long) leaves the bare number. */
    int n = length > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, (int)sizeof text - 32, NULL, NULL) : 0;
    if (n > 1)
        snprintf(text + n - 1, sizeof text - (size_t)(n - 1), " (system error %lu)", (unsigned long)systemError);
    else
        snprintf(text, sizeof text, "system error %lu", (unsigned long)systemError);
    return text;
}
