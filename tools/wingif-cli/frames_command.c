/* frames: every frame of a file as a browser shows it, one BMP (or PNG)
 * each, into a folder (made when its parent exists), and the frames'
 * delays beside them, as from-images takes them back. A failure removes
 * every file written and the folder made, so the command can simply be run
 * again. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli.h"

/* The delays, one line a frame in centiseconds: from-images --delays. */
#define DELAYS_NAME L"delays.txt"

/* OUTDIR\frame-NNNN.bmp (or .png), malloc'd; frame == count names the
 * delays list. */
static WCHAR *FrameName(const WCHAR *folder, unsigned frame, unsigned count, int png) {
    WCHAR name[32];
    if (frame == count) return JoinPath(folder, DELAYS_NAME);
    _snwprintf(name, 32, png ? L"frame-%04u.png" : L"frame-%04u.bmp", frame);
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

/* Nothing is written when any frame's file (or the delays list) exists
 * and --force is absent. */
static int CheckFramesAbsent(const WCHAR *folder, unsigned count, int png) {
    for (unsigned i = 0; i <= count; ++i) {
        WCHAR *name = FrameName(folder, i, count, png);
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
    const int png = options->png;
    for (unsigned i = 0; !rc && i < info->frameCount; ++i) {
        WCHAR *name = FrameName(folder, i, info->frameCount, png);
        OutputFile output;
        rc = name ? BeginOutput(name, options->force, png ? FORMAT_PNG : FORMAT_BMP, &output) : EXIT_FAILURE_OTHER;
        if (!rc) {
            rc = png ? WriteCompositePng(renderer, info, i, input->name, &output)
                     : WriteCompositeFrame(renderer, info, i, input->name, &output);
            rc = rc ? (AbandonOutput(&output), rc) : CommitOutput(&output);
        }
        if (!rc) *written = i + 1;
        free(name);
    }
    return rc;
}

/* The delays list: what from-images --delays reads back. */
static int WriteDelays(const Options *options, const WgxDocument *document, const WgxDocumentInfo *info,
                       const WCHAR *folder) {
    char *text = (char *)malloc((size_t)info->frameCount * 8 + 1);
    WCHAR *name = FrameName(folder, info->frameCount, info->frameCount, 0);
    int rc = text && name ? EXIT_OK : EXIT_FAILURE_OTHER;
    DWORD length = 0;
    for (unsigned i = 0; !rc && i < info->frameCount; ++i) {
        WgxFrameInfo frame;
        memset(&frame, 0, sizeof frame);
        frame.structSize = sizeof frame;
        WgxGetFrameInfo(document, i, &frame);
        length += (DWORD)sprintf(text + length, "%u\n", frame.delayCs);
    }
    OutputFile output;
    if (!rc) rc = BeginOutput(name, options->force, FORMAT_TEXT, &output);
    if (!rc) {
        const void *parts[1] = {text};
        rc = WriteOutput(&output, parts, &length, 1);
        rc = rc ? (AbandonOutput(&output), rc) : CommitOutput(&output);
    }
    if (rc == EXIT_FAILURE_OTHER && (!text || !name)) CliError("not enough memory");
    free(text);
    free(name);
    return rc;
}

static void RemoveFrames(const WCHAR *folder, unsigned count, unsigned written, int png, int made) {
    for (unsigned i = 0; i < written; ++i) {
        WCHAR *name = FrameName(folder, i, count, png);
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
    if (!rc && !options->force) rc = CheckFramesAbsent(folder, info.frameCount, options->png);
    if (!rc) rc = WriteFrames(options, &input, renderer, &info, folder, &written);
    if (!rc) rc = WriteDelays(options, document, &info, folder);
    if (rc) RemoveFrames(folder, info.frameCount, written, options->png, made);
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(document);
    CloseInput(&input);
    return rc;
}

const Command kFramesCommand = {
    "frames", CommandFrames, 2, 2, "fp", "frames [--png] [--force] FILE OUTDIR",
    "Writes every frame of FILE as a web browser shows it (composited, 32-bit\n"
    "BMP with alpha, or PNG) into OUTDIR, made if it does not exist (its parent\n"
    "must): frame-0000.bmp, frame-0001.bmp, ..., and delays.txt, each frame's\n"
    "delay in hundredths of a second a line (from-images --delays takes it).\n"
    "A failure removes the files written.\n"
    "\n"
    "  --png        PNG files with alpha (Windows' encoder) instead of BMP\n"
    "\n"
    "  -f, --force  replace frame files that exist\n"};
