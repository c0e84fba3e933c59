/* The commands of animations, through wingifx.dll: frames as a browser
 * shows them (to-bmp --composite, frames) and BMP files as the frames of
 * an animated GIF (from-bmp). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli.h"
#include "document_cause.h"

#define DEFAULT_DELAY_CS 10
/* Alpha below this is written transparent. */
#define ALPHA_THRESHOLD 128

/* A canvas (BGRA, straight alpha) as a packed DIB with a BITMAPV5HEADER:
 * 32 bits a pixel with an alpha mask, rows bottom-up, as BMP readers
 * (Pillow, ImageMagick, GDI+) take alpha. */
static HGLOBAL CanvasDib(const BYTE *pixels, ptrdiff_t stride, unsigned width, unsigned height) {
    unsigned long long bytes = sizeof(BITMAPV5HEADER) + 4ull * width * height;
    if (bytes > 0x40000000ull) return NULL;
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (SIZE_T)bytes);
    BYTE *p = dib ? (BYTE *)GlobalLock(dib) : NULL;
    if (!p) {
        if (dib) GlobalFree(dib);
        return NULL;
    }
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
    for (unsigned y = 0; y < height; ++y)
        memcpy(p + sizeof *header + (size_t)(height - 1 - y) * width * 4, pixels + (ptrdiff_t)y * stride, (size_t)width * 4);
    GlobalUnlock(dib);
    return dib;
}

/* Renders frame and writes it as a BMP with alpha into output. */
static int WriteFrame(WgxRenderer *renderer, const WgxDocumentInfo *info, unsigned frame, const WCHAR *name,
                      OutputFile *output) {
    const void *pixels = NULL;
    ptrdiff_t stride = 0;
    WgxStatus status = WgxRenderFrameView(renderer, frame, &pixels, &stride);
    if (status != WGX_OK) {
        const char *cause = DocumentCause(name, status, GetLastError());
        if (status == WGX_IO_ERROR) return FileError(name, cause);
        CliError("%s: frame %u: %s", Utf8(name), frame, cause);
        return EXIT_FAILURE_OTHER;
    }
    HGLOBAL dib = CanvasDib((const BYTE *)pixels, stride, info->canvasWidth, info->canvasHeight);
    if (!dib) {
        CliError("%s: the %ux%u canvas is too large for a BMP file", Utf8(name), info->canvasWidth, info->canvasHeight);
        return EXIT_FAILURE_OTHER;
    }
    int rc = WriteBmp(output, dib);
    GlobalFree(dib);
    return rc;
}

static int OpenRendering(const InputFile *input, WgxDocument **document, WgxDocumentInfo *info, WgxRenderer **renderer) {
    int rc = OpenDocument(input, document, info);
    if (rc) return rc;
    WgxStatus status = info->frameCount ? WgxCreateRenderer(*document, renderer) : WGX_NO_FRAMES;
    if (status == WGX_OK) return EXIT_OK;
    WgxCloseDocument(*document);
    *document = NULL;
    if (status == WGX_NO_FRAMES) return FileError(input->name, "the file holds no image");
    CliError("%s: %s", Utf8(input->name), DocumentCause(input->path, status, 0));
    return EXIT_FAILURE_OTHER;
}

int CompositeToBmp(const Options *options, const InputFile *input) {
    WgxDocument *document = NULL;
    WgxRenderer *renderer = NULL;
    WgxDocumentInfo info;
    int rc = OpenRendering(input, &document, &info, &renderer);
    if (rc) return rc;
    int index = 0;
    if (options->operandCount == 3) rc = ImageIndex(options->operands[1], input->name, info.frameCount, 0, &index);
    OutputFile output;
    if (!rc) rc = BeginOutput(options->operands[options->operandCount - 1], options->force, &output);
    if (!rc) {
        rc = WriteFrame(renderer, &info, (unsigned)index, input->name, &output);
        rc = rc ? (AbandonOutput(&output), rc) : CommitOutput(&output);
    }
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(document);
    return rc;
}

/* OUTDIR\frame-NNNN.bmp, malloc'd. */
static WCHAR *FrameName(const WCHAR *folder, unsigned frame) {
    WCHAR name[32];
    _snwprintf(name, 32, L"frame-%04u.bmp", frame);
    name[31] = 0;
    return JoinPath(folder, name);
}

int CommandFrames(const Options *options) {
    const WCHAR *folder = options->operands[1];
    DWORD attributes = GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return FileError(folder, error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                                     ? "folder does not exist"
                                     : FileCause(folder, error));
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FileError(folder, "is not a folder");
    InputFile input;
    int rc = OpenInput(options->operands[0], &input);
    if (rc) return rc;
    WgxDocument *document = NULL;
    WgxRenderer *renderer = NULL;
    WgxDocumentInfo info;
    rc = OpenRendering(&input, &document, &info, &renderer);
    /* Nothing is written when any frame's file exists and --force is absent. */
    for (unsigned i = 0; !rc && !options->force && i < info.frameCount; ++i) {
        WCHAR *name = FrameName(folder, i);
        if (name && GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES)
            rc = FileError(name, "exists already (use --force to replace it)");
        free(name);
    }
    for (unsigned i = 0; !rc && i < info.frameCount; ++i) {
        WCHAR *name = FrameName(folder, i);
        OutputFile output;
        rc = name ? BeginOutput(name, options->force, &output) : EXIT_FAILURE_OTHER;
        if (!rc) {
            rc = WriteFrame(renderer, &info, i, input.name, &output);
            rc = rc ? (AbandonOutput(&output), rc) : CommitOutput(&output);
        }
        free(name);
    }
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(document);
    CloseInput(&input);
    return rc;
}

/* A BMP's picture as top-down BGRA, width x height (GDI converts every
 * format it reads; a 32-bit BMP with an alpha mask keeps its alpha). */
static int DibToBgra(HGLOBAL dib, const WCHAR *name, BYTE **pixels, unsigned *width, unsigned *height) {
    const BYTE *p = (const BYTE *)GlobalLock(dib);
    const BITMAPINFOHEADER *header = (const BITMAPINFOHEADER *)p;
    unsigned w = (unsigned)labs(header->biWidth), h = (unsigned)labs(header->biHeight);
    unsigned long long bytes = 4ull * w * h;
    *pixels = NULL;
    if (w == 0 || h == 0 || w > 65535 || h > 65535 || bytes > 0x40000000ull) {
        GlobalUnlock(dib);
        CliError("%s: a GIF frame is 1 to 65535 pixels each way, not %ux%u", Utf8(name), w, h);
        return EXIT_FILE;
    }
    DWORD colors = header->biClrUsed;
    if (!colors && header->biBitCount <= 8) colors = 1u << header->biBitCount;
    DWORD masks = header->biCompression == BI_BITFIELDS && header->biSize == sizeof *header ? 12 : 0;
    const BYTE *bits = p + header->biSize + masks + colors * sizeof(RGBQUAD);
    BITMAPINFO target;
    memset(&target, 0, sizeof target);
    target.bmiHeader.biSize = sizeof target.bmiHeader;
    target.bmiHeader.biWidth = (LONG)w;
    target.bmiHeader.biHeight = -(LONG)h;
    target.bmiHeader.biPlanes = 1;
    target.bmiHeader.biBitCount = 32;
    void *targetBits = NULL;
    HBITMAP section = CreateDIBSection(NULL, &target, DIB_RGB_COLORS, &targetBits, NULL, 0);
    HDC dc = CreateCompatibleDC(NULL);
    int ok = section && dc;
    if (ok) {
        HGDIOBJ old = SelectObject(dc, section);
        ok = StretchDIBits(dc, 0, 0, (int)w, (int)h, 0, 0, (int)w, (int)h, bits, (const BITMAPINFO *)header,
                           DIB_RGB_COLORS, SRCCOPY) != 0;
        GdiFlush();
        SelectObject(dc, old);
    }
    if (ok) *pixels = (BYTE *)malloc((size_t)bytes);
    if (*pixels) {
        memcpy(*pixels, targetBits, (size_t)bytes);
        int alpha = header->biBitCount == 32 && header->biSize >= sizeof(BITMAPV4HEADER) &&
                    ((const BITMAPV4HEADER *)header)->bV4AlphaMask == 0xFF000000u &&
                    (header->biCompression == BI_BITFIELDS || header->biCompression == BI_RGB);
        for (unsigned y = 0; y < h; ++y) {
            unsigned sourceRow = header->biHeight > 0 ? h - 1 - y : y;
            for (unsigned x = 0; x < w; ++x)
                (*pixels)[((size_t)y * w + x) * 4 + 3] = alpha ? bits[((size_t)sourceRow * w + x) * 4 + 3] : 255;
        }
    }
    if (dc) DeleteDC(dc);
    if (section) DeleteObject(section);
    GlobalUnlock(dib);
    if (!*pixels) {
        CliError("%s: %s", Utf8(name), ok ? "not enough memory" : "a BMP format Windows cannot draw");
        return ok ? EXIT_FAILURE_OTHER : EXIT_FILE;
    }
    *width = w;
    *height = h;
    return EXIT_OK;
}

static int WriterFailure(const OutputFile *output, WgxWriter *writer, WgxStatus status, DWORD systemError) {
    if (status == WGX_IO_ERROR) {
        if (!systemError && writer) systemError = (DWORD)WgxWriterSystemError(writer);
        return FileError(output->name, FileCause(output->path, systemError));
    }
    CliError("%s: %s", Utf8(output->name), WgxStatusMessage(status));
    return status == WGX_NO_MEMORY ? EXIT_FAILURE_OTHER : EXIT_FILE;
}

int BmpsToAnimation(const Options *options) {
    int inputs = options->operandCount - 1;
    OutputFile output;
    int rc = BeginOutput(options->operands[inputs], options->force, &output);
    if (rc) return rc;
    WgxWriter *writer = NULL;
    unsigned width = 0, height = 0;
    WgxFrameSettings frame;
    memset(&frame, 0, sizeof frame);
    frame.structSize = sizeof frame;
    frame.delayCs = (unsigned)(options->delayCs >= 0 ? options->delayCs : DEFAULT_DELAY_CS);
    frame.disposal = WGX_DISPOSE_AUTO;
    for (int i = 0; !rc && i < inputs; ++i) {
        InputFile input;
        HGLOBAL dib = NULL;
        BYTE *pixels = NULL;
        unsigned w = 0, h = 0;
        rc = OpenInput(options->operands[i], &input);
        if (!rc) rc = ReadBmp(&input, &dib);
        if (!rc) rc = DibToBgra(dib, input.name, &pixels, &w, &h);
        if (!rc && writer && (w != width || h != height)) {
            CliError("%s: %ux%u, not the first frame's %ux%u", Utf8(input.name), w, h, width, height);
            rc = EXIT_FILE;
        }
        if (!rc && !writer) {
            WgxWriterSettings settings;
            memset(&settings, 0, sizeof settings);
            settings.structSize = sizeof settings;
            settings.width = width = w;
            settings.height = height = h;
            settings.repetitionCount = options->loop == -2 ? WGX_LOOP_FOREVER : options->loop;
            settings.alphaThreshold = ALPHA_THRESHOLD;
            settings.flags = WGX_WRITE_REPLACE; /* the reserved temporary file */
            DWORD systemError = 0;
            WgxStatus status = WgxCreateWriterW(output.path, &settings, &writer, &systemError);
            if (status != WGX_OK) rc = WriterFailure(&output, writer, status, systemError);
        }
        if (!rc) {
            WgxStatus status = WgxAddFrameBgra(writer, pixels, w, h, (ptrdiff_t)w * 4, &frame);
            if (status != WGX_OK) rc = WriterFailure(&output, writer, status, 0);
        }
        free(pixels);
        if (dib) GlobalFree(dib);
        CloseInput(&input);
    }
    if (!rc) {
        WgxStatus status = WgxFinishWriter(writer);
        if (status != WGX_OK) rc = WriterFailure(&output, writer, status, 0);
    }
    WgxCloseWriter(writer);
    return rc ? (AbandonOutput(&output), rc) : CommitOutput(&output);
}
