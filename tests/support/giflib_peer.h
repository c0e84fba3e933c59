// giflib as a peer in the native tests. Include it before wingif.h:
// giflib's GIF_OK (1) and GifErrorString clash with the library's names,
// so they are renamed or dropped here; giflib's success code stays
// reachable as kGiflibOk. Without giflib (no WINGIF_HAVE_GIFLIB) it adds
// nothing.
#pragma once

#ifdef WINGIF_HAVE_GIFLIB
#define GifErrorString GiflibErrorString
#include <gif_lib.h>
#undef GifErrorString
constexpr int kGiflibOk = GIF_OK;
#undef GIF_OK
#undef GIF_ERROR
#endif
