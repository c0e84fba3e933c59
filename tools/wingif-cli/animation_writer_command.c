/* BMPs as the frames of an animated GIF (or one with transparency as a
 * still), through wingifx.dll's animation writer. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli.h"

/* In hundredths of a second, so a frame shows for 0.1 s. Used when the delay option is negative
   and there is no list of delays. */
#define DEFAULT_DELAY_CS 10
/* Alpha below this is written transparent. */
#define ALPHA_THRESHOLD 128

/* A 32-bit DIB with an alpha mask: its fourth bytes are alpha. */
static int HasAlpha(const BITMAPINFOHEADER *header) {
    /* The size test must come before the cast, since a shorter header has no alpha mask field to
       read. */
    return header->biBitCount == 32 && header->biSize >= sizeof(BITMAPV4HEADER) &&
           ((const BITMAPV4HEADER *)header)->bV4AlphaMask == 0xFF000000u &&
           (header->biCompression == BI_BITFIELDS || header->biCompression == BI_RGB);
}

/* Stops at the first pixel the writer would make transparent: alpha 127 counts, 128 does not. A
   DIB without an alpha mask, or one that cannot be locked, answers 0. */
int DibHasTransparency(HGLOBAL dib) {
    const BITMAPINFOHEADER *header = (const BITMAPINFOHEADER *)GlobalLock(dib);
    int found = 0;
    if (header && HasAlpha(header)) {
        /* ReadBmp's block holds every row the header describes. */
        const BYTE *bits = (const BYTE *)header + header->biSize;
        /* The height is negative for top-down rows. Row order does not matter to this search, so
           the pixels are walked as one run. */
        size_t pixels = (size_t)labs(header->biWidth) * (size_t)labs(header->biHeight);
        for (size_t i = 0; i < pixels && !found; ++i) found = bits[i * 4 + 3] < ALPHA_THRESHOLD;
    }
    if (header) GlobalUnlock(dib);
    return found;
}

/* A BMP's picture as top-down BGRA, width x height (GDI converts every
 * format it reads; a 32-bit BMP with an alpha mask keeps its alpha). */
static int DibToBgra(HGLOBAL dib, const WCHAR *name, BYTE **pixels, unsigned *width, unsigned *height) {
    const BYTE *p = (const BYTE *)GlobalLock(dib);
    const BITMAPINFOHEADER *header = (const BITMAPINFOHEADER *)p;
    unsigned w = (unsigned)labs(header->biWidth), h = (unsigned)labs(header->biHeight);
    /* Computed in 64 bits so that the limit below sees the true size. 16384x16384 comes to exactly
       0x40000000 bytes and still passes. */
    unsigned long long bytes = 4ull * w * h;
    *pixels = NULL;
    if (w == 0 || h == 0 || w > 65535 || h > 65535 || bytes > 0x40000000ull) {
        GlobalUnlock(dib);
        CliError("%s: a GIF frame is 1 to 65535 pixels each way, not %ux%u", Utf8(name), w, h);
        return EXIT_FILE;
    }
    DWORD colors = header->biClrUsed;
    /* A zero colour count means a full palette at 8 bits or fewer: 256 entries, or 1024 bytes, for
       an 8-bit BMP. */
    if (!colors && header->biBitCount <= 8) colors = 1u << header->biBitCount;
    /* Only the 40-byte header is followed by three separate masks; longer ones hold them inside. A
       16-bit BMP with masks and no palette thus has its pixels at 40 + 12 = 52. */
    DWORD masks = header->biCompression == BI_BITFIELDS && header->biSize == sizeof *header ? 12 : 0;
    const BYTE *bits = p + header->biSize + masks + colors * sizeof(RGBQUAD);
    BITMAPINFO target;
    memset(&target, 0, sizeof target);
    target.bmiHeader.biSize = sizeof target.bmiHeader;
    target.bmiHeader.biWidth = (LONG)w;
    /* A negative height makes the section top-down, so its memory can be copied out as it lies. */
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
        /* GDI may batch its drawing, so it must be flushed before targetBits is read directly. */
        GdiFlush();
        /* A bitmap still selected into a DC cannot be deleted, so the old one goes back first. */
        SelectObject(dc, old);
    }
    if (ok) *pixels = (BYTE *)malloc((size_t)bytes);
    /* Still NULL if drawing or malloc failed; ok tells the two apart in the report below. */
    if (*pixels) {
        memcpy(*pixels, targetBits, (size_t)bytes);
        /* The alpha byte GDI leaves behind is not relied on: each one is overwritten with the
           source's alpha, or with 255 when it has none. */
        int alpha = HasAlpha(header);
        for (unsigned y = 0; y < h; ++y) {
            /* The output is top-down, so a bottom-up source is read from its end: with h = 48, row
               0 takes source row 47. */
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

/* Turns a writer status into a message and an exit code. It does not close the writer, which stays
   the caller's. A systemError of 0 means the code is to be asked of the writer; a failed create
   passes its own. */
static int WriterFailure(const OutputFile *output, WgxWriter *writer, WgxStatus status, DWORD systemError) {
    if (status == WGX_IO_ERROR) {
        if (!systemError && writer) systemError = (DWORD)WgxWriterSystemError(writer);
        return FileError(output->name, FileCause(output->name, systemError));
    }
    /* For this status the same call gives the size in bytes of the smallest file tried, not a
       system error code. */
    if (status == WGX_OVER_BUDGET && writer) {
        CliError("%s: does not fit the byte budget (--max-bytes): the smallest file was %lu bytes", Utf8(output->name),
                 WgxWriterSystemError(writer));
        return EXIT_FILE;
    }
    CliError("%s: %s", Utf8(output->name), WgxStatusMessage(status));
    return status == WGX_NO_MEMORY ? EXIT_FAILURE_OTHER : EXIT_FILE;
}

/* What SaveAnimation gets as its context. The pointers are borrowed: nothing here is freed through
   them, and they must stay valid until SaveOutput returns. */
typedef struct Animation {
    const Options *options;
    const WCHAR *const *inputs;
    int count;
    HGLOBAL firstDib; /* input 0 read already, or NULL */
    int pictures;     /* inputs read through Windows' codecs, not as BMPs */
    const unsigned *delays; /* each frame's delay, or NULL for --delay's */
} Animation;

/* Input i as top-down BGRA; reports failures. */
static int ReadFrame(const Animation *animation, int i, BYTE **pixels, unsigned *width, unsigned *height) {
    /* Saves reading input 0 a second time. The block stays with whoever passed it, so it is not
       freed here. */
    if (i == 0 && animation->firstDib) return DibToBgra(animation->firstDib, animation->inputs[0], pixels, width, height);
    InputFile input;
    HGLOBAL dib = NULL;
    int rc = OpenInput(animation->inputs[i], &input);
    /* DecodePicture fills pixels and the size itself, so this way needs no DIB. */
    if (!rc && animation->pictures) {
        rc = DecodePicture(&input, pixels, width, height);
        CloseInput(&input);
        return rc;
    }
    if (!rc) rc = ReadBmp(&input, &dib);
    if (!rc) rc = DibToBgra(dib, input.name, pixels, width, height);
    /* Freed even when the conversion failed, since pixels is a separate copy. */
    if (dib) GlobalFree(dib);
    CloseInput(&input);
    return rc;
}

static WgxWriterSettings Settings(const Animation *animation, unsigned width, unsigned height) {
    WgxWriterSettings settings;
    memset(&settings, 0, sizeof settings);
    settings.structSize = sizeof settings;
    settings.width = width;
    settings.height = height;
    /* A still needs no loop extension; an animation loops forever unless
     * told otherwise. */
    int loop = animation->options->loop;
    settings.repetitionCount = loop != LOOP_NOT_GIVEN ? loop : animation->count > 1 ? WGX_LOOP_FOREVER : 0;
    settings.alphaThreshold = ALPHA_THRESHOLD;
    const Options *options = animation->options;
    settings.flags = options->ditherFlags;
    settings.quality = options->quality;
    settings.maximumColours = options->colours;
    settings.threads = options->threads;
    settings.maximumBytes = options->maxBytes;
    return settings;
}

/* Writes the animation to path, which does not exist (a SaveFunction). */
static int SaveAnimation(const WCHAR *path, const OutputFile *output, void *context) {
    /* Frames are read, added and freed one at a time, so only one converted picture is held here
       at once. The first frame sets the size of the animation, which is why the writer is created
       inside the loop. */
    const Animation *animation = (const Animation *)context;
    WgxWriter *writer = NULL;
    unsigned width = 0, height = 0;
    WgxFrameSettings frame;
    memset(&frame, 0, sizeof frame);
    frame.structSize = sizeof frame;
    frame.delayCs = (unsigned)(animation->options->delayCs >= 0 ? animation->options->delayCs : DEFAULT_DELAY_CS);
    frame.disposal = WGX_DISPOSE_AUTO;
    int rc = EXIT_OK;
    for (int i = 0; !rc && i < animation->count; ++i) {
        BYTE *pixels = NULL;
        unsigned w = 0, h = 0;
        rc = ReadFrame(animation, i, &pixels, &w, &h);
        /* No writer exists yet at the first frame, so this compares only the later ones. */
        if (!rc && writer && (w != width || h != height)) {
            CliError("%s: %ux%u, not the first frame's %ux%u", Utf8(animation->inputs[i]), w, h, width, height);
            rc = EXIT_FILE;
        }
        if (!rc && !writer) {
            /* The assignments inside the call also record the first frame's size for the
               comparison above. */
            WgxWriterSettings settings = Settings(animation, width = w, height = h);
            DWORD systemError = 0;
            WgxStatus status = WgxCreateWriterW(path, &settings, &writer, &systemError);
            if (status != WGX_OK) rc = WriterFailure(output, writer, status, systemError);
        }
        /* A list of delays overrides the common one and needs an entry for every input. */
        if (animation->delays) frame.delayCs = animation->delays[i];
        if (!rc) {
            WgxStatus status = WgxAddFrameBgra(writer, pixels, w, h, (ptrdiff_t)w * 4, &frame);
            if (status != WGX_OK) rc = WriterFailure(output, writer, status, 0);
        }
        /* Reached after a failure too; pixels starts as NULL in each round, which free accepts. */
        free(pixels);
    }
    /* Needs a count of at least 1, as the writer comes from the first frame. */
    if (!rc) {
        WgxStatus status = WgxFinishWriter(writer);
        if (status != WGX_OK) rc = WriterFailure(output, writer, status, 0);
    }
    /* Also runs after a failure: a writer closed unfinished leaves no file at path. */
    WgxCloseWriter(writer);
    return rc;
}

int BmpsToAnimation(const Options *options, const WCHAR *const *inputs, int count, HGLOBAL firstDib, OutputFile *output) {
    Animation animation = {options, inputs, count, firstDib, 0, NULL};
    /* The writer takes a path of any length, and the inputs are read by
     * their names while it writes. */
    return SaveOutput(output, SAVE_FULL_PATH, SaveAnimation, &animation);
}

/* Every input, the first included, goes through DecodePicture, because there is no DIB read
   beforehand and pictures is 1. */
int PicturesToAnimation(const Options *options, const WCHAR *const *inputs, int count, const unsigned *delays,
                        OutputFile *output) {
    Animation animation = {options, inputs, count, NULL, 1, delays};
    return SaveOutput(output, SAVE_FULL_PATH, SaveAnimation, &animation);
}
