// Rendering into a new top-down 32-bit DIB section or packed DIB.
#include "wingifx.h"

#include "wingifx/renderer.h"

#include <string.h>

namespace {

using wingif::animation::Canvas;

constexpr WORD kBitsPerPixel = 32;

// A top-down 32-bit BI_RGB header of the canvas; false when its pixel
// bytes do not fit a DWORD.
bool CanvasHeader(const Canvas &canvas, BITMAPINFOHEADER *header, size_t *pixelBytes) {
    const uint64_t bytes = static_cast<uint64_t>(canvas.width) * canvas.height * sizeof(uint32_t);
    if (bytes > 0x7FFFFFFFu || canvas.width > 0x7FFFFFFFu || canvas.height > 0x7FFFFFFFu) return false;
    memset(header, 0, sizeof *header);
    header->biSize = sizeof *header;
    header->biWidth = static_cast<LONG>(canvas.width);
    header->biHeight = -static_cast<LONG>(canvas.height);
    header->biPlanes = 1;
    header->biBitCount = kBitsPerPixel;
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(bytes);
    *pixelBytes = static_cast<size_t>(bytes);
    return true;
}

// Renders frame and checks the canvas can be a DIB at all (a DIB has at
// least one pixel).
WgxStatus RenderForDib(WgxRenderer *renderer, unsigned frame, BITMAPINFOHEADER *header, size_t *pixelBytes) {
    const WgxStatus status = renderer->renderer.Render(frame);
    if (status != WGX_OK) return status;
    const Canvas &canvas = renderer->renderer.canvas();
    if (canvas.width == 0 || canvas.height == 0) return WGX_TOO_LARGE;
    return CanvasHeader(canvas, header, pixelBytes) ? WGX_OK : WGX_TOO_LARGE;
}

}  // namespace

extern "C" WgxStatus WGX_API WgxRenderFrameToDibSection(WgxRenderer *renderer, unsigned frame, HBITMAP *bitmap) {
    if (!bitmap) return WGX_BAD_ARGUMENT;
    *bitmap = nullptr;
    if (!renderer) return WGX_BAD_ARGUMENT;
    BITMAPINFOHEADER header;
    size_t bytes = 0;
    const WgxStatus status = RenderForDib(renderer, frame, &header, &bytes);
    if (status != WGX_OK) return status;
    void *bits = nullptr;
    HBITMAP made = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO *>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!made || !bits) {
        if (made) DeleteObject(made);
        return WGX_NO_MEMORY;
    }
    memcpy(bits, renderer->renderer.canvas().pixels, bytes);
    GdiFlush();
    *bitmap = made;
    return WGX_OK;
}

extern "C" WgxStatus WGX_API WgxRenderFrameToPackedDib(WgxRenderer *renderer, unsigned frame, HGLOBAL *dib) {
    if (!dib) return WGX_BAD_ARGUMENT;
    *dib = nullptr;
    if (!renderer) return WGX_BAD_ARGUMENT;
    BITMAPINFOHEADER header;
    size_t bytes = 0;
    const WgxStatus status = RenderForDib(renderer, frame, &header, &bytes);
    if (status != WGX_OK) return status;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof header + bytes);
    if (!block) return WGX_NO_MEMORY;
    uint8_t *p = static_cast<uint8_t *>(GlobalLock(block));
    if (!p) {
        GlobalFree(block);
        return WGX_NO_MEMORY;
    }
    memcpy(p, &header, sizeof header);
    memcpy(p + sizeof header, renderer->renderer.canvas().pixels, bytes);
    GlobalUnlock(block);
    *dib = block;
    return WGX_OK;
}
