/* set-delay: the delay of every frame, or of the frames listed. */
#include "cli.h"

/* Gives one new delay to all frames or to a listed subset. MakeDelays parses the delay and the
   optional list, then builds one entry per frame of the document, flagged where the delay is to
   change. RunEdit calls it once the document is open, writes the result and frees the array. */
static int MakeDelays(const Options *options, const WgxDocument *document, const WgxDocumentInfo *info,
                      WgxEditSettings *settings, WgxEditFrame **frames) {
    (void)document;
    long delay = 0;
    if (!ParseNumber(options->operands[2], 65535, &delay)) {
        CliError("set-delay: the delay is hundredths of a second, 0 to 65535, not '%s'", Utf8(options->operands[2]));
        return EXIT_USAGE;
    }
    /* Starts empty so that the flagging loop does nothing when no FRAMES operand came. */
    FrameList listed = {0};
    if (options->operandCount > 3) {
        const char *problem = ParseFrameList(options->operands[3], info->frameCount, &listed);
        if (problem) {
            CliError("set-delay: %s: %s", Utf8(options->operands[3]), problem);
            FreeFrameList(&listed);
            return EXIT_USAGE;
        }
    }
    *frames = EveryFrame(info->frameCount);
    if (!*frames) {
        FreeFrameList(&listed);
        CliError("not enough memory");
        return EXIT_FAILURE_OTHER;
    }
    /* Without FRAMES every entry is flagged here; with it all start at 0 and the next loop flags
       the listed ones. For 4 frames and the list 1,3 only entries 1 and 3 end up flagged. A
       repeated number just sets the same flag again. */
    for (unsigned f = 0; f < info->frameCount; ++f) (*frames)[f].flags = options->operandCount > 3 ? 0 : WGX_EDIT_SET_DELAY;
    for (unsigned i = 0; i < listed.count; ++i) (*frames)[listed.frames[i]].flags = WGX_EDIT_SET_DELAY;
    for (unsigned f = 0; f < info->frameCount; ++f) (*frames)[f].delayCs = (unsigned)delay;
    FreeFrameList(&listed);
    settings->frames = *frames;
    settings->frameCount = info->frameCount;
    return EXIT_OK;
}

static int CommandSetDelay(const Options *options) { return RunEdit(options, MakeDelays); }

const Command kSetDelayCommand = {
    "set-delay", CommandSetDelay, 3, 4, "f", "set-delay [--force] IN OUT CS [FRAMES]",
    "Writes IN with the delay of every frame, or of FRAMES (like 0-9,20,30-),\n"
    "set to CS hundredths of a second as OUT; only those bytes change.\n"
    "\n"
    "  -f, --force  replace OUT if it exists\n"};
