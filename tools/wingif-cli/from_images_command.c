/* from-images: pictures of any format Windows reads (PNG, JPEG, BMP, ...)
 * as the frames of an animated GIF, with the delays that frames wrote
 * beside its frames. */
#include <stdlib.h>

#include "cli.h"

/* The delays list: one number a line (centiseconds), as many as frames. */
static int ReadDelays(const WCHAR *name, int count, unsigned **delays) {
    *delays = NULL;
    HGLOBAL block = NULL;
    DWORD size = 0;
    /* The limit is 1 << 24 bytes (16 MiB); a longer list is refused before it is read. */
    DWORD error = ReadWholeFile(name, 1u << 24, &block, &size);
    if (error) return FileError(name, FileCause(name, error));
    const char *text = (const char *)GlobalLock(block);
    unsigned *list = (unsigned *)calloc((size_t)count, sizeof *list);
    /* Without memory the comma expression prints the message and yields the exit code, so the loop
       is skipped and the block is still freed below. */
    int found = 0, rc = list ? EXIT_OK : (CliError("not enough memory"), EXIT_FAILURE_OTHER);
    for (DWORD at = 0; !rc && at < size;) {
        /* Spaces and line ends all separate numbers, so blank lines and CR LF endings are
           accepted. */
        if (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n') {
            ++at;
            continue;
        }
        unsigned long value = 0;
        DWORD digits = 0;
        /* Digits stop once value passes 65535, so it never exceeds 655359 and cannot overflow. */
        for (; at < size && text[at] >= '0' && text[at] <= '9' && value <= 65535; ++at, ++digits)
            value = value * 10 + (unsigned long)(text[at] - '0');
        /* Refuses text without leading digits ("-5"), a value too large (65536) and a number with
           a character stuck to it ("10x"). */
        if (!digits || value > 65535 || (at < size && text[at] > ' ')) {
            CliError("%s: a delay is a number 0 to 65535 a line (hundredths of a second)", Utf8(name));
            rc = EXIT_USAGE;
        } else if (found == count) {
            CliError("%s: more delays than the %d pictures", Utf8(name), count);
            rc = EXIT_USAGE;
        } else {
            /* The test above has turned away any delay beyond count, so this write stays inside
               the array. */
            list[found++] = (unsigned)value;
        }
    }
    /* Too few delays are an error as well, so on success each picture has exactly one. */
    if (!rc && found < count) {
        CliError("%s: %d delays for %d pictures", Utf8(name), found, count);
        rc = EXIT_USAGE;
    }
    GlobalUnlock(block);
    GlobalFree(block);
    /* The caller owns the list only on success; otherwise *delays stays NULL. */
    if (rc) free(list);
    else *delays = list;
    return rc;
}

/* Expands the inputs first, because the delays must match the number of pictures after @LIST files
   are opened out. The delays are read before the output is begun, so a bad list ends the command
   without touching it. */
static int CommandFromImages(const Options *options) {
    NameList inputs;
    int rc = ExpandInputList(options->operands, options->operandCount - 1, &inputs);
    if (rc) return rc;
    unsigned *delays = NULL;
    if (options->delays) rc = ReadDelays(options->delays, inputs.count, &delays);
    OutputFile output;
    if (!rc) rc = BeginOutput(options->operands[options->operandCount - 1], options->force, FORMAT_GIF, &output);
    if (!rc) {
        rc = PicturesToAnimation(options, inputs.names, inputs.count, delays, &output);
        rc = rc ? (AbandonOutput(&output), rc) : CommitOutput(&output);
    }
    /* Still NULL without --delays or after a failed read, and freeing NULL does nothing. */
    free(delays);
    FreeNameList(&inputs);
    return rc;
}

const Command kFromImagesCommand = {
    "from-images", CommandFromImages, 2, ANY_NUMBER, "fdlLqntbD",
    "from-images [--delay CS | --delays FILE] [--loop N] [--quality Q] [--colors N] [--threads N] "
    "[--max-bytes N] [--dither D] [--force] IN|@LIST... OUT.gif",
    "Writes pictures of one size, of any format Windows reads (PNG, JPEG, BMP,\n"
    "TIFF, ...; through its own codecs), as the frames of an animated GIF.\n"
    "PNG and 32-bit BMP keep their transparency (alpha below 128).\n"
    "\n"
    "  --delay CS     each frame's delay in hundredths of a second (default 10)\n"
    "  --delays FILE  each frame's delay, one a line: the delays.txt that\n"
    "                 frames writes beside its frames\n"
    "  --loop N       as from-bmp's (default: forever for several frames)\n"
    "  --quality, --colors, --threads, --max-bytes, --dither: as from-bmp's\n"
    "  -f, --force    replace OUT.gif if it exists\n"};
