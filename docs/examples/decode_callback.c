/* Decode an image row by row with your own LineCallback.
 *
 *   decode_callback FILE.gif
 *
 * Prints the logical screen, then decodes image 0 and counts how often
 * each colour index occurs. */
#include <stdio.h>
#include <string.h>
#include "wingif.h"

typedef struct {
    int width, depth, rows;
    unsigned long histogram[256];
} Counts;

/* Called once per row, in the order the file stores them (interlaced files
 * give their rows out of order: row says which one this is). */
static int WINAPI CountRow(BYTE *line, int row, void *context) {
    Counts *counts = (Counts *)context;
    for (int x = 0; x < counts->width; ++x) {
        int index;
        if (counts->depth == 8) index = line[x];
        else if (counts->depth == 4) index = (line[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
        else index = (line[x / 8] >> (7 - x % 8)) & 1;
        counts->histogram[index]++;
    }
    counts->rows++;
    (void)row;
    return 0; /* 0: go on; 3: stop here as a success; other: fail */
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: decode_callback FILE.gif\n");
        return 2;
    }
    HGLOBAL gif = OpenGifFileA(argv[1], GIF_OPEN_READ);
    if (!gif) {
        /* GifError leaves GetLastError() as the open left it. */
        char message[GIF_ERROR_MESSAGE_SIZE];
        int code = GifError();
        fprintf(stderr, "cannot open %s: %s (system error %lu)\n", argv[1], GifErrorString(message, code),
                (unsigned long)GetLastError());
        return 1;
    }
    GifGlobalInfo global;
    GifLocalInfo local;
    GetGifGlobalInfo(gif, &global);
    GetGifLocalInfo(gif, 0, &local);
    printf("screen %ux%u, %u images; image 0 is %ux%u\n", global.screenWidth, global.screenHeight,
           global.imageCount, local.width, local.height);

    Counts counts;
    memset(&counts, 0, sizeof counts);
    int bits = local.hasColorMap ? local.bitsPerPixel : global.bitsPerPixel;
    counts.width = local.width;
    counts.depth = bits == 1 ? 1 : bits <= 4 ? 4 : 8; /* the rows' pixel depth */
    BOOL ok = DecodeGifImage(gif, 0, &counts, CountRow, 0);
    DWORD why = GetLastError(); /* before CloseGifFile, which changes it */
    CloseGifFile(gif);
    if (!ok) {
        char message[GIF_ERROR_MESSAGE_SIZE];
        fprintf(stderr, "decode failed: %s (system error %lu)\n", GifErrorString(message, GifError()),
                (unsigned long)why);
        return 1;
    }
    int used = 0;
    for (int i = 0; i < 256; ++i) used += counts.histogram[i] != 0;
    printf("%d rows decoded, %d colour indices used\n", counts.rows, used);
    return counts.rows == local.height ? 0 : 1;
}
