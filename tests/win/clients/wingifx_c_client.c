/* A C program using wingifx.dll as an application would, built as C89 and
 * as C99: a two-frame animation from memory, both frames rendered, the
 * second into a DIB section, and the exports found by name. */
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include "wingifx.h"

/* 2 x 1, red then a green pixel at the right that disposal 3 would undo. */
static const unsigned char kAnimation[] = {
    'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,
    0xFF, 0, 0, 0, 0xFF, 0,
    0x21, 0xF9, 4, 0x04, 10, 0, 0, 0,
    0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x04, 0x0A, 0,   /* clear, 0, 0, end */
    0x21, 0xF9, 4, 0x0C, 1, 0, 0, 0,
    0x2C, 1, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0,   /* clear, 1, end */
    0x3B};

static int Fail(const char *what, int status) {
    printf("wingifx C client: %s: %d (%s)\n", what, status, WgxStatusMessage((WgxStatus)status));
    return 1;
}

int main(void) {
    WgxDocument *doc = NULL;
    WgxRenderer *renderer = NULL;
    WgxDocumentInfo info;
    WgxFrameInfo frame;
    unsigned char pixels[8];
    HBITMAP bitmap = NULL;
    HMODULE module;
    WgxStatus status;

    status = WgxOpenMemory(kAnimation, sizeof kAnimation, WGX_MEMORY_BORROW, &doc);
    if (status != WGX_OK) return Fail("open", status);
    memset(&info, 0, sizeof info);
    info.structSize = sizeof info;
    status = WgxGetDocumentInfo(doc, &info);
    if (status != WGX_OK || info.frameCount != 2 || info.canvasWidth != 2) return Fail("info", status);
    memset(&frame, 0, sizeof frame);
    frame.structSize = sizeof frame;
    status = WgxGetFrameInfo(doc, 1, &frame);
    if (status != WGX_OK || frame.disposal != WGX_DISPOSE_PREVIOUS || frame.playbackDelayMs != 100) return Fail("frame", status);

    status = WgxCreateRenderer(doc, &renderer);
    if (status != WGX_OK) return Fail("renderer", status);
    status = WgxRenderFrame(renderer, 0, pixels, 8, sizeof pixels);
    if (status != WGX_OK || pixels[2] != 0xFF || pixels[3] != 0xFF || pixels[6] != 0xFF) return Fail("frame 0", status);
    status = WgxRenderFrameToDibSection(renderer, 1, &bitmap);
    if (status != WGX_OK) return Fail("DIB section", status);
    DeleteObject(bitmap);
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(doc);

    module = GetModuleHandleA("wingifx.dll");
    if (!module || !GetProcAddress(module, "WgxRenderFrame") || !GetProcAddress(module, "WgxOpenFileW"))
        return Fail("exports by name", 0);
    printf("wingifx C client: ok\n");
    return 0;
}
