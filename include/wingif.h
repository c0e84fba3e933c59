/*
 * wingif.h - public interface of wingif.dll, a Windows library (x86 and
 * x64, one header for both) that reads and writes GIF images.
 *
 * Every function uses the standard Windows calling convention (__stdcall,
 * which on x64 is the one x64 convention) and is exported undecorated at a
 * fixed ordinal (see wingif.def), the same on both architectures.
 * Functions that take a path exist as a wide form (...W) and an ANSI form
 * (...A); the ANSI form converts the path with the ANSI code page and calls
 * the wide form.
 *
 * Outcomes: most functions leave their outcome in the calling thread's
 * error code, which GifError() reads. Each thread has its own code.
 *
 * The system's error: the functions that open, read or write a file
 * (marked "System error" below) also leave in GetLastError() why a file
 * call failed, beside their code: ERROR_FILE_NOT_FOUND,
 * ERROR_PATH_NOT_FOUND (no such folder), ERROR_ACCESS_DENIED,
 * ERROR_SHARING_VIOLATION (in use by another program), ERROR_FILE_EXISTS
 * (the output exists), ERROR_DISK_FULL, ERROR_INVALID_HANDLE (a device or
 * a pipe, refused), ERROR_HANDLE_EOF (the file ends too early), or the
 * error of a read or write that failed. It is 0 when no file call failed:
 * after a success, and after a failure of another kind (not a GIF, an
 * index, no memory, a path too long for the handle). Read it right after
 * the call; GifError, SetGifError and GifErrorString with a buffer leave
 * it as it is.
 *
 * Error codes (messages as GifErrorString gives them):
 *   0  GIF_OK                "Operation was successful."
 *   1  GIF_ERR_NO_MEMORY     "Not enough memory."
 *   2  GIF_ERR_BAD_MODE      "Not G_READ or G_CREAT in OpenGifFile()."   (never set by the library)
 *   3  GIF_ERR_INDEX         "Image data index is out of range."
 *   4  GIF_ERR_STRIP         "Strip index is out of range."             (never leaves the library)
 *   5  GIF_ERR_EOF           "Unexpected end of file in reading data."  (also: cannot open/create/write)
 *   6  GIF_ERR_IO            "General I/O error in reading or writting." (never set by the library)
 *   7  GIF_ERR_PATH          "Pathname is longer than MAXPATH."         (150 characters or more)
 *   8  GIF_ERR_FORMAT        "File has not a valid GIF format."
 *   9  GIF_ERR_CODEC         "Error during compression or decompression."
 *  10  GIF_ERR_COLOR         "Color format is not supported."           (also: clipboard unusable)
 *  11  GIF_ERR_FEW_COLORS    "Too few color info."                      (never set by the library)
 * A line callback's own non-zero result (other than 3) also becomes the
 * error code of the decode that it stopped.
 */
#ifndef WINGIF_H
#define WINGIF_H

#include <stddef.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- error codes ------------------------------------------------------- */
#define GIF_OK              0
#define GIF_ERR_NO_MEMORY   1
#define GIF_ERR_BAD_MODE    2
#define GIF_ERR_INDEX       3
#define GIF_ERR_STRIP       4
#define GIF_ERR_EOF         5
#define GIF_ERR_IO          6
#define GIF_ERR_PATH        7
#define GIF_ERR_FORMAT      8
#define GIF_ERR_CODEC       9
#define GIF_ERR_COLOR      10
#define GIF_ERR_FEW_COLORS 11

/* The message GifErrorString gives when neither the code passed nor the
 * thread's code is one of 0..11 (a line callback's own value). */
#define GIF_UNKNOWN_ERROR_MESSAGE "Unknown error code."

/* Room for every message of GifErrorString, terminator included. */
#define GIF_ERROR_MESSAGE_SIZE 43

/* Longest path a file handle stores, terminator excluded. */
#define GIF_MAX_PATH_CHARS 149

/* Number of image slots of a file handle. */
#define GIF_MAX_IMAGES 1000

/* Modes of OpenGifFileW. */
#define GIF_OPEN_READ        0  /* open and index an existing file */
#define GIF_OPEN_READ_OR_NEW 2  /* as 0 when the file exists, else as 3 */
#define GIF_OPEN_CREATE      3  /* prepare an empty record for a new file */

/* ---- records ------------------------------------------------------------- */
/* Colour tables hold 256 entries of 3 bytes, blue, green, red each (the
 * order of an RGBQUAD without its reserved byte). Flags are non-zero when set. */
#pragma pack(push, 1)

typedef struct GifGlobalInfo {     /* 1083 bytes */
    WCHAR  fileName[150];          /*    0: path, zero-terminated          */
    WORD   screenWidth;            /*  300 */
    WORD   screenHeight;           /*  302 */
    BYTE   bitsPerPixel;           /*  304: global table size as 2^n, 1..8 */
    INT32  hasColorMap;            /*  305: flag                           */
    BYTE   colorResolution;        /*  309: 1..8                           */
    WORD   colorCount;             /*  310: 2^bitsPerPixel                 */
    BYTE   background;             /*  312: background colour index        */
    BYTE   colorMap[768];          /*  313: B,G,R per entry                */
    WORD   imageCount;             /* 1081: image slots in use, 0..1000    */
} GifGlobalInfo;

typedef struct GifLocalInfo {      /* 788 bytes */
    WORD   left;                   /*   0 */
    WORD   top;                    /*   2 */
    WORD   width;                  /*   4 */
    WORD   height;                 /*   6 */
    INT32  hasColorMap;            /*   8: flag                            */
    INT32  interlaced;             /*  12: flag                            */
    WORD   bitsPerPixel;           /*  16: local table size as 2^n, 1..8   */
    WORD   colorCount;             /*  18 */
    BYTE   colorMap[768];          /*  20: B,G,R per entry                 */
} GifLocalInfo;

#pragma pack(pop)

/*
 * LineCallback: called once per row by DecodeGifImage (the row to take) and
 * EncodeGifImage (the row to supply). line is the row area, packed at 1, 4
 * or 8 bits a pixel, leftmost pixel in the most significant bits; it may be
 * read or written up to 16 bytes past the row. row is the row index, 0 at
 * the top. Return 0 to go on, 3 to end the image as a success, any other
 * value to fail (a decode then reports that value as its error code).
 */
typedef int (WINAPI *LineCallback)(BYTE *line, int row, void *context);

#pragma pack(push, 1)

/* Context of GetDIBLine and SetDIBLine; the callback's context argument is
 * the HGLOBAL of a movable block holding this record. */
typedef struct BitmapLineContext { /* 32 bytes on x86, 44 on x64    */
    HBITMAP bitmap;                /*  0 */
    HGLOBAL bitmapInfo;            /*  4, x64  8: BITMAPINFO describing the rows */
    HDC     dc;                    /*  8, x64 16 */
    DWORD   colorUse;              /* 12, x64 24: DIB_RGB_COLORS or DIB_PAL_COLORS */
    DWORD   reserved[4];           /* 16, x64 28 */
} BitmapLineContext;

/* Context of DllFlushGifLineDIB and DllFillGifLineDIB; the callback's
 * context argument is the address of this record. */
typedef struct DibLineContext {    /* 32 bytes on x86, 40 on x64    */
    DWORD        reserved[3];      /*  0 */
    INT32        stride;           /* 12: bytes from one scan line to the next */
    BYTE        *bits;             /* 16: scan line 0 (the bottom row)    */
    INT32        height;           /* 20, x64 24: scan lines              */
    INT32        rowBytes;         /* 24, x64 28: bytes copied per row    */
    LineCallback userCallback;     /* 28, x64 32: called first for each row, or NULL */
} DibLineContext;

#pragma pack(pop)

/* Layout checks for compilers that have static assertions (C11, C++11);
 * C89/C99 and C++98 compilers skip them. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
#define WINGIF_STATIC_ASSERT(c, m) static_assert(c, m)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define WINGIF_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

#ifdef WINGIF_STATIC_ASSERT

WINGIF_STATIC_ASSERT(sizeof(GifGlobalInfo) == 1083, "GifGlobalInfo is 1083 bytes");
WINGIF_STATIC_ASSERT(offsetof(GifGlobalInfo, screenWidth) == 300, "screenWidth at 300");
WINGIF_STATIC_ASSERT(offsetof(GifGlobalInfo, bitsPerPixel) == 304, "bitsPerPixel at 304");
WINGIF_STATIC_ASSERT(offsetof(GifGlobalInfo, hasColorMap) == 305, "hasColorMap at 305");
WINGIF_STATIC_ASSERT(offsetof(GifGlobalInfo, colorResolution) == 309, "colorResolution at 309");
WINGIF_STATIC_ASSERT(offsetof(GifGlobalInfo, colorCount) == 310, "colorCount at 310");
WINGIF_STATIC_ASSERT(offsetof(GifGlobalInfo, background) == 312, "background at 312");
WINGIF_STATIC_ASSERT(offsetof(GifGlobalInfo, colorMap) == 313, "colorMap at 313");
WINGIF_STATIC_ASSERT(offsetof(GifGlobalInfo, imageCount) == 1081, "imageCount at 1081");
WINGIF_STATIC_ASSERT(sizeof(GifLocalInfo) == 788, "GifLocalInfo is 788 bytes");
WINGIF_STATIC_ASSERT(offsetof(GifLocalInfo, hasColorMap) == 8, "hasColorMap at 8");
WINGIF_STATIC_ASSERT(offsetof(GifLocalInfo, interlaced) == 12, "interlaced at 12");
WINGIF_STATIC_ASSERT(offsetof(GifLocalInfo, bitsPerPixel) == 16, "bitsPerPixel at 16");
WINGIF_STATIC_ASSERT(offsetof(GifLocalInfo, colorCount) == 18, "colorCount at 18");
WINGIF_STATIC_ASSERT(offsetof(GifLocalInfo, colorMap) == 20, "colorMap at 20");
/* The line contexts hold handles and pointers, so their layout is one per
 * architecture; packed at 1, every pointer still falls on its natural
 * alignment. */
#if defined(_WIN64)
WINGIF_STATIC_ASSERT(sizeof(BitmapLineContext) == 44, "BitmapLineContext is 44 bytes on x64");
WINGIF_STATIC_ASSERT(offsetof(BitmapLineContext, bitmapInfo) == 8, "bitmapInfo at 8 on x64");
WINGIF_STATIC_ASSERT(offsetof(BitmapLineContext, dc) == 16, "dc at 16 on x64");
WINGIF_STATIC_ASSERT(offsetof(BitmapLineContext, colorUse) == 24, "colorUse at 24 on x64");
WINGIF_STATIC_ASSERT(offsetof(BitmapLineContext, reserved) == 28, "reserved at 28 on x64");
WINGIF_STATIC_ASSERT(sizeof(DibLineContext) == 40, "DibLineContext is 40 bytes on x64");
WINGIF_STATIC_ASSERT(offsetof(DibLineContext, stride) == 12, "stride at 12 on x64");
WINGIF_STATIC_ASSERT(offsetof(DibLineContext, bits) == 16, "bits at 16 on x64");
WINGIF_STATIC_ASSERT(offsetof(DibLineContext, height) == 24, "height at 24 on x64");
WINGIF_STATIC_ASSERT(offsetof(DibLineContext, rowBytes) == 28, "rowBytes at 28 on x64");
WINGIF_STATIC_ASSERT(offsetof(DibLineContext, userCallback) == 32, "userCallback at 32 on x64");
#elif defined(_WIN32)
WINGIF_STATIC_ASSERT(sizeof(BitmapLineContext) == 32, "BitmapLineContext is 32 bytes on x86");
WINGIF_STATIC_ASSERT(offsetof(BitmapLineContext, bitmapInfo) == 4, "bitmapInfo at 4 on x86");
WINGIF_STATIC_ASSERT(offsetof(BitmapLineContext, dc) == 8, "dc at 8 on x86");
WINGIF_STATIC_ASSERT(offsetof(BitmapLineContext, colorUse) == 12, "colorUse at 12 on x86");
WINGIF_STATIC_ASSERT(offsetof(BitmapLineContext, reserved) == 16, "reserved at 16 on x86");
WINGIF_STATIC_ASSERT(sizeof(DibLineContext) == 32, "DibLineContext is 32 bytes on x86");
WINGIF_STATIC_ASSERT(offsetof(DibLineContext, stride) == 12, "stride at 12 on x86");
WINGIF_STATIC_ASSERT(offsetof(DibLineContext, bits) == 16, "bits at 16 on x86");
WINGIF_STATIC_ASSERT(offsetof(DibLineContext, height) == 20, "height at 20 on x86");
WINGIF_STATIC_ASSERT(offsetof(DibLineContext, rowBytes) == 24, "rowBytes at 24 on x86");
WINGIF_STATIC_ASSERT(offsetof(DibLineContext, userCallback) == 28, "userCallback at 28 on x86");
#endif
#endif /* WINGIF_STATIC_ASSERT */

/* ---- errors and version ---------------------------------------------------- */

/* The calling thread's error code. Changes nothing. A thread whose
 * per-thread record cannot be allocated reads 1 (GIF_ERR_NO_MEMORY); every
 * export then fails as its result allows, writing nothing. */
int WINAPI GifError(void);

/* Sets the thread's error code to code when 0 <= code <= 11 (other values
 * change nothing). Returns the code as it was before the call (1, storing
 * nothing, when the thread's record cannot be allocated). */
int WINAPI SetGifError(int code);

/* Message of code (0..11), else of the thread's current code, else
 * GIF_UNKNOWN_ERROR_MESSAGE. With a buffer (43 bytes hold every message) it
 * copies the message there and returns buffer; with NULL it shows the
 * message in a box captioned "GIF error" and returns NULL once it is closed.
 * The thread's code is not changed.
 * A code outside 0..11 is never refused and never gives an empty or
 * invented text: it stands for "the thread's last outcome" (so
 * GifErrorString(buffer, -1) describes the last failure, as older callers
 * expect), which is a message of the table when that outcome is one of
 * 0..11; when it is not either (a line callback's own value, kept by the
 * decode it stopped), the text is GIF_UNKNOWN_ERROR_MESSAGE. So a code
 * saved earlier and passed later gives the current outcome's message only
 * when it is not one of 0..11: keep the text, not the number, of a failure
 * you report later. An unknown code on a thread whose record cannot be
 * allocated gives NULL with nothing written or shown. */
char *WINAPI GifErrorString(char *buffer, int code);

/* Copies "Version 12.57": size >= 14 with its terminator, 1..13 the first
 * size characters without one, size <= 0 nothing. */
void WINAPI GetToviGIFFVersion(char *buffer, int size);

/* ---- file handle and descriptions -------------------------------------- */

/* Opens path. mode 0: check and index an existing GIF87a/89a file (up to
 * 1000 images); mode 2: as 0 when the file exists, else as 3; any other
 * mode: an empty record for a file still to be written. Returns a new
 * handle, or NULL with code 1 (no memory), 5 (cannot open or read; short
 * screen descriptor or global table), 7 (path of 150 characters or more),
 * 8 (not a GIF signature). Clears the code on success. A file that ends
 * anywhere after its global table is indexed as far as it goes (an image
 * cut inside keeps the data that is present); a read that fails is code 5.
 * Files with more than 1000 images keep the first 1000. A file not
 * written in the last 2 seconds stays in memory with the handle for its
 * decodes, until CloseGifFile or a rename (ModiGifFileInfoW), when it is
 * of 64 KiB or less, or of up to 8 MiB in images of 16 KiB or less on
 * average.
 * System error: that of the open or read when code 5 (ERROR_HANDLE_EOF
 * for a file that ends too early), ERROR_INVALID_HANDLE for a device also
 * in mode 2; 0 in mode 3. */
HGLOBAL WINAPI OpenGifFileW(LPCWSTR path, int mode);
HGLOBAL WINAPI OpenGifFileA(LPCSTR path, int mode);

/* A handle that is not one of this library's records (or a null info
 * pointer) is refused by the functions below and by DecodeGifImage: 0,
 * with code 3 where the function reports codes (EncodeGifImage and the
 * queries leave the code unchanged); nothing is touched. */

/* Releases the handle, every image description in it and the file's kept
 * bytes. Returns 1 (also
 * for NULL, which does nothing), or 0 for a handle that is not a record. */
int WINAPI CloseGifFile(HGLOBAL gif);

/* Releases the description of image slot index (0..999); the slot stays
 * counted. Returns 1, or 0 with code 3 for an index outside 0..999. */
int WINAPI DropGifImage(HGLOBAL gif, int index);

/* Copies the 1083-byte global description out. Returns 1; code unchanged. */
int WINAPI GetGifGlobalInfo(HGLOBAL gif, GifGlobalInfo *info);

/* Copies image index's description out. Returns 1, or 0 (no code set,
 * info untouched) for an index outside 0..imageCount-1 or a dropped slot. */
int WINAPI GetGifLocalInfo(HGLOBAL gif, int index, GifLocalInfo *info);

/* Copies every field but fileName into the record, imageCount included.
 * Returns 1; code 0. */
int WINAPI DefineGifGlobalInfo(HGLOBAL gif, const GifGlobalInfo *info);

/* Stores a copy of info in slot index (0..999). Returns 1 (code 0), or 0
 * with code 3 (index out of range) or 1 (no memory). imageCount is not
 * changed. */
int WINAPI DefineGifLocalInfo(HGLOBAL gif, int index, const GifLocalInfo *info);

/* Renames the file of the handle (NULL: no change). Returns 1, or 0 with
 * code 7 when path has 150 characters or more; the code is not cleared. */
int WINAPI ModiGifFileInfoW(HGLOBAL gif, LPCWSTR path);
int WINAPI ModiGifFileInfoA(HGLOBAL gif, LPCSTR path);

/* Number of images in the file at path, or -1 with the code of
 * OpenGifFileW (mode 0). System error: as OpenGifFileW's. */
int WINAPI GetNumberOfImagesInGifFileW(LPCWSTR path);
int WINAPI GetNumberOfImagesInGifFileA(LPCSTR path);

/* ---- codec ----------------------------------------------------------------- */

/* Decodes image index of gif, handing each row with its row index to
 * callback (sequential or interlaced order, as the file stores them).
 * showProgress non-zero shows a progress bar. Returns 1 (code 0; also when
 * the callback returned 3), or 0 with code 3 (bad handle, index or
 * callback), 5 (file cannot be opened or read), 1 (no memory), 9 (broken
 * data), or the callback's own non-zero result. The data comes from the
 * bytes the open kept while the file still has the size and last-write
 * time it had then (one GetFileAttributesExW by name); otherwise, and for
 * files that were not kept, from the file now under that name. System
 * error: that of the open or read when code 5 (ERROR_FILE_NOT_FOUND for a
 * file gone since it was opened, ERROR_HANDLE_EOF for data cut short). */
BOOL WINAPI DecodeGifImage(HGLOBAL gif, int index, void *callbackContext,
                           LineCallback callback, int showProgress);

/* Creates the file named in gif (never overwriting one) and writes a
 * single-image GIF87a file from the global description and image slot
 * index, asking callback for rows 0..height-1. Returns 1 (code 0), or 0
 * with code 3 (index, no row, no callback), 5 (file exists, cannot be
 * created or written), 1 (no memory), 9 (no pixel, a later row failed,
 * write failed), 10 (descriptions a GIF cannot hold), or the callback's
 * value when it fails on the first row. A null gif or an empty slot
 * returns 0 with the code unchanged. A failed encode deletes the file it
 * created. Devices and pipes (NUL, COM1) are refused with 5. System
 * error: that of the create or write that failed (ERROR_FILE_EXISTS,
 * ERROR_PATH_NOT_FOUND, ERROR_DISK_FULL, ERROR_INVALID_HANDLE...), with
 * code 5 or 9. */
BOOL WINAPI EncodeGifImage(HGLOBAL gif, int index, void *callbackContext,
                           LineCallback callback, int showProgress);

/* ---- line callbacks (pass them to DecodeGifImage/EncodeGifImage) ------ */

/* Decode side: stores the row into scan line biHeight-1-row of a bitmap.
 * context: HGLOBAL of a BitmapLineContext. Returns 0. */
int WINAPI SetDIBLine(BYTE *line, int row, void *context);
/* Encode side: reads scan line biHeight-1-row of a bitmap into line. */
int WINAPI GetDIBLine(BYTE *line, int row, void *context);
/* Decode side: calls userCallback, then copies rowBytes bytes into scan
 * line height-1-row of the pixel array. context: DibLineContext*. */
int WINAPI DllFlushGifLineDIB(BYTE *line, int row, void *context);
/* Encode side: calls userCallback, then copies rowBytes bytes from scan
 * line height-1-row into line. */
int WINAPI DllFillGifLineDIB(BYTE *line, int row, void *context);
/* All four skip a row outside 0..height-1 (biHeight for the bitmap
 * callbacks); the DIB callbacks copy at most |stride| bytes of a row. */

/* ---- loading ---------------------------------------------------------- */

/* Loads image index of path into a bitmap of the logical screen's size
 * (*errorOut receives the thread's code; errorOut may be NULL). Returns the bitmap or
 * NULL; code 1 also when the bitmap cannot be created. An image smaller
 * than the screen or offset in it is placed at its left, top and clipped
 * at the edges; the rest of the bitmap stays as created. System error:
 * that of the open or read when the code is 5. */
HBITMAP WINAPI LoadGIFIntoBitmapW(LPCWSTR path, int index, int *errorOut);
HBITMAP WINAPI LoadGIFIntoBitmapA(LPCSTR path, int index, int *errorOut);

/* Loads image index of path into a packed DIB (1, 4 or 8 bits) in movable
 * global memory, owned by the caller. Returns its handle or NULL; code 1
 * also for a DIB too large for the process. Placed like the bitmap; the
 * rest of the DIB is colour index 0. System error: as the bitmap's. */
HGLOBAL WINAPI LoadGIFIntoDIBW(LPCWSTR path, int index, int *errorOut);
HGLOBAL WINAPI LoadGIFIntoDIBA(LPCSTR path, int index, int *errorOut);

/* ---- saving ----------------------------------------------------------- */

/* Saves bitmap as a new GIF file at path (never overwriting one); index
 * must be 0 (any other: 0 with code 3, no file). Returns 1 when the code is
 * 0 after the save; *errorOut (if not NULL) receives the thread's code.
 * System error: that of the create or write that failed (as
 * EncodeGifImage's). */
int WINAPI SaveBitmapInGIFFormatW(LPCWSTR path, HBITMAP bitmap, int index, int *errorOut);
int WINAPI SaveBitmapInGIFFormatA(LPCSTR path, HBITMAP bitmap, int index, int *errorOut);

/* Saves a packed DIB (HGLOBAL) as a new GIF file at path. System error:
 * as the bitmap's. */
int WINAPI SaveDIBInGIFFormatW(LPCWSTR path, HGLOBAL dib, int index, int *errorOut);
int WINAPI SaveDIBInGIFFormatA(LPCSTR path, HGLOBAL dib, int index, int *errorOut);

/* ---- clipboard -------------------------------------------------------- */

/* Loads image index of path and puts it on the clipboard as CF_BITMAP,
 * owned by owner. Returns 1 (*errorOut untouched); on failure 0 with the
 * load's code or 10 (clipboard unusable) in *errorOut. reserved is ignored.
 * System error: the load's; 0 when the clipboard failed. */
int WINAPI PutGIFToClipboardW(HWND owner, DWORD reserved, LPCWSTR path, int *errorOut, int index);
int WINAPI PutGIFToClipboardA(HWND owner, DWORD reserved, LPCSTR path, int *errorOut, int index);

/* Saves the clipboard's bitmap (preferred) or DIB as a new GIF file.
 * Returns 1; on failure 0 with the save's code or 10 in *errorOut. System
 * error: the save's; 0 when the clipboard failed. */
int WINAPI SaveGIFFileFromClipboardW(LPCWSTR path, int *errorOut, int index);
int WINAPI SaveGIFFileFromClipboardA(LPCSTR path, int *errorOut, int index);

#ifdef __cplusplus
}
#endif

#endif /* WINGIF_H */
