/* One open animation in the viewer: the document, its renderer, the frame
 * shown as opaque pixels over a checkerboard, and when the next frame is
 * due. */
#ifndef WINGIF_VIEW_PLAYBACK_H
#define WINGIF_VIEW_PLAYBACK_H

#include <windows.h>

#include "wingifx.h"

typedef struct Playback {
    WgxDocument *document;
    WgxRenderer *renderer;
    WgxDocumentInfo info;
    unsigned frame;          /* the frame on screen */
    unsigned playsDone;      /* complete plays of the animation so far */
    int playing;
    int ended;               /* play stopped on the last frame after its last loop */
    DWORD frameShownAt;      /* GetTickCount of the frame's due time */
    HBITMAP bitmap;          /* canvasWidth x canvasHeight, 32 bpp, top-down */
    BYTE *bits;
} Playback;

/* Opens path; on failure fills cause (UTF-8) and returns 0. */
int OpenPlayback(Playback *playback, const WCHAR *path, const char **cause);
void ClosePlayback(Playback *playback);
/* Renders frame into the bitmap; 0 and cause on failure. */
int ShowFrame(Playback *playback, unsigned frame, const WCHAR *path, const char **cause);
/* The frame that follows the one shown in play (the loop count applied),
 * or -1 when the animation has ended on its last frame. */
long NextFrameInPlay(Playback *playback);
/* Milliseconds the frame on screen stays. */
unsigned FrameDelayMs(const Playback *playback);

#endif
