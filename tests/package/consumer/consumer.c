/* A program built against the installed package: it links the import
 * libraries and calls both DLLs. */
#include <stdio.h>
#include <string.h>
#include "wingif.h"
#include "wingifx.h"

int main(void) {
    char version[16];
    GetToviGIFFVersion(version, sizeof version);
    if (strcmp(version, "Version 12.57") != 0) return 1;
    char message[GIF_ERROR_MESSAGE_SIZE];
    GifErrorString(message, GIF_ERR_FORMAT);
    printf("%s / %s / %s\n", version, message, WgxStatusMessage(WGX_NOT_GIF));
    if (strcmp(message, "File has not a valid GIF format.") != 0) return 2;
    return strcmp(WgxStatusMessage(WGX_NOT_GIF), "The data is not a GIF image.") == 0 ? 0 : 3;
}
