/* Outputs by name: checked first, written under a temporary name beside
 * them (in the system's temporary folder for standard output) and given
 * their name when complete.
 *
 * The temporary is marked for deletion from its creation until it is
 * renamed (FileDispositionInfo, cleared just before the rename by handle):
 * a command that fails, or a process that is killed, leaves nothing behind,
 * since the system deletes a marked file when its last handle closes. The
 * mark can be cleared, unlike FILE_FLAG_DELETE_ON_CLOSE's. */
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "cli.h"

/* Names tried before giving up (each one taken by another file). */
#define TEMPORARY_ATTEMPTS 100

static int IsDash(const WCHAR *name) { return name[0] == L'-' && name[1] == 0; }

/* ~wgfPID-N.tmp: unique in the process, and short, so that the
 * temporary's path is not much longer than its folder's. */
static void TemporaryName(WCHAR name[32]) {
    static unsigned serial;
    _snwprintf(name, 32, L"~wgf%lx-%u.tmp", (unsigned long)GetCurrentProcessId(), serial++);
    name[31] = 0;
}

/* The folder part of path ("" for a bare name), malloc'd. */
static WCHAR *FolderOf(const WCHAR *path) {
    size_t end = wcslen(path);
    while (end > 0 && path[end - 1] != L'\\' && path[end - 1] != L'/' && path[end - 1] != L':') --end;
    WCHAR *folder = (WCHAR *)malloc((end + 1) * sizeof(WCHAR));
    if (!folder) return NULL;
    wmemcpy(folder, path, end);
    folder[end] = 0;
    return folder;
}

static WCHAR *SystemTemporaryFolder(void) {
    WCHAR folder[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return NULL;
    return JoinPath(folder, L"");
}

static BOOL MarkForDeletion(HANDLE file, BOOL deleteIt) {
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = deleteIt;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

static BOOL RenameByHandle(HANDLE file, const WCHAR *target, BOOL replace) {
    size_t length = wcslen(target);
    DWORD bytes = (DWORD)(sizeof(FILE_RENAME_INFO) + length * sizeof(WCHAR));
    FILE_RENAME_INFO *rename = (FILE_RENAME_INFO *)calloc(1, bytes);
    if (!rename) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    rename->ReplaceIfExists = replace;
    rename->FileNameLength = (DWORD)(length * sizeof(WCHAR));
    wmemcpy(rename->FileName, target, length + 1);
    BOOL ok = SetFileInformationByHandle(file, FileRenameInfo, rename, bytes);
    free(rename);
    return ok;
}

static WCHAR *FullPath(const WCHAR *name) {
    DWORD length = GetFullPathNameW(name, 0, NULL, NULL);
    WCHAR *path = length ? (WCHAR *)malloc(length * sizeof(WCHAR)) : NULL;
    if (path && GetFullPathNameW(name, length, path, NULL) >= length) {
        free(path);
        path = NULL;
    }
    return path;
}

static WCHAR *CurrentDirectory(void) {
    DWORD length = GetCurrentDirectoryW(0, NULL);
    WCHAR *path = length ? (WCHAR *)malloc(length * sizeof(WCHAR)) : NULL;
    if (path && GetCurrentDirectoryW(length, path) >= length) {
        free(path);
        path = NULL;
    }
    return path;
}

static int NoMemory(void) {
    CliError("not enough memory");
    return EXIT_FAILURE_OTHER;
}

int BeginOutput(const WCHAR *name, int force, OutputFormat format, OutputFile *output) {
    memset(output, 0, sizeof *output);
    output->name = name;
    output->force = force;
    output->file = INVALID_HANDLE_VALUE;
    output->toStdout = IsDash(name);
    if (output->toStdout) {
        output->name = L"(standard output)";
        output->folder = SystemTemporaryFolder();
        if (!output->folder) {
            CliError("no folder for temporary files");
            return EXIT_FAILURE_OTHER;
        }
        return EXIT_OK;
    }
    int rc = CheckOutputFormat(name, format);
    if (rc) return rc;
    if (IsDevice(name)) return FileError(name, FileCause(name, ERROR_INVALID_HANDLE));
    DWORD attributes = GetFileAttributesW(name);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileError(name, "is a directory");
        if (!force) return FileError(name, "exists already (use --force to replace it)");
        if (attributes & FILE_ATTRIBUTE_READONLY) return FileError(name, "is read-only");
    } else {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return FileError(name, FileCause(name, error));
    }
    output->folder = FolderOf(name);
    return output->folder ? EXIT_OK : NoMemory();
}

/* Creates the temporary, marked for deletion, under the first free name. */
static int CreateTemporary(OutputFile *output) {
    for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS; ++attempt) {
        WCHAR name[32];
        TemporaryName(name);
        WCHAR *path = JoinPath(output->folder, name);
        if (!path) return NoMemory();
        HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, NULL, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
        DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (!error && !MarkForDeletion(file, TRUE)) {
            error = GetLastError();
            CloseHandle(file);
            DeleteFileW(path);
        }
        if (!error) {
            output->path = path;
            output->file = file;
            return EXIT_OK;
        }
        free(path);
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return FileError(output->name, FileCause(output->name, error));
    }
    return FileError(output->name, "no free temporary name beside it");
}

int WriteOutput(OutputFile *output, const void *const *parts, const DWORD *sizes, int count) {
    int rc = output->file == INVALID_HANDLE_VALUE ? CreateTemporary(output) : EXIT_OK;
    for (int i = 0; !rc && i < count; ++i) {
        DWORD written = 0;
        if (!WriteFile(output->file, parts[i], sizes[i], &written, NULL))
            rc = FileError(output->name, FileCause(output->path, GetLastError()));
        else if (written != sizes[i])
            rc = FileError(output->name, FileCause(output->path, ERROR_DISK_FULL));
    }
    return rc;
}

int SaveOutput(OutputFile *output, int pathForm, SaveFunction save, void *context) {
    WCHAR name[32];
    WCHAR *path = NULL;
    for (int attempt = 0; !path && attempt < TEMPORARY_ATTEMPTS; ++attempt) {
        TemporaryName(name);
        path = JoinPath(output->folder, name);
        if (!path) return NoMemory();
        if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) {
            free(path);
            path = NULL;
        }
    }
    if (!path) return FileError(output->name, "no free temporary name beside it");
    /* wingif.dll takes paths of up to 149 characters: it gets the
     * temporary's bare name, in its folder made current for the call, so
     * every output name works, whatever the temporary's length. */
    WCHAR *previous = pathForm == SAVE_BARE_NAME && output->folder[0] ? CurrentDirectory() : NULL;
    int inFolder = previous && SetCurrentDirectoryW(output->folder);
    int rc = save(inFolder ? name : path, output, context);
    if (inFolder) SetCurrentDirectoryW(previous);
    free(previous);
    HANDLE file = rc ? INVALID_HANDLE_VALUE
                     : CreateFileW(path, GENERIC_READ | DELETE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (!rc && (file == INVALID_HANDLE_VALUE || !MarkForDeletion(file, TRUE)))
        rc = FileError(output->name, FileCause(path, GetLastError()));
    if (rc) {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        DeleteFileW(path); /* what a failed save may have left */
        free(path);
        return rc;
    }
    output->path = path;
    output->file = file;
    return EXIT_OK;
}

static int CopyToStdout(OutputFile *output) {
    LARGE_INTEGER start;
    start.QuadPart = 0;
    if (!SetFilePointerEx(output->file, start, NULL, FILE_BEGIN))
        return FileError(output->path, FileCause(output->path, GetLastError()));
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    static char buffer[1 << 16];
    DWORD got = 0;
    while (ReadFile(output->file, buffer, sizeof buffer, &got, NULL) && got > 0) {
        DWORD written = 0;
        if (!WriteFile(out, buffer, got, &written, NULL) || written != got)
            return FileError(output->name, FileCause(output->name, GetLastError()));
    }
    return EXIT_OK;
}

/* The mark is cleared just before the rename and set again when the
 * rename fails. */
static int RenameTemporary(OutputFile *output) {
    WCHAR *target = FullPath(output->name);
    if (!target) return NoMemory();
    DWORD error = 0;
    if (!MarkForDeletion(output->file, FALSE)) {
        error = GetLastError();
    } else if (!RenameByHandle(output->file, target, output->force)) {
        error = GetLastError();
        MarkForDeletion(output->file, TRUE);
    } else {
        output->renamed = 1;
    }
    free(target);
    return error ? FileError(output->name, FileCause(output->name, error)) : EXIT_OK;
}

int CommitOutput(OutputFile *output) {
    int rc = output->file == INVALID_HANDLE_VALUE ? CreateTemporary(output) : EXIT_OK; /* an empty output */
    if (!rc) rc = output->toStdout ? CopyToStdout(output) : RenameTemporary(output);
    AbandonOutput(output);
    return rc;
}

void AbandonOutput(OutputFile *output) {
    if (output->file != INVALID_HANDLE_VALUE) CloseHandle(output->file);
    if (output->path && !output->renamed) DeleteFileW(output->path); /* when the mark could not be set again */
    free(output->path);
    free(output->folder);
    output->file = INVALID_HANDLE_VALUE;
    output->path = NULL;
    output->folder = NULL;
}
