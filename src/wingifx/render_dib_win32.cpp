// Rendering into a new top-down 32-bit DIB section or packed DIB.
#include "wingifx.h"

#include "common/global_memory.h"
#include "common/unique_handle.h"
#include "wingifx/renderer_handle.h"

#include <string.h>

namespace {

using Bitmap = wingif::UniqueHandle<HBITMAP, &DeleteObject>;

// At 32 bits a row is width * 4 bytes, a multiple of four, so DIB rows need no padding and the
// canvas can be copied in one memcpy.
constexpr WORD kBitsPerPixel = 32;

// A top-down 32-bit BI_RGB header of a width x height canvas; false when
// it has no pixel or its pixel bytes pass the 2 GiB a DIB's sizes hold
// (on x64 too).
bool CanvasHeader(uint32_t width, uint32_t height, BITMAPINFOHEADER *header, size_t *pixelBytes) {
    const uint64_t bytes = static_cast<uint64_t>(width) * height * sizeof(uint32_t);
    if (bytes == 0 || bytes > 0x7FFFFFFFu) return false;
    memset(header, 0, sizeof *header);
    header->biSize = sizeof *header;
    header->biWidth = static_cast<LONG>(width);
    header->biHeight = -static_cast<LONG>(height);
    header->biPlanes = 1;
    header->biBitCount = kBitsPerPixel;
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(bytes);
    *pixelBytes = static_cast<size_t>(bytes);
    return true;
}

// Checks the arguments, clears *out, checks that the canvas can be a DIB
// (before anything is allocated or drawn) and renders frame.
template <typename Out>
WgxStatus RenderForDib(WgxRenderer *renderer, unsigned frame, Out *out, BITMAPINFOHEADER *header, size_t *pixelBytes) {
    if (!out) return WGX_BAD_ARGUMENT;
    *out = nullptr;
    const wingif::animation::RenderCall call(renderer);
    if (call.refused()) return WGX_BAD_ARGUMENT;
    wingif::animation::Renderer &player = renderer->renderer;
    const WgxStatus status = player.CanRender(frame);
    if (status != WGX_OK) return status;
    const wingif::animation::Document &doc = player.document();
    if (!CanvasHeader(doc.canvasWidth, doc.canvasHeight, header, pixelBytes)) return WGX_TOO_LARGE;
    return player.Render(frame);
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
