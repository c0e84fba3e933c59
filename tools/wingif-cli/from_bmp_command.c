/* from-bmp: one BMP through wingif.dll's encoder, or several (or one with
 * --delay or --loop) as an animation through wingifx.dll's writer. */
#include "cli.h"
#include "wingif.h"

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
            rc = error == GIF_ERR_EOF ? WriteFailure(&output) : LibraryFailure(output.name, error);
            AbandonOutput(&output);
        } else {
            rc = CommitOutput(&output);
        }
    }
    GlobalFree(dib);
    return rc;
}

static int CommandFromBmp(const Options *options) {
    if (options->operandCount == 2 && options->delayCs < 0 && options->loop == LOOP_NOT_GIVEN) return BmpToGif(options);
    return BmpsToAnimation(options);
}

const Command kFromBmpCommand = {
    "from-bmp", CommandFromBmp, 2, ANY_NUMBER, "fdl", "from-bmp [--delay CS] [--loop N] [--force] IN.bmp... OUT.gif",
    "Writes one BMP file (1 to 32 bits a pixel) as a GIF file, or several BMP\n"
    "files of one size as the frames of an animated GIF.\n"
    "\n"
    "  --delay CS   each frame's delay in hundredths of a second (default 10)\n"
    "  --loop N     the loop count: N plays N + 1 times, 0 or 'forever' (the\n"
    "               default) loops forever, 'none' writes no loop (one play)\n"
    "  -f, --force  replace OUT.gif if it exists\n"};
