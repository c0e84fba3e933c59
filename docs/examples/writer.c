/* Write an animated GIF from frames drawn here: a ball going round over a
 * transparent background, looping forever, then read it back.
 *
 *   writer OUT.gif      (the file must not exist yet)
 *
 * Links wingifx. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include "wingifx.h"

enum { WIDTH = 96, HEIGHT = 96, FRAMES = 12 };

/* Frame k, whole, as it should be shown: BGRA, alpha 0 where nothing is. */
static void draw(unsigned char *bgra, int k) {
    const double angle = 6.283185307179586 * k / FRAMES;
    const double cx = WIDTH / 2 + 28 * cos(angle), cy = HEIGHT / 2 + 28 * sin(angle);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            unsigned char *p = bgra + 4 * (y * WIDTH + x);
            const double dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy <= 14 * 14) { /* the ball: red shading to yellow */
                p[0] = 0;
                p[1] = (unsigned char)(8 * (y - (int)cy + 14));
                p[2] = 255;
                p[3] = 255;
            } else if (y >= HEIGHT - 6) { /* a grey floor that never moves */
                p[0] = p[1] = p[2] = 96;
                p[3] = 255;
            } else {
                p[0] = p[1] = p[2] = p[3] = 0;
            }
        }
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: writer OUT.gif\n");
        return 2;
    }
    WCHAR path[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, argv[1], -1, path, MAX_PATH)) return 2;

    /* The screen, looping forever, alpha below 128 transparent; the other
     * fields (quality, colours, threads, byte budget) take their defaults. */
    WgxWriterSettings settings = {sizeof settings};
    settings.width = WIDTH;
    settings.height = HEIGHT;
    settings.repetitionCount = WGX_LOOP_FOREVER;
    settings.alphaThreshold = 128;
    WgxWriter *writer;
    DWORD why = 0;
    WgxStatus status = WgxCreateWriterW(path, &settings, &writer, &why);
    if (status != WGX_OK) {
        fprintf(stderr, "create: %s (system error %lu)\n", WgxStatusMessage(status), (unsigned long)why);
        return 1;
    }
    unsigned char *bgra = (unsigned char *)malloc(4 * WIDTH * HEIGHT);
    WgxFrameSettings frame = {sizeof frame, 8, WGX_DISPOSE_AUTO}; /* 8 cs each; the writer picks disposals */
    for (int k = 0; k < FRAMES && status == WGX_OK && bgra; ++k) {
        draw(bgra, k);
        status = WgxAddFrameBgra(writer, bgra, WIDTH, HEIGHT, 4 * WIDTH, &frame);
    }
    free(bgra);
    if (!bgra) status = WGX_NO_MEMORY;
    if (status == WGX_OK) status = WgxFinishWriter(writer);
    if (status != WGX_OK) {
        /* Closing an unfinished writer leaves nothing under the name. */
        fprintf(stderr, "write: %s (system error %lu)\n", WgxStatusMessage(status), WgxWriterSystemError(writer));
        WgxCloseWriter(writer);
        return 1;
    }
    WgxCloseWriter(writer);

    /* Read it back: what a player would see. */
    WgxDocument *document;
    if ((status = WgxOpenFileW(path, &document, &why)) != WGX_OK) {
        fprintf(stderr, "open: %s\n", WgxStatusMessage(status));
        return 1;
    }
    WgxDocumentInfo info = {sizeof info};
    WgxGetDocumentInfo(document, &info);
    WIN32_FILE_ATTRIBUTE_DATA file;
    GetFileAttributesExW(path, GetFileExInfoStandard, &file);
    printf("wrote %s: %u x %u, %u frames, %s, %lu bytes\n", argv[1], info.canvasWidth, info.canvasHeight,
           info.frameCount, info.repetitionCount == WGX_LOOP_FOREVER ? "loops forever" : "plays once",
           (unsigned long)file.nFileSizeLow);
    for (unsigned k = 0; k < info.frameCount; ++k) {
        WgxFrameInfo f = {sizeof f};
        WgxGetFrameInfo(document, k, &f);
        printf("frame %u: %u x %u at %d,%d, %u cs, disposal %u\n", k, f.width, f.height, f.left, f.top, f.delayCs,
               f.disposal);
    }
    WgxCloseDocument(document);
    return 0;
}
