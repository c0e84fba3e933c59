/* to-bmp: one image through wingif.dll (or, with --composite, a frame as
 * a browser shows it), and the image number operand. */
#include <stdio.h>

#include "cli.h"
#include "wingif.h"

/* The image number operand, checked against the file's images. */
int ImageIndex(const WCHAR *text, const WCHAR *name, unsigned count, int legacy, int *index) {
    long value;
    /* The bound is the largest int, so the cast into *index further down loses nothing. */
    if (!ParseNumber(text, 0x7FFFFFFF, &value)) {
        CliError("INDEX '%s' is not an image number (0, 1, ...)", Utf8(text));
        return EXIT_USAGE;
    }
    /* A count equal to GIF_MAX_IMAGES may be the DLL's ceiling and not the file's real number of
       images, so an index past it gets a message about that reach and not "has no image". */
    if (legacy && count == GIF_MAX_IMAGES && value >= GIF_MAX_IMAGES) {
        CliError("%s: image %ld is past the first %d, which wingif.dll reaches (to-bmp --composite reads every frame)",
                 Utf8(name), value, GIF_MAX_IMAGES);
        return EXIT_USAGE;
    }
    /* Numbers start at 0: with 3 images, 2 is the last accepted and 3 is refused. */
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
    /* Zero counts as a failure too, so the cast to unsigned below only sees a positive count. */
    if (count <= 0) return LibraryFailure(input->name, GifError());
    return ImageIndex(text, input->name, (unsigned)count, 1, index);
}

static int ImageToBmp(const InputFile *input, int index, OutputFile *output) {
    int error = 0;
    HGLOBAL dib = LoadGIFIntoDIBW(input->path, index, &error);
    if (!dib) return LibraryFailure(input->name, error);
    int rc = WriteBmp(output, dib);
    GlobalFree(dib);
    return rc;
}

/* With --composite, CompositeToBmp gets the options and does the rest, output included; otherwise
   wingif.dll loads the image as stored. */
static int CommandToBmp(const Options *options) {
    InputFile input;
    int rc = OpenInput(options->operands[0], &input);
    if (rc) return rc;
    if (options->composite) {
        rc = CompositeToBmp(options, &input);
        CloseInput(&input);
        return rc;
    }
    int index = 0;
    /* With three operands the middle one is INDEX. With two, index stays 0 and is not checked
       here, so a file without images fails in LoadGIFIntoDIBW. */
    if (options->operandCount == 3) rc = LegacyImageIndex(options->operands[1], &input, &index);
    OutputFile output;
    /* Comes after the index check, so a wrong INDEX leaves OUT.bmp alone. */
    if (!rc) rc = BeginOutput(options->operands[options->operandCount - 1], options->force, FORMAT_BMP, &output);
    if (!rc) {
        rc = ImageToBmp(&input, index, &output);
        rc = rc ? (AbandonOutput(&output), rc) : CommitOutput(&output);
    }
    /* Must wait until ImageToBmp is done, since the image is loaded from input.path, which may be
       the temporary file deleted here. */
    CloseInput(&input);
    return rc;
}

const Command kToBmpCommand = {
    "to-bmp", CommandToBmp, 2, 3, "fc", "to-bmp [--composite] [--force] FILE [INDEX] OUT.bmp",
    "Writes image INDEX (default 0) of FILE as a BMP file: the image itself with\n"
    "its colour table, as wingif.dll loads it.\n"
    "\n"
    "  --composite  the frame as a web browser shows it instead: the whole\n"
    "               canvas after frames 0..INDEX, as a 32-bit BMP with alpha\n"
    "  -f, --force  replace OUT.bmp if it exists\n"};
