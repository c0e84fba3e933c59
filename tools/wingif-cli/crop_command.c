/* crop: a rectangle of the canvas, every frame cut to it. */
#include <wchar.h>

#include "cli.h"

/* Parses a crop rectangle and checks it against the canvas, then hands it with the writer's
   options to RunEdit, which does the opening and saving. The settings are touched only after both
   checks pass. */
static int MakeCrop(const Options *options, const WgxDocument *document, const WgxDocumentInfo *info,
                    WgxEditSettings *settings, WgxEditFrame **frames) {
    (void)document, (void)frames;
    unsigned x = 0, y = 0, w = 0, h = 0;
    WCHAR end = 0;
    /* The %lc catches trailing text: 0,0,100,50x converts five items, not four. %u accepts a minus
       sign and wraps, so a leading one is refused here; a later one, as in 0,-1,10,10, becomes
       4294967295 and fails the canvas check. */
    if (swscanf(options->operands[2], L"%u,%u,%u,%u%lc", &x, &y, &w, &h, &end) != 4 || w == 0 || h == 0 ||
        options->operands[2][0] == L'-') {
        CliError("crop: the rectangle is X,Y,W,H (like 0,0,100,50), not '%s'", Utf8(options->operands[2]));
        return EXIT_USAGE;
    }
    /* Subtracting from the canvas instead of adding x + w avoids unsigned wraparound, and the
       first two tests keep the differences above zero: at x 10 on a canvas 100 wide, w may be up
       to 90. */
    if (x >= info->canvasWidth || y >= info->canvasHeight || w > info->canvasWidth - x || h > info->canvasHeight - y) {
        CliError("crop: %u,%u,%u,%u reaches past the %ux%u canvas", x, y, w, h, info->canvasWidth, info->canvasHeight);
        return EXIT_USAGE;
    }
    settings->cropLeft = x;
    settings->cropTop = y;
    settings->cropWidth = w;
    settings->cropHeight = h;
    ApplyWriterOptions(options, settings);
    return EXIT_OK;
}

static int CommandCrop(const Options *options) { return RunEdit(options, MakeCrop); }

const Command kCropCommand = {
    "crop", CommandCrop, 3, 3, "fqntbD", "crop [--force] IN OUT X,Y,W,H",
    "Writes the rectangle X,Y,W,H of IN's canvas as OUT: every frame cut to it\n"
    "and written anew; a frame that changes nothing inside it is dropped, its\n"
    "delay joining the frame before. Comments and extensions stay.\n"
    "\n"
    "  --quality, --colors, --threads, --max-bytes, --dither: as from-bmp's\n"
    "  -f, --force  replace OUT if it exists\n"};
