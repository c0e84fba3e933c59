// Rendering into a new top-down 32-bit DIB section or packed DIB.
#include "wingifx.h"

#include "common/global_memory.h"
#include "common/unique_handle.h"
#include "wingifx/renderer.h"

#include <string.h>

namespace {

using wingif::animation::Canvas;
using Bitmap = wingif::UniqueHandle<HBITMAP, &DeleteObject>;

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

// Checks the arguments, clears *out, renders frame and checks the canvas
// can be a DIB at all (a DIB has at least one pixel).
template <typename Out>
WgxStatus RenderForDib(WgxRenderer *renderer, unsigned frame, Out *out, BITMAPINFOHEADER *header, size_t *pixelBytes) {
    if (!out) return WGX_BAD_ARGUMENT;
    *out = nullptr;
    if (!renderer) return WGX_BAD_ARGUMENT;
    const WgxStatus status = renderer->renderer.Render(frame);
    if (status != WGX_OK) return status;
    const Canvas &canvas = renderer->renderer.shown();
    if (canvas.width == 0 || canvas.height == 0) return WGX_TOO_LARGE;
    return CanvasHeader(canvas, header, pixelBytes) ? WGX_OK : WGX_TOO_LARGE;
}

}  // namespace

extern "C" WgxStatus WGX_API WgxRenderFrameToDibSection(WgxRenderer *renderer, unsigned frame, HBITMAP *bitmap) {
    BITMAPINFOHEADER header;
    size_t bytes = 0;
    const WgxStatus status = RenderForDib(renderer, frame, bitmap, &header, &bytes);
    if (status != WGX_OK) return status;
    void *bits = nullptr;
    Bitmap made(CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO *>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!made || !bits) return WGX_NO_MEMORY;
    memcpy(bits, renderer->renderer.shown().pixels, bytes);
    GdiFlush();
    *bitmap = made.release();
    return WGX_OK;
}

extern "C" WgxStatus WGX_API WgxRenderFrameToPackedDib(WgxRenderer *renderer, unsigned frame, HGLOBAL *dib) {
    BITMAPINFOHEADER header;
    size_t bytes = 0;
    const WgxStatus status = RenderForDib(renderer, frame, dib, &header, &bytes);
    if (status != WGX_OK) return status;
    GlobalBlock block(GlobalAlloc(GMEM_MOVEABLE, sizeof header + bytes));
    GlobalLockGuard<uint8_t> p(block.get());
    if (!p) return WGX_NO_MEMORY;
    memcpy(p.get(), &header, sizeof header);
    memcpy(p.get() + sizeof header, renderer->renderer.shown().pixels, bytes);
    p.unlock();
    *dib = block.release();
    return WGX_OK;
}
