/* resize: every frame scaled to a new size by area averaging. */
#include <wchar.h>

#include "cli.h"

/* A side: a number 1..65535, or "_" (0: follows the other). */
static int ParseSide(const WCHAR *text, size_t length, unsigned *side) {
    /* The 0 stored for _ cannot be confused with a typed size, because the range check below
       refuses a typed 0. */
    if (length == 1 && text[0] == L'_') {
        *side = 0;
        return 1;
    }
    unsigned long value = 0;
    /* Five digits are enough for 65535 and keep value at 99999 or less, so the sum cannot
       overflow. Leading zeros count as digits: 00320 is taken, 000320 is not. */
    if (length == 0 || length > 5) return 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < L'0' || text[i] > L'9') return 0;
        value = value * 10 + (unsigned long)(text[i] - L'0');
    }
    if (value < 1 || value > 65535) return 0;
    *side = (unsigned)value;
    return 1;
}

/* RunEdit's callback for resize. It sets only the size and the writer's options and leaves *frames
   alone, as no frames are picked. */
static int MakeResize(const Options *options, const WgxDocument *document, const WgxDocumentInfo *info,
                      WgxEditSettings *settings, WgxEditFrame **frames) {
    (void)document, (void)info, (void)frames;
    const WCHAR *size = options->operands[2];
    const WCHAR *x = wcschr(size, L'x');
    unsigned w = 0, h = 0;
    /* The split is at the first x: 320x_ gives w = 320 and h = 0. 320x240x2 fails because the
       second side then holds an x, and _x_ fails because neither side is left to derive the other
       from. */
    if (!x || !ParseSide(size, (size_t)(x - size), &w) || !ParseSide(x + 1, wcslen(x + 1), &h) || (w == 0 && h == 0)) {
        CliError("resize: the size is WxH, one side may be _ to keep the aspect (like 320x_), not '%s'", Utf8(size));
        return EXIT_USAGE;
    }
    settings->width = w;
    settings->height = h;
    ApplyWriterOptions(options, settings);
    return EXIT_OK;
}

static int CommandResize(const Options *options) { return RunEdit(options, MakeResize); }

const Command kResizeCommand = {
    "resize", CommandResize, 3, 3, "fqntbD", "resize [--force] IN OUT WxH",
    "Writes IN scaled to W x H pixels as OUT (one side '_' keeps the aspect):\n"
    "every frame as a browser shows it, averaged over the area each new pixel\n"
    "covers, and written anew. Comments and extensions stay.\n"
    "\n"
    "  --quality, --colors, --threads, --max-bytes, --dither: as from-bmp's\n"
    "  -f, --force  replace OUT if it exists\n"};
