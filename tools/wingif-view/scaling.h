/* Downscaling a 32-bit picture by area averaging (each target pixel the
 * mean of the source pixels it covers): GDI's HALFTONE does the same but
 * is slow under Wine and on large pictures. */
#ifndef WINGIF_VIEW_SCALING_H
#define WINGIF_VIEW_SCALING_H

#include <stddef.h>

/* source: sw x sh pixels, rows of sw * 4 bytes; target: tw x th (each at
 * most the source's), rows of tw * 4 bytes. */
void ScaleDown(const unsigned char *source, unsigned sw, unsigned sh, unsigned char *target, unsigned tw, unsigned th);

#endif
