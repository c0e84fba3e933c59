/* Why a file could not be opened, read or written, in the words both tools
 * print: from the system's error code, or from a wingifx status. */
#ifndef WINGIF_TOOLS_FILE_CAUSE_H
#define WINGIF_TOOLS_FILE_CAUSE_H

#include <windows.h>

/* The cause of a failed open or write of path, as UTF-8 ("no such file",
 * "is a directory", "in use by another program", ...); the system's own
 * message for an error without words of ours. Valid until the next call. */
const char *FileCause(const WCHAR *path, DWORD systemError);

/* Whether path names a device or a pipe (NUL, COM1, nul.gif,
 * \\.\pipe\...), looked at without opening it for data, as the
 * libraries look before they refuse one. */
int IsDevice(const WCHAR *path);

#endif
