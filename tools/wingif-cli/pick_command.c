/* pick and delete: the frames listed, in the order listed (repeats
 * allowed), or every frame but those. */
#include <stdlib.h>

#include "cli.h"

static int MakeFrames(const Options *options, const WgxDocumentInfo *info, int keepListed,
                      WgxEditSettings *settings, WgxEditFrame **frames) {
    FrameList listed = {0};
    const char *problem = ParseFrameList(options->operands[2], info->frameCount, &listed);
    if (problem) {
        CliError("%s: %s: %s", keepListed ? "pick" : "delete", Utf8(options->operands[2]), problem);
        FreeFrameList(&listed);
        return EXIT_USAGE;
    }
    unsigned count = 0;
    if (keepListed) {
        *frames = (WgxEditFrame *)calloc(listed.count, sizeof **frames);
        for (unsigned i = 0; *frames && i < listed.count; ++i) (*frames)[count++].sourceFrame = listed.frames[i];
    } else {
        unsigned char *dropped = (unsigned char *)calloc(info->frameCount, 1);
        *frames = dropped ? (WgxEditFrame *)calloc(info->frameCount, sizeof **frames) : NULL;
        for (unsigned i = 0; *frames && i < listed.count; ++i) dropped[listed.frames[i]] = 1;
        for (unsigned f = 0; *frames && f < info->frameCount; ++f)
            if (!dropped[f]) (*frames)[count++].sourceFrame = f;
        free(dropped);
    }
    FreeFrameList(&listed);
    if (!*frames) {
        CliError("not enough memory");
        return EXIT_FAILURE_OTHER;
    }
    if (count == 0) {
        CliError("delete: that leaves no frame");
        return EXIT_USAGE;
    }
    settings->frames = *frames;
    settings->frameCount = count;
    return EXIT_OK;
}

static int MakePick(const Options *options, const WgxDocument *document, const WgxDocumentInfo *info,
                    WgxEditSettings *settings, WgxEditFrame **frames) {
    (void)document;
    return MakeFrames(options, info, 1, settings, frames);
}

static int MakeDelete(const Options *options, const WgxDocument *document, const WgxDocumentInfo *info,
                      WgxEditSettings *settings, WgxEditFrame **frames) {
    (void)document;
    return MakeFrames(options, info, 0, settings, frames);
}

int CommandPick(const Options *options) { return RunEdit(options, MakePick); }
int CommandDelete(const Options *options) { return RunEdit(options, MakeDelete); }
