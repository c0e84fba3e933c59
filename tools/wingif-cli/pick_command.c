/* pick and delete: the frames listed, in the order listed (repeats
 * allowed), or every frame but those. */
#include <stdlib.h>

#include "cli.h"

/* Turns operand 2 of pick or delete into the array of source frames that an edit writes.
   CommandPick and CommandDelete give RunEdit a callback each; both callbacks end here and differ
   only in keepListed. The array is handed out through *frames and settings merely points at it, so
   it has to live as long as settings is used. Nothing here frees it. */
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
        /* Each list entry becomes one output frame: 2,0,2 gives three entries with source frames
           2, 0 and 2. calloc leaves their other fields zero. */
        for (unsigned i = 0; *frames && i < listed.count; ++i) (*frames)[count++].sourceFrame = listed.frames[i];
    } else {
        /* One mark per source frame, so neither order nor repeats in the list matter: of 5 frames,
           3,1,3 marks 1 and 3 and keeps 0, 2 and 4. Listed numbers index this array and must be
           below frameCount, the limit ParseFrameList is given. */
        unsigned char *dropped = (unsigned char *)calloc(info->frameCount, 1);
        *frames = dropped ? (WgxEditFrame *)calloc(info->frameCount, sizeof **frames) : NULL;
        for (unsigned i = 0; *frames && i < listed.count; ++i) dropped[listed.frames[i]] = 1;
        for (unsigned f = 0; *frames && f < info->frameCount; ++f)
            if (!dropped[f]) (*frames)[count++].sourceFrame = f;
        free(dropped);
    }
    FreeFrameList(&listed);
    /* Either allocation failing ends here, since *frames is NULL in both cases and the loops above
       test it before touching an array. */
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

static int CommandPick(const Options *options) { return RunEdit(options, MakePick); }
static int CommandDelete(const Options *options) { return RunEdit(options, MakeDelete); }

const Command kPickCommand = {
    "pick", CommandPick, 3, 3, "f", "pick [--force] IN OUT FRAMES",
    "Writes the frames FRAMES of IN (like 0-9,20,30-; in the order given,\n"
    "repeats allowed) as OUT. Frames that show as they did keep their image\n"
    "data byte for byte; a frame now drawn over something else is re-encoded.\n"
    "\n"
    "  -f, --force  replace OUT if it exists\n"};

const Command kDeleteCommand = {
    "delete", CommandDelete, 3, 3, "f", "delete [--force] IN OUT FRAMES",
    "Writes IN without the frames FRAMES (like 0-9,20,30-) as OUT, as pick does.\n"
    "\n"
    "  -f, --force  replace OUT if it exists\n"};
