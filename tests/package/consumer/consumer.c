/* A program built against the installed package: it links the import
 * library and calls the DLL. */
#include <stdio.h>
#include <string.h>
#include "wingif.h"

int main(void) {
    char version[16];
    GetToviGIFFVersion(version, sizeof version);
    if (strcmp(version, "Version 12.57") != 0) return 1;
    char message[GIF_ERROR_MESSAGE_SIZE];
    GifErrorString(message, GIF_ERR_FORMAT);
    printf("%s / %s\n", version, message);
    return strcmp(message, "File has not a valid GIF format.") == 0 ? 0 : 2;
}
