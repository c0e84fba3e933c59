/* Until wingifx.dll is in the tree: info through wingif.dll alone, and the
 * animation commands refused. */
#include "cli.h"
#include "wingif.h"

/* Gives info a short listing through wingif.dll and refuses the commands that need composited or
   animated frames with a message and EXIT_FAILURE_OTHER. CommandInfo and BmpsToAnimation are also
   defined elsewhere with external linkage, so a program can link just one definition of each. */
int CommandInfo(const Options *options) {
    InputFile input;
    int rc = OpenInput(options->operands[0], &input);
    if (rc) return rc;
    HGLOBAL gif = OpenGifFileW(input.path, GIF_OPEN_READ);
    if (!gif) {
        rc = LibraryFailure(input.name, GifError());
        CloseInput(&input);
        return rc;
    }
    GifGlobalInfo global;
    GetGifGlobalInfo(gif, &global);
    CliPrint(OUT_STDOUT, "logical screen: %u x %u\nimages: %u\n", global.screenWidth, global.screenHeight,
             global.imageCount);
    for (int i = 0; i < global.imageCount; ++i) {
        GifLocalInfo local;
        /* An image whose details cannot be read gets no line; the others keep their own index. */
        if (GetGifLocalInfo(gif, i, &local))
            CliPrint(OUT_STDOUT, "%5d  %ux%u  %u,%u\n", i, local.width, local.height, local.left, local.top);
    }
    CloseGifFile(gif);
    CloseInput(&input);
    return EXIT_OK;
}

int CompositeToBmp(const InputFile *input, int index, OutputFile *output) {
    (void)input, (void)index, (void)output;
    CliError("--composite needs wingifx.dll");
    return EXIT_FAILURE_OTHER;
}

int BmpsToAnimation(const Options *options) {
    (void)options;
    CliError("animations need wingifx.dll");
    return EXIT_FAILURE_OTHER;
}

/* Takes the same refusal, message and exit code as an animation. */
int CommandFrames(const Options *options) { return BmpsToAnimation(options); }
