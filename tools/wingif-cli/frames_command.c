/* frames: every frame of a file as a browser shows it, one BMP each. */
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

static int CommandFrames(const Options *options) {
    const WCHAR *folder = options->operands[1];
    DWORD attributes = GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return FileError(folder, error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                                     ? "folder does not exist"
                                     : FileCause(folder, error));
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FileError(folder, "is not a folder");
    InputFile input;
    int rc = OpenInput(options->operands[0], &input);
    if (rc) return rc;
    WgxDocument *document = NULL;
    WgxRenderer *renderer = NULL;
    WgxDocumentInfo info;
    rc = OpenRendering(&input, &document, &info, &renderer);
    /* Nothing is written when any frame's file exists and --force is absent. */
    for (unsigned i = 0; !rc && !options->force && i < info.frameCount; ++i) {
        WCHAR *name = FrameName(folder, i);
        if (name && GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES)
            rc = FileError(name, "exists already (use --force to replace it)");
        free(name);
    }
    for (unsigned i = 0; !rc && i < info.frameCount; ++i) {
        WCHAR *name = FrameName(folder, i);
        OutputFile output;
        rc = name ? BeginOutput(name, options->force, &output) : EXIT_FAILURE_OTHER;
        if (!rc) {
            rc = WriteCompositeFrame(renderer, &info, i, input.name, &output);
            rc = rc ? (AbandonOutput(&output), rc) : CommitOutput(&output);
        }
        free(name);
    }
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(document);
    CloseInput(&input);
    return rc;
}

const Command kFramesCommand = {
    "frames", CommandFrames, 2, 2, "f", "frames [--force] FILE OUTDIR",
    "Writes every frame of FILE as a web browser shows it (composited, 32-bit\n"
    "BMP with alpha) into OUTDIR, which must exist: frame-0000.bmp,\n"
    "frame-0001.bmp, ...\n"
    "\n"
    "  -f, --force  replace frame files that exist\n"};
