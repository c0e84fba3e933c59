/* to-bmp and from-bmp of one image through wingif.dll. */
#include <stdio.h>

#include "cli.h"
#include "wingif.h"

/* The image number operand, checked against the file's images. */
int ImageIndex(const WCHAR *text, const WCHAR *name, unsigned count, int legacy, int *index) {
    long value;
    if (!ParseNumber(text, 0x7FFFFFFF, &value)) {
        CliError("INDEX '%s' is not an image number (0, 1, ...)", Utf8(text));
        return EXIT_USAGE;
    }
    /* A count equal to the library's maximum may mean that the file holds more images, so a higher
       number gets a message about the limit instead of "has no image". */
    if (legacy && count == GIF_MAX_IMAGES && value >= GIF_MAX_IMAGES) {
        CliError("%s: image %ld is past the first %d, which wingif.dll reaches (to-bmp --composite reads every frame)",
                 Utf8(name), value, GIF_MAX_IMAGES);
        return EXIT_USAGE;
    }
    if ((unsigned long)value >= count) {
        if (count == 1)
            CliError("%s: has no image %ld (it has one image, 0)", Utf8(name), value);
        else
            CliError("%s: has no image %ld (it has %u images, 0 to %u)", Utf8(name), value, count, count - 1);
        return EXIT_USAGE;
    }
    *index = (int)value;
    return EXIT_OK;
}

/* The image number operand for wingif.dll's functions. */
int LegacyImageIndex(const WCHAR *text, const InputFile *input, int *index) {
    int count = GetNumberOfImagesInGifFileW(input->path);
    /* A count of 0 or less is a failure; its code comes from GifError, as this function has no
       error argument. */
    if (count <= 0) return LibraryFailure(input->name, GifError());
    return ImageIndex(text, input->name, (unsigned)count, 1, index);
}

static int ImageToBmp(const InputFile *input, int index, OutputFile *output) {
    int error = 0;
    HGLOBAL dib = LoadGIFIntoDIBW(input->path, index, &error);
    if (!dib) return LibraryFailure(input->name, error);
    int rc = WriteBmp(output, dib);
    /* The DIB belongs to this function and is freed whether or not WriteBmp succeeded. */
    GlobalFree(dib);
    return rc;
}

int CommandToBmp(const Options *options) {
    InputFile input;
    int rc = OpenInput(options->operands[0], &input);
    if (rc) return rc;
    if (options->composite) {
        rc = CompositeToBmp(options, &input);
        CloseInput(&input);
        return rc;
    }
    int index = 0;
    /* Three operands are input, image number and output; with two, image 0 is taken. The output is
       the last one in both cases. */
    if (options->operandCount == 3) rc = LegacyImageIndex(options->operands[1], &input, &index);
    OutputFile output;
    if (!rc) rc = BeginOutput(options->operands[options->operandCount - 1], options->force, &output);
    if (!rc) {
        rc = ImageToBmp(&input, index, &output);
        /* The comma expression drops the temporary file but keeps the first failure's exit code. */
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
    /* The picture is in memory by now, so the input can be closed before the output is begun. */
    CloseInput(&input);
    if (rc) return rc;
    OutputFile output;
    rc = BeginOutput(options->operands[1], options->force, &output);
    if (!rc) {
        /* The library creates the file itself and refuses an existing one. */
        DeleteFileW(output.path);
        int error = 0;
        if (!SaveDIBInGIFFormatW(output.path, dib, 0, &error)) {
            /* The cause is reported before AbandonOutput, whose own system calls could replace the
               thread's last error. */
            rc = error == GIF_ERR_EOF ? WriteFailure(&output) : LibraryFailure(output.name, error);
            AbandonOutput(&output);
        } else {
            rc = CommitOutput(&output);
        }
    }
    GlobalFree(dib);
    return rc;
}

int CommandFromBmp(const Options *options) {
    /* The test is for -2 because a loop of -1 is a real choice, repeating forever. One BMP with
       --loop or --delay therefore goes to BmpsToAnimation. */
    if (options->operandCount == 2 && options->delayCs < 0 && options->loop == -2) return BmpToGif(options);
    return BmpsToAnimation(options);
}
