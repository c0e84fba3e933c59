/* to-bmp and from-bmp through wingif.dll. */
#include <stdio.h>

#include "cli.h"
#include "wingif.h"

/* The image number operand, checked against the file's images. */
int ImageIndex(const WCHAR *text, const InputFile *input, int *index) {
    long value;
    if (!ParseNumber(text, 0x7FFFFFFF, &value)) {
        CliError("INDEX '%s' is not an image number (0, 1, ...)", Utf8(text));
        return EXIT_USAGE;
    }
    int count = GetNumberOfImagesInGifFileW(input->path);
    if (count <= 0) return LibraryFailure(input->name, GifError());
    if (value >= count) {
        if (count == 1)
            CliError("%s: has no image %ld (it has one image, 0)", Utf8(input->name), value);
        else
            CliError("%s: has no image %ld (it has %d images, 0 to %d)", Utf8(input->name), value, count, count - 1);
        return EXIT_USAGE;
    }
    *index = (int)value;
    return EXIT_OK;
}

static int ImageToBmp(const InputFile *input, int index, OutputFile *output) {
    int error = 0;
    HGLOBAL dib = LoadGIFIntoDIBW(input->path, index, &error);
    if (!dib) return LibraryFailure(input->name, error);
    int rc = WriteBmp(output, dib);
    GlobalFree(dib);
    return rc;
}

int CommandToBmp(const Options *options) {
    InputFile input;
    int rc = OpenInput(options->operands[0], &input);
    if (rc) return rc;
    int index = 0;
    if (options->operandCount == 3) rc = ImageIndex(options->operands[1], &input, &index);
    OutputFile output;
    if (!rc) rc = BeginOutput(options->operands[options->operandCount - 1], options->force, &output);
    if (!rc) {
        rc = options->composite ? CompositeToBmp(&input, index, &output) : ImageToBmp(&input, index, &output);
        rc = rc ? (AbandonOutput(&output), rc) : CommitOutput(&output);
    }
    CloseInput(&input);
    return rc;
}

static int BmpToGif(const Options *options) {
    InputFile input;
    int rc = OpenInput(options->operands[0], &input);
    if (rc) return rc;
    HGLOBAL dib = NULL;
    rc = ReadBmp(&input, &dib);
    CloseInput(&input);
    if (rc) return rc;
    OutputFile output;
    rc = BeginOutput(options->operands[1], options->force, &output);
    if (!rc) {
        /* The library creates the file itself and refuses an existing one. */
        DeleteFileW(output.path);
        int error = 0;
        if (!SaveDIBInGIFFormatW(output.path, dib, 0, &error)) {
            rc = error == GIF_ERR_EOF ? FileError(output.name, FileCause(output.path, GetLastError()))
                                      : LibraryFailure(output.name, error);
            AbandonOutput(&output);
        } else {
            rc = CommitOutput(&output);
        }
    }
    GlobalFree(dib);
    return rc;
}

int CommandFromBmp(const Options *options) {
    if (options->operandCount == 2 && options->delayCs < 0 && options->loop == -2) return BmpToGif(options);
    return BmpsToAnimation(options);
}
