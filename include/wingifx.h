/*
 * wingifx.h - public interface of wingifx.dll, the companion of wingif.dll
 * for animated and transparent GIFs, read and shown as a web browser shows
 * them (frames composited onto the logical screen, disposal, transparency,
 * delays and loop counts).
 *
 * Conventions
 *   - C89, C99 and C++. Every function uses __stdcall on Windows and is
 *     exported undecorated (see wingifx.def); its name starts with Wgx.
 *   - Every function that can fail returns a WgxStatus; WgxStatusMessage
 *     gives its text. Running out of memory anywhere is WGX_NO_MEMORY: the
 *     library throws no exception and never ends the process. It keeps no
 *     per-thread state, shows no message box, cursor or progress window,
 *     and calls back only the cancel callback a caller gives in
 *     WgxOpenSettings.
 *   - Threads: a WgxDocument never changes after it is opened (an
 *     incremental one changes only inside WgxAppendData and WgxFinishData,
 *     which must not overlap any other call on it or its renderers); any
 *     number of threads may call the functions that take a const
 *     WgxDocument* on one document at the same time. A WgxRenderer holds the state of one
 *     playback (the canvas and the saved area of the frame on screen): use
 *     one renderer per thread (or guard it), any number per document. A
 *     document must outlive its renderers.
 *   - Pixels are 32-bit BGRA (blue in the lowest byte, as a 32-bit DIB
 *     holds them): a transparent pixel is 0,0,0,0; a coloured one has
 *     alpha 255. A GIF pixel is opaque or transparent, nothing between, so
 *     these bytes are straight and premultiplied BGRA at once: give them
 *     as they are to AlphaBlend (AC_SRC_ALPHA), to Direct2D's
 *     D2D1_ALPHA_MODE_PREMULTIPLIED or to WIC's PBGRA. Rows are top-down;
 *     a stride is the distance in bytes from one row's start to the next
 *     (negative for bottom-up memory).
 *   - Frames are numbered 0..frameCount-1.
 *
 * How files are read (the rules of web browsers; docs/wingifx-quirks.md has
 * the reasons and the whole list)
 *   - Canvas: the logical screen, grown to the right and bottom edges of
 *     the first frame when that frame reaches beyond it (so a 0 x 0 screen
 *     becomes the first frame's extent). Later frames are clipped to the
 *     canvas, partly or wholly.
 *   - Disposal (after a frame was shown): 0 and 1 and 4..7 keep it, 2
 *     clears its rectangle to transparent (not to the background colour),
 *     3 restores the canvas as it was before the frame (on the first frame:
 *     transparent).
 *   - A pixel whose index is the frame's transparent index leaves the
 *     canvas as it is. An index at or past the end of the colour table in
 *     use (or any index when the frame has no table at all) is opaque
 *     black.
 *   - Delays are reported in centiseconds as the file gives them.
 *     Browsers play a delay of 0 or 1 cs (10 ms or less) as 10 cs;
 *     WgxFrameInfo.playbackDelayMs applies that rule.
 *   - Loops: a NETSCAPE2.0 or ANIMEXTS1.0 application extension with a
 *     loop count of 0 plays forever, N plays N + 1 times; no extension
 *     plays once; of several, the last counts.
 *   - A file cut short or damaged keeps every frame before the damage; a
 *     frame whose image data is cut shows the rows that arrived. The
 *     document info says what was cut.
 */
#ifndef WINGIFX_H
#define WINGIFX_H

#include <stddef.h>
#ifdef _WIN32
#include <windows.h>
#include <objidl.h>
#define WGX_API __stdcall
#else
#define WGX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* 64-bit byte offsets, in a form C89 compilers accept. */
#if defined(_WIN32)
typedef unsigned __int64 WgxOffset;
#else
typedef unsigned long long WgxOffset;
#endif

/* ---- statuses ---------------------------------------------------------- */

typedef enum WgxStatus {
    WGX_OK = 0,
    WGX_NOT_GIF = 1,            /* no GIF87a/GIF89a signature or screen descriptor */
    WGX_TRUNCATED = 2,          /* the data ends before the block or image does */
    WGX_BAD_DATA = 3,           /* a block that a GIF cannot hold (bad introducer) */
    WGX_BAD_LZW = 4,            /* the frame's compressed data is broken */
    WGX_NO_MEMORY = 5,
    WGX_IO_ERROR = 6,           /* the system's error comes back through the call */
    WGX_BAD_ARGUMENT = 7,
    WGX_FRAME_OUT_OF_RANGE = 8,
    WGX_NO_FRAMES = 9,          /* the document holds no frame to render */
    WGX_TOO_LARGE = 10,         /* a size past what the call can address */
    WGX_BAD_FRAME = 11,         /* a frame the writer cannot take (see WgxAddFrameBgra) */
    WGX_WRITER_FAILED = 12,     /* the writer failed earlier: see the first error */
    WGX_OVER_BUDGET = 13,       /* past a limit: WgxOpenSettings (see WgxDocumentInfo.budgetLimit) or
                                   WgxWriterSettings.maximumBytes */
    WGX_CANCELLED = 14,         /* the settings' cancel flag or callback said stop */
    WGX_STATUS_FORCE_INT = 0x7FFFFFFF   /* keeps the enum the size of an int */
} WgxStatus;

/* The status's message, a static ASCII string ("Unknown status." for a
 * value not listed above). */
const char *WGX_API WgxStatusMessage(WgxStatus status);

/* ---- opening and closing documents ------------------------------------- */

typedef struct WgxDocument WgxDocument;

/* Memory the caller keeps alive and unchanged until the document is
 * closed (nothing is copied), or a copy the document owns. */
#define WGX_MEMORY_BORROW 0u
#define WGX_MEMORY_COPY   1u

/* Limits of what one document may cost, given when it is opened. A
 * zeroed struct (or a NULL settings pointer) takes every default; 0 in a
 * field takes that field's default, WGX_NO_LIMIT lifts it. Each limit is
 * checked before the allocation or the decoding it bounds. A file that
 * goes past one opens with the frames before the limit (a frame whose
 * data goes past a code limit keeps the sub-blocks that fit, as a cut
 * frame does): tailStatus is WGX_OVER_BUDGET and budgetLimit says which
 * limit (WGX_LIMIT_*). A render past maxRenderBytes returns
 * WGX_OVER_BUDGET and leaves the renderer usable.
 *
 * Defaults, and why (a browser-like application can keep them):
 *   maxCanvasPixels   2^28 (16384 x 16384): a canvas of 1 GiB of BGRA, far
 *                     above any screen; a 65535 x 65535 screen is 16 GiB.
 *   maxFrames         100000: 4 MB of frame records; at the fastest delay
 *                     browsers honour (20 ms) that is 33 minutes.
 *   maxRenderBytes    2^31: a canvas at the pixel limit and a disposal-3
 *                     restore area of the same size.
 *   maxFrameCodes     2^29: every pixel of a canvas at the pixel limit
 *                     coded alone, with a clear code every 254 codes.
 *   maxDocumentCodes  2^34: 32 such frames, or 5000 frames of 1920 x 1080
 *                     coded pixel by pixel.
 * Codes are counted from a frame's data before it is decoded: its data
 * bits divided by the width of its first code (minimum code size + 1),
 * the most codes the data can hold; so the limits bound the decoding
 * work (a code expands to at most 4096 pixels, and a frame's decoding
 * stops at its last row).
 *
 * Cancelling: when cancelFlag is not NULL, *cancelFlag is read (it may be
 * set from any thread), and when cancel is not NULL, cancel(cancelContext)
 * is called (on the thread of the call it cancels, non-zero = stop), at
 * least every 4096 decoded pixels, 32 KiB of a frame's data and 1024
 * blocks indexed. The call in
 * progress then returns WGX_CANCELLED: an open gives no document; a
 * render leaves the renderer usable (the next render starts again). The
 * callback may call the library, but not into what it is called for: an
 * append or finish of the document being appended to, a render of its
 * renderers, or a render of the renderer rendering give WGX_BAD_ARGUMENT. */
#define WGX_NO_LIMIT (~(WgxOffset)0)

#define WGX_LIMIT_NONE 0u
#define WGX_LIMIT_CANVAS_PIXELS 1u
#define WGX_LIMIT_FRAMES 2u
#define WGX_LIMIT_RENDER_BYTES 3u
#define WGX_LIMIT_FRAME_CODES 4u
#define WGX_LIMIT_DOCUMENT_CODES 5u

typedef int(WGX_API *WgxCancelCallback)(void *context);

typedef struct WgxOpenSettings {
    unsigned structSize;          /* set to sizeof(WgxOpenSettings) */
    unsigned maxFrames;           /* 0xFFFFFFFF: no limit */
    WgxOffset maxCanvasPixels;
    WgxOffset maxRenderBytes;
    WgxOffset maxFrameCodes;
    WgxOffset maxDocumentCodes;
    const volatile int *cancelFlag;   /* non-zero: cancel; NULL: none */
    WgxCancelCallback cancel;         /* NULL: none */
    void *cancelContext;
} WgxOpenSettings;

/* Opens size bytes at data. flags: WGX_MEMORY_BORROW or WGX_MEMORY_COPY.
 * On success *document is the new document; otherwise it is NULL. A file
 * whose tail is damaged still opens (see WgxDocumentInfo.tailStatus);
 * one with no usable screen descriptor gives WGX_NOT_GIF or
 * WGX_TRUNCATED. WGX_BAD_ARGUMENT: NULL data with a size, or a size that
 * runs past the end of the address space (no buffer's). */
WgxStatus WGX_API WgxOpenMemory(const void *data, size_t size, unsigned flags, WgxDocument **document);
/* WgxOpenMemory with settings (NULL: the defaults, as WgxOpenMemory). */
WgxStatus WGX_API WgxOpenMemoryEx(const void *data, size_t size, unsigned flags, const WgxOpenSettings *settings,
                                  WgxDocument **document);

#ifdef _WIN32
/* Opens a file by a wide path of any length (\\?\ paths included). The
 * file is indexed through large reads and stays open until the document is
 * closed, shared for reading only: others may read it meanwhile, nobody may
 * write it, so the document never changes. Rendering reads a frame's data
 * when it is drawn (WGX_IO_ERROR if that read fails). Only disk files
 * are read: a device or a pipe (NUL, COM1, AUX, nul.gif, \\.\pipe\...) is
 * refused at once with WGX_IO_ERROR and ERROR_INVALID_HANDLE, before any
 * read. On WGX_IO_ERROR, *systemError (when not NULL) is GetLastError's
 * code (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
 * ERROR_SHARING_VIOLATION...); otherwise 0. */
WgxStatus WGX_API WgxOpenFileW(const WCHAR *path, WgxDocument **document, DWORD *systemError);
WgxStatus WGX_API WgxOpenFileExW(const WCHAR *path, const WgxOpenSettings *settings, WgxDocument **document,
                                 DWORD *systemError);

/* Opens the bytes of stream from its current position to its end; the
 * stream is read (never written or kept) during the call, in reads of up
 * to 1 MiB until one gives no byte or S_FALSE. The size IStream::Stat
 * gives only hints at the buffer's first size (it is never allocated on
 * its word): memory follows the bytes the stream gives. On WGX_IO_ERROR,
 * *streamError (when not NULL) is the failing HRESULT, or E_UNEXPECTED
 * for a Read that reported more bytes than it was asked for. */
WgxStatus WGX_API WgxOpenStream(IStream *stream, WgxDocument **document, HRESULT *streamError);
WgxStatus WGX_API WgxOpenStreamEx(IStream *stream, const WgxOpenSettings *settings, WgxDocument **document,
                                  HRESULT *streamError);
#endif

/* ---- documents whose bytes arrive in pieces ---------------------------- */

/* An empty document that takes the file's bytes as they arrive, in pieces
 * of any size (a download, a socket), as browsers read them. After each
 * WgxAppendData the document says what the bytes so far hold, as
 * WgxOpenMemory of them would: the document info, and a frame for every
 * image whose descriptor has arrived (an extension, such as a comment or
 * the loop count, counts once it is whole). The frame still arriving has
 * WgxFrameInfo.complete = 0 and rowsWithData counting the rows decoded so
 * far (in the file's row order: an interlaced frame's rows of the passes
 * so far); a renderer draws those rows over the frames before it, as
 * browsers paint a frame still loading (rows not yet decoded show what
 * was under them; a frame that covers the canvas without transparency
 * shows them transparent; an interlaced first frame shows each decoded
 * row over the rows below it that later passes fill, as Chromium does). Earlier frames render exactly as in the whole
 * file. Each byte is scanned and decoded once: the frame in progress is
 * decoded as its sub-blocks arrive, into rows the document keeps (width x
 * height bytes) until the frame is complete.
 *
 * The bytes are copied into the document. A renderer may be created as
 * soon as the document exists; frames that have not arrived give
 * WGX_FRAME_OUT_OF_RANGE (no frame yet: WGX_NO_FRAMES). */
WgxStatus WGX_API WgxCreateIncrementalDocument(const WgxOpenSettings *settings, WgxDocument **document);

/* Adds size bytes (after those appended before) and reads what they
 * complete. WGX_OK also when the bytes end inside a block; WGX_NOT_GIF
 * once the first bytes cannot start a GIF (and for every append after:
 * the document holds no frame); WGX_CANCELLED; WGX_NO_MEMORY (the bytes
 * are not taken); WGX_BAD_ARGUMENT after WgxFinishData, and for a size
 * that runs past the end of the address space (no buffer's). Bytes after the trailer are kept
 * and counted in bytesCut as WgxOpenMemory counts them. */
WgxStatus WGX_API WgxAppendData(WgxDocument *document, const void *data, size_t size);

/* Says that no more bytes come. From then on the document is what
 * WgxOpenMemory of all the bytes gives (frames, infos, tailStatus); the
 * status is the one WgxOpenMemory would return (WGX_NOT_GIF or
 * WGX_TRUNCATED for bytes that hold no whole screen descriptor: the
 * document then holds no frame). Said again, or of a document that is
 * not incremental: WGX_BAD_ARGUMENT. */
WgxStatus WGX_API WgxFinishData(WgxDocument *document);

/* Closes a document (NULL is fine). Its renderers must be gone first. */
void WGX_API WgxCloseDocument(WgxDocument *document);

/* ---- describing documents and frames ----------------------------------- */

#define WGX_NO_TRANSPARENCY (-1)
#define WGX_LOOP_FOREVER (-1)

typedef struct WgxDocumentInfo {
    unsigned structSize;         /* set to sizeof(WgxDocumentInfo) before the call */
    unsigned frameCount;
    unsigned canvasWidth;        /* what renders: the screen grown to the first frame */
    unsigned canvasHeight;
    unsigned screenWidth;        /* the logical screen descriptor as written */
    unsigned screenHeight;
    unsigned backgroundIndex;    /* as written; browsers do not paint it */
    unsigned pixelAspect;        /* the aspect byte as written (0 = none given) */
    unsigned globalTableSize;    /* entries, 0 when there is no global table */
    int repetitionCount;         /* WGX_LOOP_FOREVER, or plays after the first (0 = once) */
    int hasLoopExtension;        /* 1 when NETSCAPE2.0/ANIMEXTS1.0 gave a loop count */
    unsigned loopCountAsWritten; /* that extension's count, 0 without one */
    unsigned commentCount;       /* comment extensions, see WgxGetComment */
    char version[4];             /* "87a" or "89a", terminated */
    /* What the end of the file was: WGX_OK for a trailer, or WGX_TRUNCATED
     * (data ended early, including a missing trailer after a complete
     * frame) / WGX_BAD_DATA (an unknown block). tailOffset is the byte
     * offset where reading stopped and bytesCut the bytes from there to
     * the end that no frame uses. */
    WgxStatus tailStatus;
    WgxOffset tailOffset;
    WgxOffset bytesCut;
    int lastFrameCut;            /* 1 when the last frame's image data is incomplete */
    /* Since the fields above (callers built before them pass their
     * smaller structSize and get the fields that fit): */
    unsigned budgetLimit;        /* with tailStatus WGX_OVER_BUDGET: the WGX_LIMIT_* reached */
    int loading;                 /* 1 for an incremental document before WgxFinishData */
} WgxDocumentInfo;

WgxStatus WGX_API WgxGetDocumentInfo(const WgxDocument *document, WgxDocumentInfo *info);

#define WGX_DISPOSE_NONE 0        /* not specified: keep */
#define WGX_DISPOSE_KEEP 1
#define WGX_DISPOSE_BACKGROUND 2  /* clear the frame's rectangle to transparent */
#define WGX_DISPOSE_PREVIOUS 3    /* restore the canvas from before the frame */

typedef struct WgxFrameInfo {
    unsigned structSize;        /* set to sizeof(WgxFrameInfo) before the call */
    int left;                   /* the frame's rectangle as written (may reach */
    int top;                    /*   past the canvas; rendering clips it)    */
    unsigned width;
    unsigned height;
    unsigned delayCs;           /* centiseconds as written, 0 without a GCE */
    unsigned playbackDelayMs;   /* what browsers wait: 100 for 0 or 1 cs */
    unsigned disposal;          /* 0..7 as written; see WGX_DISPOSE_* */
    int transparentIndex;       /* 0..255 or WGX_NO_TRANSPARENCY */
    int interlaced;
    int hasGraphicControl;      /* 1 when a graphic control extension precedes it */
    int userInput;              /* the GCE's user input flag */
    int hasLocalTable;
    unsigned localTableSize;    /* entries, 0 without a local table */
    unsigned minimumCodeSize;   /* the LZW minimum code size byte */
    int complete;               /* 0 when the file ends inside its image data */
    unsigned keyFrame;          /* the frame rendering it replays from after a jump */
    /* Since the fields above (an older, smaller structSize gets those): */
    unsigned rowsWithData;      /* rows its data holds, in the file's row order: height for a whole
                                   frame; for the frame still arriving of an incremental document,
                                   the rows decoded so far; for a cut one, the rows that decode */
} WgxFrameInfo;

WgxStatus WGX_API WgxGetFrameInfo(const WgxDocument *document, unsigned frame, WgxFrameInfo *info);

/* Copies a colour table as r,g,b triples into rgb (room for 768 bytes is
 * always enough) and sets *entries to its entry count. frame is a frame
 * number for its local table, or WGX_GLOBAL_TABLE. A table that is absent
 * gives *entries = 0 and WGX_OK. */
#define WGX_GLOBAL_TABLE 0xFFFFFFFFu
WgxStatus WGX_API WgxGetColorTable(const WgxDocument *document, unsigned frame, unsigned char *rgb,
                                   size_t capacity, unsigned *entries);

/* Copies comment number index (0..commentCount-1, in file order; its
 * sub-blocks joined) into buffer, at most capacity bytes, and sets *length
 * to the comment's full length. The text is not terminated. An index
 * past the last comment gives WGX_BAD_ARGUMENT. */
WgxStatus WGX_API WgxGetComment(const WgxDocument *document, unsigned index, char *buffer, size_t capacity,
                                size_t *length);

/* ---- decoding a frame's indices ---------------------------------------- */

/* Decodes frame's colour indices, width x height of its own rectangle
 * (not clipped), rows top-down in display order (interlacing undone),
 * into buffer: row y starts at buffer + y * stride, |stride| >= width;
 * bufferSize is the bytes the rows span from buffer (for a negative
 * stride: from the last row's start). Rows the data does not reach are
 * left as they were; the call then returns WGX_TRUNCATED or WGX_BAD_LZW
 * after writing the rows before. */
WgxStatus WGX_API WgxDecodeFrameIndices(const WgxDocument *document, unsigned frame, unsigned char *buffer,
                                        ptrdiff_t stride, size_t bufferSize);

/* ---- rendering composited frames --------------------------------------- */

typedef struct WgxRenderer WgxRenderer;

/* A renderer for one playback of document. */
WgxStatus WGX_API WgxCreateRenderer(const WgxDocument *document, WgxRenderer **renderer);
void WGX_API WgxDestroyRenderer(WgxRenderer *renderer);

/* Renders frame as the browser shows it (the canvas after frames
 * 0..frame) into pixels: canvasWidth x canvasHeight BGRA, row y at
 * pixels + y * stride, |stride| >= 4 * canvasWidth, bufferSize bytes
 * spanned as for WgxDecodeFrameIndices. Rendering frame n + 1 after
 * frame n costs one frame's work; any other frame replays from its key
 * frame (or from the frame on the canvas, when that is nearer). A frame
 * with broken or cut data renders the rows that decoded and returns
 * WGX_OK: the damage is in WgxFrameInfo.complete and the document info.
 * WGX_IO_ERROR: a file document's data could not be read; WGX_NO_MEMORY:
 * no room for the canvas. */
WgxStatus WGX_API WgxRenderFrame(WgxRenderer *renderer, unsigned frame, void *pixels, ptrdiff_t stride,
                                 size_t bufferSize);

/* Renders frame like WgxRenderFrame and gives a read-only view of the
 * renderer's canvas instead of a copy: *pixels and *stride stay valid until
 * the renderer's next call. */
WgxStatus WGX_API WgxRenderFrameView(WgxRenderer *renderer, unsigned frame, const void **pixels,
                                     ptrdiff_t *stride);

/* Lets the renderer keep canvases at frames spread evenly over the
 * animation, up to bytes of them (0, the default: none), so that going
 * back or jumping starts from the nearest one at or before the frame
 * (when that is nearer than the key frame): with room for n canvases, a
 * step back costs at most frameCount / n frames, half that on average.
 * A canvas is kept when rendering reaches a frame of an empty slot (one
 * whose disposal is not 3); what is kept counts in the document's
 * maxRenderBytes, and is kept only where it leaves the room a render may
 * still need (a restore area and a frame still arriving, a canvas each),
 * so that checkpoints never make a render WGX_OVER_BUDGET. Calling again
 * drops what is kept. */
WgxStatus WGX_API WgxSetCheckpointBudget(WgxRenderer *renderer, WgxOffset bytes);

/* WgxRenderFrameScaled: straight alpha instead of premultiplied. */
#define WGX_SCALED_STRAIGHT_ALPHA 0x1u

/* Renders frame (as WgxRenderFrame) at width x height (1..65535 each),
 * each output pixel the mean of the canvas area it covers (area
 * averaging; an output larger than the canvas repeats canvas pixels,
 * averaging at their edges), into pixels: row y at pixels + y * stride,
 * |stride| >= 4 * width, bufferSize bytes spanned as for
 * WgxDecodeFrameIndices. Where opaque and transparent pixels meet, an
 * output pixel is partly transparent: by default its BGRA is
 * premultiplied (colour channels already multiplied by alpha / 255, as
 * AlphaBlend, Direct2D and WIC's PBGRA take it); with
 * WGX_SCALED_STRAIGHT_ALPHA its colour is straight (divided by the
 * alpha; 0,0,0,0 where alpha is 0). The renderer keeps the scaled output
 * (4 x width x height bytes) and, playing on, makes again only the part
 * that covers what changed on the canvas. WGX_OVER_BUDGET: that output is
 * past the document's maxRenderBytes. */
WgxStatus WGX_API WgxRenderFrameScaled(WgxRenderer *renderer, unsigned frame, unsigned width, unsigned height,
                                       unsigned flags, void *pixels, ptrdiff_t stride, size_t bufferSize);

/* One frame without a renderer of the caller's: replays from the frame's
 * key frame in a renderer of its own (so it costs more than sequential
 * play). Safe from any thread. */
WgxStatus WGX_API WgxRenderDocumentFrame(const WgxDocument *document, unsigned frame, void *pixels,
                                         ptrdiff_t stride, size_t bufferSize);

#ifdef _WIN32
/* Renders frame into a new top-down 32-bit DIB section (BI_RGB,
 * biHeight = -canvasHeight; its pixels already are premultiplied, ready
 * for AlphaBlend with AC_SRC_ALPHA). The caller deletes *bitmap with
 * DeleteObject. A canvas of no pixels, or of more than 2 GiB (on x86 and
 * x64 alike), gives WGX_TOO_LARGE before anything is allocated or drawn. */
WgxStatus WGX_API WgxRenderFrameToDibSection(WgxRenderer *renderer, unsigned frame, HBITMAP *bitmap);

/* Renders frame into a new packed DIB: a movable global block holding a
 * BITMAPINFOHEADER (32 bpp, BI_RGB, negative height = top-down) followed
 * by the pixels. The caller frees *dib with GlobalFree. Sizes as for
 * WgxRenderFrameToDibSection. */
WgxStatus WGX_API WgxRenderFrameToPackedDib(WgxRenderer *renderer, unsigned frame, HGLOBAL *dib);
#endif

/* ---- writing animations ------------------------------------------------ */

typedef struct WgxWriter WgxWriter;

/* WgxCreateWriterW: replace an existing file of that name (whole, when
 * the animation is finished); without it an existing file is refused. */
#define WGX_WRITE_REPLACE 0x1u
/* Error diffusion (Floyd-Steinberg) for frames of more than 255 colours;
 * off by default: it lowers PSNR and codes larger. */
#define WGX_WRITE_DITHER 0x2u

/* An ordered dither for frames of more than 255 colours that is stable from
 * frame to frame (a pixel that stays the same keeps its index), for
 * animations; off by default. With WGX_WRITE_DITHER, error diffusion wins. */
#define WGX_WRITE_ORDERED_DITHER 0x4u

typedef struct WgxWriterSettings {
    /* sizeof(WgxWriterSettings), or WGX_WRITER_SETTINGS_SIZE_1 for a
     * struct that ends at flags (the fields after it take their defaults) */
    unsigned structSize;
    unsigned width;            /* the logical screen, 1..65535 each way */
    unsigned height;
    /* As WgxDocumentInfo reads it back: WGX_LOOP_FOREVER, 0 (played once:
     * no loop extension) or 1..65535 plays after the first. */
    int repetitionCount;
    unsigned backgroundIndex;  /* 0..255, written as given (browsers ignore it) */
    unsigned alphaThreshold;   /* 0..256: alpha below it is transparent (0: none is) */
    unsigned flags;            /* WGX_WRITE_* */
    /* 1..100, 0 for the default 100. 100 writes a frame exactly whenever it
     * paints at most 255 colours; lower levels let pixels that change less
     * than a bound keep what is shown, and lossy LZW take a nearby index
     * where that continues a code (docs/API.md has the table). */
    unsigned quality;
    unsigned maximumColours;   /* entries a colour table holds, 2..256; 0 for 256 */
    /* Worker threads that code frames: 0 for the machine's processors,
     * 1 for none (the calling thread only), at most 64 (a larger number
     * takes 64). The file is the same for any number. */
    unsigned threads;
    unsigned reserved;         /* 0 */
    /* 0, or the most bytes the file may have: the writer chooses the
     * quality (and the colour count) so that it fits, and WgxFinishWriter
     * gives WGX_OVER_BUDGET when even the smallest does not, with nothing
     * written under the caller's name. */
    WgxOffset maximumBytes;
} WgxWriterSettings;

/* The size of a WgxWriterSettings that ends at flags (earlier versions of
 * this header). */
#define WGX_WRITER_SETTINGS_SIZE_1 28u

/* The writer chooses the disposal that makes the next frame smallest. */
#define WGX_DISPOSE_AUTO (-1)

typedef struct WgxFrameSettings {
    unsigned structSize;       /* set to sizeof(WgxFrameSettings) */
    unsigned delayCs;          /* centiseconds, 0..65535 */
    int disposal;              /* WGX_DISPOSE_AUTO or WGX_DISPOSE_NONE..WGX_DISPOSE_PREVIOUS */
} WgxFrameSettings;

/* Receives the file's bytes in order; returns 0, or an error code of the
 * caller's that ends the writing (WGX_IO_ERROR, whatever the code, 8
 * included; the code kept for WgxWriterSystemError). It must not close
 * the writer it writes for; calls of that writer's WgxAddFrame* and
 * WgxFinishWriter from it give WGX_BAD_ARGUMENT and change nothing. */
typedef int(WGX_API *WgxWriteCallback)(void *context, const void *bytes, size_t size);

#ifdef _WIN32
/* Creates a writer of a new GIF89a file at path (a wide path of any
 * length; a relative one is made absolute here). The bytes go to a
 * temporary file of a short name of its own (~wgxXXXXXXXX.tmp) in the
 * same folder, renamed to path by WgxFinishWriter: nothing is under the
 * name until the animation is complete, a writer closed unfinished leaves
 * nothing behind, and any name the folder takes (up to 255 characters)
 * can be written. What is at path is refused here, before any frame,
 * with WGX_IO_ERROR and the system's error: an existing file or directory
 * (ERROR_FILE_EXISTS) unless flags has WGX_WRITE_REPLACE; with it a
 * directory (ERROR_ACCESS_DENIED), while a file is replaced only when the
 * new one is complete; a device or a pipe (ERROR_INVALID_HANDLE) always,
 * also a device's name where no such device is (COM9, lpt9.gif);
 * a missing folder gives ERROR_PATH_NOT_FOUND, a name of more than 255
 * characters ERROR_FILENAME_EXCED_RANGE. On WGX_IO_ERROR,
 * *systemError (when not NULL) is the system's error; otherwise 0. */
WgxStatus WGX_API WgxCreateWriterW(const WCHAR *path, const WgxWriterSettings *settings, WgxWriter **writer,
                                   DWORD *systemError);
#endif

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
 * colours fitted to the frame; 255 and a transparent index when it needs
 * transparency anywhere). At quality 100 a frame is therefore shown
 * exactly whenever it paints at most 255 colours. What changed is decided
 * against the frame given before, not against what is shown: a pixel
 * whose colour is as it was when last painted keeps what is shown (so the
 * static parts of a quantised picture never change on screen), within a
 * tolerance that grows as quality goes down. Below quality 100, lossy LZW
 * also lets a pixel take a nearby index where that continues a code.
 *
 * The writer keeps a few screens of pixels, whatever the number of
 * frames; a frame is written when the next one comes (its disposal
 * chosen then), the last by WgxFinishWriter. A write that fails gives
 * WGX_IO_ERROR (or WGX_NO_MEMORY) here or there; the writer then takes
 * nothing more: every later call gives WGX_WRITER_FAILED, and
 * WgxWriterSystemError keeps the first error's code. WGX_BAD_FRAME
 * (nothing is written or changed): the frame's size is not the screen's,
 * pixels or table are NULL, |stride| is too small or the rows cannot be
 * addressed (|stride| x (height - 1) + the row's bytes past the address
 * space), an index lies past the table, the delay or disposal is out of
 * range, or the disposal fixed for the frame before leaves opaque a pixel
 * this frame shows transparent. */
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
 * called twice; WGX_WRITER_FAILED after a failed write; WGX_OVER_BUDGET
 * when no quality fits maximumBytes (nothing is then written to the
 * callback or stream, nor left under the file's name). */
WgxStatus WGX_API WgxFinishWriter(WgxWriter *writer);

/* After WGX_IO_ERROR (and WGX_WRITER_FAILED that follows it): the first
 * failed write's system error (GetLastError's code), the stream's HRESULT
 * or the callback's code. After WGX_OVER_BUDGET: the fewest bytes any
 * quality reached (at most 0xFFFFFFFF). 0 otherwise. */
unsigned long WGX_API WgxWriterSystemError(const WgxWriter *writer);

/* Closes a writer (NULL is fine). Unfinished, its temporary file is
 * deleted; an existing file of the name is as it was. */
void WGX_API WgxCloseWriter(WgxWriter *writer);

/* ---- editing without re-encoding --------------------------------------- */

/* An edit writes a document as a new file, changing what it is asked to
 * and copying the rest byte for byte: the loop count, any frame's delay
 * and disposal, comments (removed, one added), application extensions
 * (kept, unknown ones included, or dropped), and the frames (dropped,
 * picked, reordered, repeated). A frame keeps its image data as it is
 * whenever it shows on screen what it showed in the document; one drawn
 * over something else now (a frame before it was dropped, say) is
 * re-encoded over what the new file shows, as WgxAddFrameBgra codes a
 * frame (exact up to 255 colours in what it changes). So setting the
 * loop count changes only the loop extension's bytes, setting delays only
 * the graphic control extensions'. Zero-filled settings copy the file as
 * it is (a damaged one ends, with a trailer, after its last whole frame;
 * a frame cut short is re-encoded as it shows). */

/* WgxEditFrame.flags: which values replace the file's. */
#define WGX_EDIT_SET_DELAY    0x1u
#define WGX_EDIT_SET_DISPOSAL 0x2u

typedef struct WgxEditFrame {
    unsigned sourceFrame;      /* the document's frame shown here */
    unsigned flags;            /* WGX_EDIT_SET_* */
    unsigned delayCs;          /* with WGX_EDIT_SET_DELAY: 0..65535 */
    unsigned disposal;         /* with WGX_EDIT_SET_DISPOSAL: WGX_DISPOSE_NONE..WGX_DISPOSE_PREVIOUS */
} WgxEditFrame;

/* WgxEditSettings.flags (WGX_WRITE_REPLACE, WGX_WRITE_DITHER and
 * WGX_WRITE_ORDERED_DITHER apply as for a writer: the first to
 * WgxEditToFileW, the dithers to re-encoded frames). */
#define WGX_EDIT_SET_LOOP          0x100u  /* repetitionCount replaces the loop count */
#define WGX_EDIT_REMOVE_COMMENTS   0x200u  /* the file's comments are left out */
#define WGX_EDIT_DROP_APPLICATIONS 0x400u  /* application extensions other than the loop's are left out */

typedef struct WgxEditSettings {
    unsigned structSize;       /* set to sizeof(WgxEditSettings) */
    unsigned flags;            /* WGX_EDIT_*, WGX_WRITE_REPLACE, WGX_WRITE_DITHER, WGX_WRITE_ORDERED_DITHER */
    /* With WGX_EDIT_SET_LOOP, as WgxWriterSettings takes it:
     * WGX_LOOP_FOREVER, 0 (no loop extension: played once) or 1..65535
     * plays after the first. A loop extension of the file has its count
     * changed in place; without one, one is added after the global table. */
    int repetitionCount;
    /* The new file's frames in order (frameCount of them, at least one),
     * or NULL (with frameCount 0) for the document's frames as they are;
     * a list without a count, or a count without a list: WGX_BAD_ARGUMENT. */
    const WgxEditFrame *frames;
    unsigned frameCount;
    /* A comment added after the global table (NULL: none), commentLength
     * bytes, any bytes (a length past the end of the address space:
     * WGX_BAD_ARGUMENT). */
    const char *comment;
    size_t commentLength;
    /* Re-encoding: with a crop, a size, or the writer's settings below
     * (without WGX_EDIT_OPTIMIZE), every frame is composited as the
     * document shows it, cut to the crop (frames that then change nothing
     * are dropped, their delay joining the frame before), resized by area
     * averaging, and written anew by the animation writer (as
     * WgxAddFrameBgra); comments and application extensions stay as asked
     * above. A canvas of no pixels cannot be re-encoded: WGX_BAD_ARGUMENT. */
    unsigned cropLeft, cropTop;  /* a rectangle of the canvas, */
    unsigned cropWidth;          /*   cropWidth 0: the whole canvas */
    unsigned cropHeight;
    unsigned width, height;      /* the new size, 1..65535; both 0: the crop's; one 0: keeps the aspect */
    /* The writer's settings, as WgxWriterSettings has them (0: its default). */
    unsigned quality;
    unsigned maximumColours;
    unsigned threads;
    WgxOffset maximumBytes;      /* the whole file's, extensions included */
} WgxEditSettings;

/* WgxEditSettings.flags: optimise. Besides the edit's own file (frames
 * copied), the animation writer codes every frame anew (with the quality,
 * colour and byte settings); frame by frame the smaller coding is kept
 * wherever both leave the same canvas before the frame, the writer's only
 * where it shows exactly what the document shows unless a lossy setting
 * was asked for. The result is never larger than the edit's own file and,
 * lossless, shows the same frames. Under maximumBytes, when neither
 * coding fits: WGX_OVER_BUDGET, nothing written. */
#define WGX_EDIT_OPTIMIZE 0x800u

/* The edit of document into the sinks of a writer: a file (written under
 * a temporary name and renamed; an existing one refused without
 * WGX_WRITE_REPLACE, with ERROR_FILE_EXISTS), a callback, or a stream
 * from its position. settings may be NULL (a copy). WGX_BAD_ARGUMENT for
 * settings out of range, WGX_FRAME_OUT_OF_RANGE for a frame the document
 * does not have, WGX_NO_FRAMES for a document without frames,
 * WGX_BAD_FRAME when the frames as ordered cannot be shown (a
 * frame shows transparent a pixel that stays opaque whatever the frame
 * before disposes), WGX_TOO_LARGE when frames change (or one cut short
 * is re-encoded) on a canvas that a screen descriptor cannot say (a
 * first frame that grew it past 65535),
 * WGX_IO_ERROR (*systemError: the system's error, the
 * callback's code or the stream's HRESULT) when reading the document or
 * writing fails; nothing is left under the file's name then. The
 * document may be used by other threads meanwhile. */
#ifdef _WIN32
WgxStatus WGX_API WgxEditToFileW(const WgxDocument *document, const WgxEditSettings *settings, const WCHAR *path,
                                 DWORD *systemError);
WgxStatus WGX_API WgxEditToStream(const WgxDocument *document, const WgxEditSettings *settings, IStream *stream,
                                  HRESULT *streamError);
#endif
WgxStatus WGX_API WgxEditToCallback(const WgxDocument *document, const WgxEditSettings *settings,
                                    WgxWriteCallback write, void *context, unsigned long *callbackError);

#ifdef __cplusplus
}
#endif

#endif /* WINGIFX_H */
