/* Frames as a browser shows them, through wingifx.dll: to-bmp --composite,
 * and each frame of the frames command. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli.h"
#include "document_cause.h"

/* A canvas (BGRA, straight alpha) as a packed DIB with a BITMAPV5HEADER:
 * 32 bits a pixel with an alpha mask, rows bottom-up, as BMP readers
 * (Pillow, ImageMagick, GDI+) take alpha. */
static unsigned long long CanvasDibBytes(unsigned width, unsigned height) {
    /* The 4ull makes the whole product 64-bit: a 65535x65535 canvas needs 17179344900 bytes of
       pixels, which 32 bits cannot hold. Rows of 32-bit pixels need no padding. */
    return sizeof(BITMAPV5HEADER) + 4ull * width * height;
}

/* Returns an unlocked movable block that the caller frees with GlobalFree. NULL means either too
   large for a BMP or out of memory. */
static HGLOBAL CanvasDib(const BYTE *pixels, ptrdiff_t stride, unsigned width, unsigned height) {
    unsigned long long bytes = CanvasDibBytes(width, height);
    /* Must come before the cast to SIZE_T, which would cut a large size short in a 32-bit build. */
    if (bytes > BMP_MAX_BYTES) return NULL;
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (SIZE_T)bytes);
    BYTE *p = dib ? (BYTE *)GlobalLock(dib) : NULL;
    if (!p) {
        if (dib) GlobalFree(dib);
        return NULL;
    }
    /* The block was allocated zeroed, so header fields not set here are 0. The masks lie inside
       this header, so the pixels follow it directly, with no separate mask table. */
    BITMAPV5HEADER *header = (BITMAPV5HEADER *)p;
    header->bV5Size = sizeof *header;
    header->bV5Width = (LONG)width;
    header->bV5Height = (LONG)height;
    header->bV5Planes = 1;
    header->bV5BitCount = 32;
    header->bV5Compression = BI_BITFIELDS;
    header->bV5SizeImage = 4u * width * height;
    header->bV5RedMask = 0x00FF0000u;
    header->bV5GreenMask = 0x0000FF00u;
    header->bV5BlueMask = 0x000000FFu;
    header->bV5AlphaMask = 0xFF000000u;
    header->bV5CSType = LCS_sRGB;
    header->bV5Intent = LCS_GM_IMAGES;
    /* A positive height means bottom-up rows, so the canvas is flipped: with height 3, canvas row
       0 goes to slot 2 and row 2 to slot 0. The source offset is signed because stride is. */
    for (unsigned y = 0; y < height; ++y)
        memcpy(p + sizeof *header + (size_t)(height - 1 - y) * width * 4, pixels + (ptrdiff_t)y * stride, (size_t)width * 4);
    GlobalUnlock(dib);
    return dib;
}

/* Hands back a pointer to the renderer's pixels, not a copy, so callers must not free it. Failures
   are reported here and callers only pass the exit code on. */
int RenderView(WgxRenderer *renderer, unsigned frame, const WCHAR *name, const void **pixels, ptrdiff_t *stride) {
    WgxStatus status = WgxRenderFrameView(renderer, frame, pixels, stride);
    if (status == WGX_OK) return EXIT_OK;
    /* The last error is read straight after the failed render, before the reporting calls can
       change it. */
    const char *cause = DocumentCause(name, status, GetLastError());
    if (status == WGX_IO_ERROR) return FileError(name, cause);
    CliError("%s: frame %u: %s", Utf8(name), frame, cause);
    return EXIT_FAILURE_OTHER;
}

/* Renders frame and writes it as a BMP with alpha into output. */
int WriteCompositeFrame(WgxRenderer *renderer, const WgxDocumentInfo *info, unsigned frame, const WCHAR *name,
                      OutputFile *output) {
    const void *pixels = NULL;
    ptrdiff_t stride = 0;
    int rc = RenderView(renderer, frame, name, &pixels, &stride);
    if (rc) return rc;
    /* The view is copied into a block of its own, which is freed below whether or not the write
       succeeds. */
    HGLOBAL dib = CanvasDib((const BYTE *)pixels, stride, info->canvasWidth, info->canvasHeight);
    if (!dib) {
        CliError("%s: frame %u: not enough memory", Utf8(name), frame);
        return EXIT_FAILURE_OTHER;
    }
    rc = WriteBmp(output, dib);
    GlobalFree(dib);
    return rc;
}

/* On EXIT_OK the caller owns both the document and the renderer. When a check after OpenDocument
   fails, the document is closed here and set to NULL, so the caller just returns the code. */
int OpenRendering(const InputFile *input, WgxDocument **document, WgxDocumentInfo *info, WgxRenderer **renderer) {
    int rc = OpenDocument(input, document, info);
    if (rc) return rc;
    /* Checked before the renderer allocates the canvas or draws on it. */
    if (CanvasDibBytes(info->canvasWidth, info->canvasHeight) > BMP_MAX_BYTES) {
        CliError("%s: the %ux%u canvas is too large for a BMP file", Utf8(input->name), info->canvasWidth,
                 info->canvasHeight);
        WgxCloseDocument(*document);
        *document = NULL;
        return EXIT_FAILURE_OTHER;
    }
    /* A document without frames gets the same status as a renderer that finds none, so both end in
       one message. */
    WgxStatus status = info->frameCount ? WgxCreateRenderer(*document, renderer) : WGX_NO_FRAMES;
    if (status == WGX_OK) return EXIT_OK;
    WgxCloseDocument(*document);
    *document = NULL;
    if (status == WGX_NO_FRAMES) return FileError(input->name, "the file holds no image");
    CliError("%s: %s", Utf8(input->name), DocumentCause(input->path, status, 0));
    return EXIT_FAILURE_OTHER;
}

/* Each step runs only while rc is 0, and the renderer and document are released at the end
   whichever step failed. */
int CompositeToBmp(const Options *options, const InputFile *input) {
    WgxDocument *document = NULL;
    WgxRenderer *renderer = NULL;
    WgxDocumentInfo info;
    int rc = OpenRendering(input, &document, &info, &renderer);
    if (rc) return rc;
    int index = 0;
    /* With three operands the middle one picks the frame; otherwise index stays 0, the first
       frame. The last operand is the output either way. */
    if (options->operandCount == 3) rc = ImageIndex(options->operands[1], input->name, info.frameCount, 0, &index);
    OutputFile output;
    if (!rc) rc = BeginOutput(options->operands[options->operandCount - 1], options->force, FORMAT_BMP, &output);
    if (!rc) {
        rc = WriteCompositeFrame(renderer, &info, (unsigned)index, input->name, &output);
        /* The comma expression drops the output but keeps the exit code of the failed write. After
           a good write, the result of the commit becomes the exit code. */
        rc = rc ? (AbandonOutput(&output), rc) : CommitOutput(&output);
    }
    /* The renderer was made from the document, so it goes first. */
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(document);
    return rc;
}
