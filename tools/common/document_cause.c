/* wingifx statuses in words. */
#include <stdio.h>

#include "document_cause.h"
#include "file_cause.h"

/* Turns a wingifx status into a phrase for the user, passing I/O errors on to FileCause and using
   the library's own message for statuses without a phrase here. */
const char *DocumentCause(const WCHAR *path, WgxStatus status, DWORD systemError) {
    switch (status) {
    case WGX_IO_ERROR:
        return FileCause(path, systemError);
    case WGX_NOT_GIF:
        return "not a GIF file";
    case WGX_TRUNCATED:
        return "the file ends early (cut short)";
    case WGX_BAD_DATA:
    case WGX_BAD_LZW:
        return "damaged GIF data";
    case WGX_NO_FRAMES:
        return "the file holds no image";
    case WGX_NO_MEMORY:
        return "not enough memory";
    case WGX_TOO_LARGE:
        return "the picture is too large";
    default:
        break;
    }
    /* Static so that the pointer outlives the call. The next call to get here overwrites it, and
       snprintf cuts text beyond 95 bytes. */
    static char text[96];
    snprintf(text, sizeof text, "%s (wingifx status %d)", WgxStatusMessage(status), (int)status);
    return text;
}
