/* Save a DIB you drew yourself as a GIF file.
 *
 *   save_dib OUT.gif      (the file must not exist yet) */
#include <stdio.h>
#include <string.h>
#include "wingif.h"

enum { WIDTH = 120, HEIGHT = 80 };

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: save_dib OUT.gif\n");
        return 2;
    }
    /* An 8-bit DIB with a 256-grey table: header, table, bottom-up rows
     * padded to 4 bytes. */
    const DWORD stride = (WIDTH + 3) & ~3u;
    const SIZE_T size = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD) + stride * HEIGHT;
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    BYTE *p = (BYTE *)GlobalLock(dib);
    BITMAPINFOHEADER *header = (BITMAPINFOHEADER *)p;
    header->biSize = sizeof *header;
    header->biWidth = WIDTH;
    header->biHeight = HEIGHT;
    header->biPlanes = 1;
    header->biBitCount = 8;
    RGBQUAD *table = (RGBQUAD *)(p + sizeof *header);
    for (int i = 0; i < 256; ++i) table[i].rgbRed = table[i].rgbGreen = table[i].rgbBlue = (BYTE)i;
    BYTE *bits = (BYTE *)(table + 256);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) bits[y * stride + x] = (BYTE)((x * 2 + y) & 0xFF);
    GlobalUnlock(dib);

    int error = 0;
    int ok = SaveDIBInGIFFormatA(argv[1], dib, 0, &error);
    DWORD why = GetLastError(); /* ERROR_FILE_EXISTS, ERROR_DISK_FULL...; 0 when no file call failed */
    GlobalFree(dib);            /* the save neither frees nor keeps your DIB */
    if (!ok) {
        char message[GIF_ERROR_MESSAGE_SIZE];
        fprintf(stderr, "save failed: %s (system error %lu)\n", GifErrorString(message, error), (unsigned long)why);
        return 1;
    }
    printf("%s holds %d image(s)\n", argv[1], GetNumberOfImagesInGifFileA(argv[1]));
    return 0;
}
