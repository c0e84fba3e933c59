/* comment: a comment added to an animation, or its comments removed. */
#include <windows.h>

#include "cli.h"

/* Turns the comment command's operands into edit settings, a text to add or the flag that removes
   comments, and leaves opening, writing and cleaning up to RunEdit. */
static int MakeComment(const Options *options, const WgxDocument *document, const WgxDocumentInfo *info,
                       WgxEditSettings *settings, WgxEditFrame **frames) {
    (void)document, (void)info, (void)frames;
    /* Equal sides mean both or neither was given: --remove with a TEXT is 1 == 1, no TEXT and no
       --remove is 0 == 0. */
    if (options->remove == (options->operandCount > 2)) {
        CliError("comment: give TEXT or --remove (usage: wingif-cli comment IN OUT TEXT|--remove)");
        return EXIT_USAGE;
    }
    if (options->remove) {
        settings->flags |= WGX_EDIT_REMOVE_COMMENTS;
        return EXIT_OK;
    }
    /* The text as UTF-8, as the tool prints it. */
    const char *text = Utf8(options->operands[2]);
    /* This is Utf8's own buffer, not a copy, so at most seven more Utf8 calls may come before the
       edit is written. */
    settings->comment = text;
    settings->commentLength = strlen(text);
    return EXIT_OK;
}

static int CommandComment(const Options *options) { return RunEdit(options, MakeComment); }

const Command kCommentCommand = {
    "comment", CommandComment, 2, 3, "fr", "comment [--force] IN OUT TEXT|--remove",
    "Writes IN as OUT with the comment TEXT added after the colour table, or\n"
    "with its comments removed (--remove).\n"
    "\n"
    "  -f, --force  replace OUT if it exists\n"};
