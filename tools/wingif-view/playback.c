/* Frames rendered by wingifx (composited as a browser shows them) and
 * drawn opaque over a checkerboard where they are transparent. */
#include <string.h>

#include "document_cause.h"
#include "playback.h"

/* Opens an animation, renders its frames and copies them as opaque pixels into a bitmap that GDI
   can draw. OpenPlayback must succeed before the rest is used, and ClosePlayback ends it. In play,
   NextFrameInPlay names the following frame and the caller passes it to ShowFrame, which alone
   moves playback->frame on. FrameDelayMs reads the delay of that current frame, so it has to be
   asked before or after ShowFrame according to which frame is meant. */
#define CHECKER_SQUARE 8
#define CHECKER_LIGHT 0xFFFFFFu
#define CHECKER_DARK 0xCCCCCCu
/* Checkpoint canvases for the Left key: 64 MiB hold 119 canvases of
 * 472 x 298 (wuffs/gifplayer-muybridge.gif, 380 frames), so that a step
 * back replays 1.5 frames on average instead of up to 379 (bench/
 * anim_step_bench: 29 us against 15 us for a step forward, 1.4 ms without). */
#define CHECKPOINT_BYTES (64ull << 20)

int OpenPlayback(Playback *playback, const WCHAR *path, const char **cause) {
    /* Zeroed first, so that ClosePlayback can tell after a failure at any step what was made. */
    memset(playback, 0, sizeof *playback);
    DWORD systemError = 0;
    WgxStatus status = WgxOpenFileW(path, &playback->document, &systemError);
    if (status == WGX_OK) {
        playback->info.structSize = sizeof playback->info;
        status = WgxGetDocumentInfo(playback->document, &playback->info);
    }
    /* Refusing an empty document here lets callers rely on frame 0 and on frameCount - 1. */
    if (status == WGX_OK && playback->info.frameCount == 0) status = WGX_NO_FRAMES;
    if (status == WGX_OK) status = WgxCreateRenderer(playback->document, &playback->renderer);
    if (status == WGX_OK) status = WgxSetCheckpointBudget(playback->renderer, CHECKPOINT_BYTES);
    if (status == WGX_OK) {
        BITMAPINFO bi;
        memset(&bi, 0, sizeof bi);
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = (LONG)playback->info.canvasWidth;
        /* A negative height makes the bitmap top-down, so row y starts at y * width * 4, as
           ShowFrame computes it. */
        bi.bmiHeader.biHeight = -(LONG)playback->info.canvasHeight;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        unsigned long long bytes = 4ull * playback->info.canvasWidth * playback->info.canvasHeight;
        void *bits = NULL;
        /* The size must fit a signed 32-bit number: 23170 x 23170 passes with 2147395600 bytes,
           23171 x 23171 does not. */
        if (bytes == 0 || bytes > 0x7FFFFFFFull) status = WGX_TOO_LARGE;
        else playback->bitmap = CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
        if (status == WGX_OK && !playback->bitmap) status = WGX_NO_MEMORY;
        playback->bits = (BYTE *)bits;
    }
    if (status != WGX_OK) {
        *cause = DocumentCause(path, status, systemError);
        /* This also zeroes playback, so a second ClosePlayback by the caller does not release
           anything twice. */
        ClosePlayback(playback);
        return 0;
    }
    return 1;
}

void ClosePlayback(Playback *playback) {
    if (playback->bitmap) DeleteObject(playback->bitmap);
    WgxDestroyRenderer(playback->renderer);
    WgxCloseDocument(playback->document);
    memset(playback, 0, sizeof *playback);
}

int ShowFrame(Playback *playback, unsigned frame, const WCHAR *path, const char **cause) {
    const void *view = NULL;
    ptrdiff_t stride = 0;
    WgxStatus status = WgxRenderFrameView(playback->renderer, frame, &view, &stride);
    if (status != WGX_OK) {
        *cause = DocumentCause(path, status, status == WGX_IO_ERROR ? GetLastError() : 0);
        return 0;
    }
    playback->frame = frame;
    unsigned width = playback->info.canvasWidth, height = playback->info.canvasHeight;
    /* GDI may still have batched drawing from this bitmap, which must finish before its bits are
       written directly. */
    GdiFlush();
    for (unsigned y = 0; y < height; ++y) {
        const BYTE *from = (const BYTE *)view + (ptrdiff_t)y * stride;
        DWORD *to = (DWORD *)(playback->bits + (size_t)y * width * 4);
        for (unsigned x = 0; x < width; ++x, from += 4) {
            if (from[3] == 255) {
                to[x] = (DWORD)from[0] | (DWORD)from[1] << 8 | (DWORD)from[2] << 16;
            } else {
                /* Squares alternate by the parity of column plus row: pixel (8, 0) gives 1 + 0 and
                   is dark, (8, 8) gives 1 + 1 and is light. */
                DWORD checker = ((x / CHECKER_SQUARE) + (y / CHECKER_SQUARE)) % 2 ? CHECKER_DARK : CHECKER_LIGHT;
                if (from[3] == 0) {
                    to[x] = checker;
                } else { /* GIF pixels are opaque or clear; blend anything else */
                    DWORD mixed = 0;
                    for (int c = 0; c < 3; ++c) {
                        DWORD under = (checker >> (8 * c)) & 0xFF;
                        /* Adding 127 rounds the division to nearest: black at alpha 128 over white
                           is (0 + 255 * 127 + 127) / 255 = 127. */
                        mixed |= ((from[c] * from[3] + under * (255u - from[3]) + 127) / 255) << (8 * c);
                    }
                    to[x] = mixed;
                }
            }
        }
    }
    return 1;
}

long NextFrameInPlay(Playback *playback) {
    if (playback->frame + 1 < playback->info.frameCount) return (long)playback->frame + 1;
    /* repetitionCount counts the repeats after the first play, so 2 means three plays in all. The
       call itself counts the finished play, so it must be made just once per step of play. */
    if (playback->info.repetitionCount == WGX_LOOP_FOREVER ||
        playback->playsDone < (unsigned)playback->info.repetitionCount) {
        ++playback->playsDone;
        return 0;
    }
    return -1;
}

unsigned FrameDelayMs(const Playback *playback) {
    WgxFrameInfo frame;
    memset(&frame, 0, sizeof frame);
    frame.structSize = sizeof frame;
    /* If the frame's data cannot be read, 100 ms keeps play going at a usual pace. */
    if (WgxGetFrameInfo(playback->document, playback->frame, &frame) != WGX_OK) return 100;
    return frame.playbackDelayMs;
}
