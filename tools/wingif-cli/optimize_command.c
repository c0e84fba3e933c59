/* optimize: the smallest file that shows the same frames (or, with a
 * lossy setting, what the writer makes smaller still). */
#include "cli.h"

/* Treats optimizing as an edit made of settings alone: RunEdit is handed MakeOptimize, which sets
   the flag and the writer options and needs nothing from the document or its frames. */
static int MakeOptimize(const Options *options, const WgxDocument *document, const WgxDocumentInfo *info,
                        WgxEditSettings *settings, WgxEditFrame **frames) {
    (void)document, (void)info, (void)frames;
    /* Or'ed in so that flags already present in settings stay. */
    settings->flags |= WGX_EDIT_OPTIMIZE;
    ApplyWriterOptions(options, settings);
    return EXIT_OK;
}

static int CommandOptimize(const Options *options) { return RunEdit(options, MakeOptimize); }

/* Exactly two operands, IN and OUT. The letters select entries of kOptions and are case-sensitive:
   D admits --dither, while d would admit --delay. */
const Command kOptimizeCommand = {
    "optimize", CommandOptimize, 2, 2, "fqntbD",
    "optimize [--quality Q] [--colors N] [--max-bytes N] [--threads N] [--dither D] [--force] IN OUT",
    "Writes IN as small as it can as OUT: each frame keeps its own data or takes\n"
    "the animation writer's coding, whichever is smaller, so OUT is never larger\n"
    "than IN and shows the same frames. A lossy setting (--quality below 100,\n"
    "--colors, --max-bytes) lets the writer's frames differ.\n"
    "\n"
    "  --quality, --colors, --threads, --max-bytes, --dither: as from-bmp's\n"
    "  -f, --force  replace OUT if it exists\n"};
