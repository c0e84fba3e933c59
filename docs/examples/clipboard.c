/* Put a GIF image on the clipboard, then save the clipboard as a new GIF.
 *
 *   clipboard FILE.gif OUT.gif */
#include <stdio.h>
#include "wingif.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: clipboard FILE.gif OUT.gif\n");
        return 2;
    }
    char message[GIF_ERROR_MESSAGE_SIZE];
    int error = 0;
    /* No owner window here; an application passes its main window. */
    if (!PutGIFToClipboardA(NULL, 0, argv[1], &error, 0)) {
        fprintf(stderr, "put failed: %s\n", GifErrorString(message, error));
        return 1;
    }
    if (!SaveGIFFileFromClipboardA(argv[2], &error, 0)) {
        fprintf(stderr, "save failed: %s\n", GifErrorString(message, error));
        return 1;
    }
    printf("clipboard saved to %s\n", argv[2]);
    return 0;
}
