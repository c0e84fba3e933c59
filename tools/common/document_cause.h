/* Why wingifx.dll could not open or draw a document, in the words both
 * tools print. */
#ifndef WINGIF_TOOLS_DOCUMENT_CAUSE_H
#define WINGIF_TOOLS_DOCUMENT_CAUSE_H

#include "wingifx.h"

/* The cause of status for path, as UTF-8; systemError is the system's
 * code that came with WGX_IO_ERROR. Valid until the next call. */
const char *DocumentCause(const WCHAR *path, WgxStatus status, DWORD systemError);

#endif
