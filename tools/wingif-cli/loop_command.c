/* set-loop: the loop count of an animation, changed in place. */
#include <wchar.h>

#include "cli.h"

static int MakeLoop(const Options *options, const WgxDocument *document, const WgxDocumentInfo *info,
                    WgxEditSettings *settings, WgxEditFrame **frames) {
    (void)document, (void)info, (void)frames;
    const WCHAR *count = options->operands[2];
    long value = 0;
    settings->flags |= WGX_EDIT_SET_LOOP;
    /* As from-bmp --loop takes it: 0 or "forever" loops forever, N plays
     * N + 1 times, "none" leaves no loop extension (one play). */
    if (!wcscmp(count, L"forever")) {
        settings->repetitionCount = WGX_LOOP_FOREVER;
    } else if (!wcscmp(count, L"none")) {
        settings->repetitionCount = 0;
    } else if (ParseNumber(count, 65535, &value)) {
        settings->repetitionCount = value == 0 ? WGX_LOOP_FOREVER : (int)value;
    } else {
        CliError("set-loop: the loop count is 0 to 65535 (0: forever), 'forever' or 'none', not '%s'", Utf8(count));
        return EXIT_USAGE;
    }
    return EXIT_OK;
}

static int CommandSetLoop(const Options *options) { return RunEdit(options, MakeLoop); }

const Command kSetLoopCommand = {
    "set-loop", CommandSetLoop, 3, 3, "f", "set-loop [--force] IN OUT N|forever|none",
    "Writes IN with another loop count as OUT, every other byte as it is: N\n"
    "plays N + 1 times, 0 or 'forever' loops forever, 'none' removes the loop\n"
    "extension (one play).\n"
    "\n"
    "  -f, --force  replace OUT if it exists\n"};
