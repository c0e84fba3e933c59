/* The writing section of wingifx.h, kept here until the reading side's
 * header is in the tree; then it moves there whole. */
#ifndef WINGIFX_WRITER_API_H
#define WINGIFX_WRITER_API_H

#if __has_include("wingifx.h")
#include "wingifx.h"
#else
#include <stddef.h>
#include <windows.h>
#define WGX_API WINAPI
typedef enum WgxStatus {
    WGX_OK = 0,
    WGX_NO_MEMORY = 5,
    WGX_IO_ERROR = 6,
    WGX_BAD_ARGUMENT = 7,
    WGX_STATUS_FORCE_INT = 0x7FFFFFFF
} WgxStatus;
#define WGX_LOOP_FOREVER (-1)
#define WGX_DISPOSE_NONE 0
#define WGX_DISPOSE_KEEP 1
#define WGX_DISPOSE_BACKGROUND 2
#define WGX_DISPOSE_PREVIOUS 3
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- writing animations ------------------------------------------------ */

/* A frame the writer cannot take: its size is not the screen's, its
 * pixels or table are missing, its stride is too small, an index lies
 * past its table, or the disposal fixed for the frame before leaves opaque
 * a pixel this frame shows transparent. Nothing is written then. */
#define WGX_BAD_FRAME ((WgxStatus)11)

typedef struct WgxWriter WgxWriter;

/* WgxCreateWriterW: replace an existing file of that name (whole, when
 * the animation is finished); without it an existing file is refused. */
#define WGX_WRITE_REPLACE 0x1u
/* Error diffusion (Floyd-Steinberg) for frames of more than 255 colours;
 * off by default: it lowers PSNR and codes larger. */
#define WGX_WRITE_DITHER 0x2u

typedef struct WgxWriterSettings {
    unsigned structSize;       /* set to sizeof(WgxWriterSettings) */
    unsigned width;            /* the logical screen, 1..65535 each way */
    unsigned height;
    /* As WgxDocumentInfo reads it back: WGX_LOOP_FOREVER, 0 (played once:
     * no loop extension) or 1..65535 plays after the first. */
    int repetitionCount;
    unsigned backgroundIndex;  /* 0..255, written as given (browsers ignore it) */
    unsigned alphaThreshold;   /* 0..256: alpha below it is transparent (0: none is) */
    unsigned flags;            /* WGX_WRITE_* */
} WgxWriterSettings;

/* The writer chooses the disposal that makes the next frame smallest. */
#define WGX_DISPOSE_AUTO (-1)

typedef struct WgxFrameSettings {
    unsigned structSize;       /* set to sizeof(WgxFrameSettings) */
    unsigned delayCs;          /* centiseconds, 0..65535 */
    int disposal;              /* WGX_DISPOSE_AUTO or WGX_DISPOSE_NONE..WGX_DISPOSE_PREVIOUS */
} WgxFrameSettings;

/* Receives the file's bytes in order; returns 0, or an error code of the
 * caller's that ends the writing (WGX_IO_ERROR, the code kept for
 * WgxWriterSystemError). */
typedef int(WGX_API *WgxWriteCallback)(void *context, const void *bytes, size_t size);

/* Creates a writer of a new GIF89a file at path (a wide path of any
 * length). The bytes go to a temporary file beside it, renamed to path by
 * WgxFinishWriter: nothing is under the name until the animation is
 * complete, and a writer closed unfinished leaves nothing behind. An
 * existing file is refused (WGX_IO_ERROR, ERROR_FILE_EXISTS) unless flags
 * has WGX_WRITE_REPLACE; it is then replaced only when the new one is
 * complete. On WGX_IO_ERROR, *systemError (when not NULL) is the system's
 * error; otherwise 0. */
WgxStatus WGX_API WgxCreateWriterW(const WCHAR *path, const WgxWriterSettings *settings, WgxWriter **writer,
                                   DWORD *systemError);

/* Creates a writer whose bytes go to write(context, ...). The global
 * colour table cannot be rewritten at the end there, so frames that bring
 * new colours take local tables: such files come out a little larger than
 * through a path or a seekable stream. */
WgxStatus WGX_API WgxCreateWriterOnCallback(WgxWriteCallback write, void *context, const WgxWriterSettings *settings,
                                            WgxWriter **writer);

#ifdef _WIN32
/* Creates a writer that writes to stream from its current position (the
 * stream is kept, not released, until WgxCloseWriter). A stream that can
 * seek gets its global table rewritten at the end, as a file does. */
WgxStatus WGX_API WgxCreateWriterOnStream(IStream *stream, const WgxWriterSettings *settings, WgxWriter **writer);
#endif

/* Adds a frame: the whole screen as it should be shown, width x height
 * BGRA pixels (row y at pixels + y * stride), alpha below the writer's
 * threshold transparent. frame may be NULL (delay 0, WGX_DISPOSE_AUTO).
 *
 * How frames are written: each frame after the first stores only the
 * rectangle it changes over what is shown, and pixels left as shown may
 * become transparent where that codes smaller. The first frame's colours
 * make the global table (exact when at most 255, or 256 without
 * transparency); a later frame uses it when every colour it paints is
 * there, adding its new ones while the table has room (files and
 * seekable streams: the table is written with room and rewritten at the
 * end), else takes a local table of exactly its colours; a frame that
 * paints more than 255 colours is quantised (the library's quantiser, 256
 * colours fitted to the frame). A frame is therefore shown exactly
 * whenever it paints at most 255 colours.
 *
 * The writer keeps a few screens of pixels, whatever the number of
 * frames; a frame is written when the next one comes (its disposal
 * chosen then), the last by WgxFinishWriter. A write that fails gives
 * WGX_IO_ERROR here or there. WGX_BAD_FRAME changes nothing. */
WgxStatus WGX_API WgxAddFrameBgra(WgxWriter *writer, const void *pixels, unsigned width, unsigned height,
                                  ptrdiff_t stride, const WgxFrameSettings *frame);

/* Adds a frame of one-byte indices into bgrxTable (tableEntries entries
 * of blue, green, red and one unused byte); transparentIndex is the index
 * shown transparent, or WGX_NO_TRANSPARENCY (-1). */
WgxStatus WGX_API WgxAddFrameIndexed(WgxWriter *writer, const unsigned char *indices, unsigned width, unsigned height,
                                     ptrdiff_t stride, const unsigned char *bgrxTable, unsigned tableEntries,
                                     int transparentIndex, const WgxFrameSettings *frame);

/* Writes the last frame and the trailer, and completes the file (renames
 * it to its name) or stream. WGX_BAD_ARGUMENT without a frame or when
 * called twice. */
WgxStatus WGX_API WgxFinishWriter(WgxWriter *writer);

/* After WGX_IO_ERROR: the system's error (GetLastError's code), the
 * stream's HRESULT or the callback's code; 0 otherwise. */
unsigned long WGX_API WgxWriterSystemError(const WgxWriter *writer);

/* Closes a writer (NULL is fine). Unfinished, its temporary file is
 * deleted; an existing file of the name is as it was. */
void WGX_API WgxCloseWriter(WgxWriter *writer);

#ifdef __cplusplus
}
#endif

#endif /* WINGIFX_WRITER_API_H */
