/* Load an image into a packed DIB and look at it.
 *
 *   load_dib FILE.gif */
#include <stdio.h>
#include "wingif.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: load_dib FILE.gif\n");
        return 2;
    }
    int error = 0;
    HGLOBAL dib = LoadGIFIntoDIBA(argv[1], 0, &error);
    if (!dib) {
        /* Read first: why a file call failed (0 when none did). */
        DWORD why = GetLastError();
        char message[GIF_ERROR_MESSAGE_SIZE], system[256] = "";
        if (why) FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, why, 0, system,
                                sizeof system, NULL);
        fprintf(stderr, "load failed: %s (system error %lu) %s\n", GifErrorString(message, error),
                (unsigned long)why, system);
        return 1;
    }
    /* One movable block: BITMAPINFOHEADER, colour table, bottom-up rows. */
    const BITMAPINFOHEADER *header = (const BITMAPINFOHEADER *)GlobalLock(dib);
    printf("%ld x %ld, %u bits a pixel, %lu colours, %lu bytes of pixels\n", (long)header->biWidth,
           (long)header->biHeight, header->biBitCount, (unsigned long)header->biClrUsed,
           (unsigned long)header->biSizeImage);
    GlobalUnlock(dib);
    GlobalFree(dib); /* the DIB is yours */
    return 0;
}
