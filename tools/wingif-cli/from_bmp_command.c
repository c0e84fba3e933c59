/* from-bmp: one BMP through wingif.dll's encoder (a GIF87a still), or
 * several (or one with --delay, --loop or transparent pixels) through
 * wingifx.dll's animation writer. Inputs may come from @LIST files. */
#include "cli.h"
#include "wingif.h"

/* Saves the DIB context at path through wingif.dll (a SaveFunction). */
static int SaveDib(const WCHAR *path, const OutputFile *output, void *context) {
    int error = 0;
    /* The context is the DIB handle that OneBmpToGif gave SaveOutput. A nonzero result means the
       file was saved; otherwise the error code goes to SaveFailure for the message and exit code. */
    if (SaveDIBInGIFFormatW(path, (HGLOBAL)context, 0, &error)) return EXIT_OK;
    return SaveFailure(output, path, error);
}

/* Reads the whole picture into a DIB before any encoding, then picks the encoder by whether the
   DIB has transparent pixels. */
static int OneBmpToGif(const Options *options, const WCHAR *name, OutputFile *output) {
    InputFile input;
    int rc = OpenInput(name, &input);
    if (rc) return rc;
    HGLOBAL dib = NULL;
    rc = ReadBmp(&input, &dib);
    /* Closed before rc is looked at, so a failed read also removes a temporary copy of standard
       input. */
    CloseInput(&input);
    if (rc) return rc;
    /* wingif.dll's encoder has no transparency: a BMP with transparent
     * pixels goes to the writer, which keeps them. */
    if (DibHasTransparency(dib)) rc = BmpsToAnimation(options, &name, 1, dib, output);
    else rc = SaveOutput(output, SAVE_BARE_NAME, SaveDib, dib);
    /* Both encoders are only lent the DIB; it is freed here whether or not the save worked. */
    GlobalFree(dib);
    return rc;
}

/* The last operand is the output and those before it are inputs, which is why the expansion gets
   operandCount - 1 of them. */
static int CommandFromBmp(const Options *options) {
    NameList inputs;
    int rc = ExpandInputList(options->operands, options->operandCount - 1, &inputs);
    if (rc) return rc;
    OutputFile output;
    rc = BeginOutput(options->operands[options->operandCount - 1], options->force, FORMAT_GIF, &output);
    if (!rc) {
        /* The count is taken after expansion, so a @LIST naming one file still counts as a single
           BMP. A negative delayCs means no --delay was given, so even "--delay 0" goes to the
           animation writer. */
        if (inputs.count == 1 && options->delayCs < 0 && options->loop == LOOP_NOT_GIVEN && !options->writerOptions)
            rc = OneBmpToGif(options, inputs.names[0], &output);
        else
            rc = BmpsToAnimation(options, inputs.names, inputs.count, NULL, &output);
        /* Once BeginOutput succeeds, the output must end in one of these two calls. Abandoning
           keeps the first error in rc; committing can itself fail, and then its result becomes the
           command's. */
        rc = rc ? (AbandonOutput(&output), rc) : CommitOutput(&output);
    }
    FreeNameList(&inputs);
    return rc;
}

/* Two operands at least: one input and OUT.gif. */
const Command kFromBmpCommand = {
    "from-bmp", CommandFromBmp, 2, ANY_NUMBER, "fdlqntbD",
    "from-bmp [--delay CS] [--loop N] [--quality Q] [--colors N] [--threads N] [--max-bytes N] [--dither D] "
    "[--force] IN.bmp|@LIST... OUT.gif",
    "Writes one BMP file (1 to 32 bits a pixel) as a GIF file, or several BMP\n"
    "files of one size as the frames of an animated GIF. An input @LIST stands\n"
    "for the files named in LIST, one a line (for more than a command line\n"
    "holds). A 32-bit BMP with alpha keeps its transparency (alpha below 128).\n"
    "\n"
    "  --delay CS   each frame's delay in hundredths of a second (default 10)\n"
    "  --loop N     the loop count: N plays N + 1 times, 0 or 'forever' (the\n"
    "               default for several frames) loops forever, 'none' (the\n"
    "               default for one) writes no loop (one play)\n"
    "  --quality Q  1 to 100 (default 100: a frame of at most 255 colours is\n"
    "               written exactly); lower is smaller: pixels that change\n"
    "               little keep what is shown, and lossy LZW\n"
    "  --colors N   at most N entries in a colour table (2 to 256)\n"
    "  --threads N  coding threads (default 0: every processor); the file is\n"
    "               the same for any number\n"
    "  --max-bytes N  the file's most bytes (K, M suffixes): the writer lowers\n"
    "               the quality until it fits, or fails writing nothing\n"
    "  --dither D   none (default), diffusion (for stills) or ordered (stable\n"
    "               from frame to frame, for animations)\n"
    "  -f, --force  replace OUT.gif if it exists\n"};
