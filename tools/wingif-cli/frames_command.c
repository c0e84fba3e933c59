/* frames: every frame of a file as a browser shows it, one BMP each, into
 * a folder (made when its parent exists). A failure removes every frame
 * written and the folder made, so the command can simply be run again. */
#include <stdio.h>
#include <stdlib.h>

#include "cli.h"

/* OUTDIR\frame-NNNN.bmp, malloc'd. */
static WCHAR *FrameName(const WCHAR *folder, unsigned frame) {
    WCHAR name[32];
    _snwprintf(name, 32, L"frame-%04u.bmp", frame);
    name[31] = 0;
    return JoinPath(folder, name);
}

/* The folder exists as one, or is made; *made says which. */
static int PrepareFolder(const WCHAR *folder, int *made) {
    *made = 0;
    DWORD attributes = GetFileAttributesW(folder);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return attributes & FILE_ATTRIBUTE_DIRECTORY ? EXIT_OK : FileError(folder, "is not a folder");
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) {
        if (CreateDirectoryW(folder, NULL)) {
            *made = 1;
            return EXIT_OK;
        }
        error = GetLastError();
    }
    return FileError(folder, error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                                 ? "folder does not exist"
                                 : FileCause(folder, error));
}

/* Nothing is written when any frame's file exists and --force is absent. */
static int CheckFramesAbsent(const WCHAR *folder, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        WCHAR *name = FrameName(folder, i);
        int exists = name && GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES;
        int rc = exists ? FileError(name, "exists already (use --force to replace it)") : name ? EXIT_OK : EXIT_FAILURE_OTHER;
        free(name);
        if (rc) return rc;
    }
    return EXIT_OK;
}

/* Writes frames 0..count-1; *written says how many got their names. */
static int WriteFrames(const Options *options, const InputFile *input, WgxRenderer *renderer,
                       const WgxDocumentInfo *info, const WCHAR *folder, unsigned *written) {
    int rc = EXIT_OK;
    for (unsigned i = 0; !rc && i < info->frameCount; ++i) {
        WCHAR *name = FrameName(folder, i);
        OutputFile output;
        rc = name ? BeginOutput(name, options->force, FORMAT_BMP, &output) : EXIT_FAILURE_OTHER;
        if (!rc) {
            rc = WriteCompositeFrame(renderer, info, i, input->name, &output);
            rc = rc ? (AbandonOutput(&output), rc) : CommitOutput(&output);
        }
        if (!rc) *written = i + 1;
        free(name);
    }
    return rc;
}

static void RemoveFrames(const WCHAR *folder, unsigned count, int made) {
    for (unsigned i = 0; i < count; ++i) {
        WCHAR *name = FrameName(folder, i);
        if (name) DeleteFileW(name);
        free(name);
    }
    if (made) RemoveDirectoryW(folder);
}

static int CommandFrames(const Options *options) {
    const WCHAR *folder = options->operands[1];
    InputFile input;
    int rc = OpenInput(options->operands[0], &input);
    if (rc) return rc;
    WgxDocument *document = NULL;
    WgxRenderer *renderer = NULL;
    WgxDocumentInfo info;
    int made = 0;
    unsigned written = 0;
    rc = OpenRendering(&input, &document, &info, &renderer);
    if (!rc) rc = PrepareFolder(folder, &made);
    if (!rc && !options->force) rc = CheckFramesAbsent(folder, info.frameCount);
    if (!rc) rc = WriteFrames(options, &input, renderer, &info, folder, &written);
    if (rc) RemoveFrames(folder, written, made);
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(document);
    CloseInput(&input);
    return rc;
}

const Command kFramesCommand = {
    "frames", CommandFrames, 2, 2, "f", "frames [--force] FILE OUTDIR",
    "Writes every frame of FILE as a web browser shows it (composited, 32-bit\n"
    "BMP with alpha) into OUTDIR, made if it does not exist (its parent must):\n"
    "frame-0000.bmp, frame-0001.bmp, ... A failure removes the frames written.\n"
    "\n"
    "  -f, --force  replace frame files that exist\n"};
