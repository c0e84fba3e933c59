// The exports that render composited frames into memory.
#include "wingifx.h"

#include "wingifx/caller_rows.h"
#include "wingifx/renderer_handle.h"

#include <new>
#include <string.h>

namespace {

using wingif::animation::Canvas;

// Renders composited frames, at canvas size or scaled, and copies them into the caller's rows or
// lends a view of the canvas. The two canvas-size copying exports share RenderInto, which checks
// the buffer, renders, then copies. Every export that works on an existing renderer, except
// destroying it, first makes a RenderCall and stops if that is refused.
constexpr unsigned kMaxScaledSide = 65535;

// Goes row by row because the caller's stride may differ from the canvas's packed rows; CallerRow
// finds where each row goes.
void CopyCanvas(const Canvas &canvas, void *pixels, ptrdiff_t stride) {
    const size_t rowBytes = static_cast<size_t>(canvas.width) * sizeof(uint32_t);
    // memcpy may not be given a null pointer, even for 0 bytes.
    if (rowBytes == 0) return;   // a canvas 0 pixels wide may have no buffer
    for (uint32_t y = 0; y < canvas.height; ++y)
        memcpy(wingif::animation::CallerRow(pixels, stride, y), canvas.pixels + static_cast<size_t>(y) * canvas.width, rowBytes);
}

WgxStatus RenderInto(wingif::animation::Renderer &renderer, unsigned frame, void *pixels, ptrdiff_t stride,
                     size_t bufferSize) {
    const wingif::animation::Document &doc = renderer.document();
    // CopyCanvas writes without bounds of its own, so this must pass first. The row size is
    // computed in 64 bits so that width times 4 cannot wrap where size_t is 32 bits.
    WgxStatus status = wingif::animation::CheckCallerRows(pixels, stride, bufferSize, doc.canvasHeight,
                                                          static_cast<uint64_t>(doc.canvasWidth) * sizeof(uint32_t));
    if (status != WGX_OK) return status;
    status = renderer.Render(frame);
    // Returning before the copy leaves the caller's pixels untouched when rendering fails.
    if (status != WGX_OK) return status;
    CopyCanvas(renderer.shown(), pixels, stride);
    return WGX_OK;
}

}  // namespace

extern "C" WgxStatus WGX_API WgxCreateRenderer(const WgxDocument *document, WgxRenderer **renderer) {
    if (!renderer) return WGX_BAD_ARGUMENT;
    *renderer = nullptr;
    if (!document) return WGX_BAD_ARGUMENT;
    *renderer = new (std::nothrow) WgxRenderer(*document);
    return *renderer ? WGX_OK : WGX_NO_MEMORY;
}

// A NULL renderer is allowed, as delete ignores it.
extern "C" void WGX_API WgxDestroyRenderer(WgxRenderer *renderer) { delete renderer; }

extern "C" WgxStatus WGX_API WgxRenderFrame(WgxRenderer *renderer, unsigned frame, void *pixels, ptrdiff_t stride,
                                            size_t bufferSize) {
    // Lives until the function returns, so it covers the copy as well as the rendering.
    const wingif::animation::RenderCall call(renderer);
    if (call.refused()) return WGX_BAD_ARGUMENT;
    return RenderInto(renderer->renderer, frame, pixels, stride, bufferSize);
}

extern "C" WgxStatus WGX_API WgxRenderFrameView(WgxRenderer *renderer, unsigned frame, const void **pixels,
                                                ptrdiff_t *stride) {
    const wingif::animation::RenderCall call(renderer);
    if (call.refused() || !pixels || !stride) return WGX_BAD_ARGUMENT;
    const WgxStatus status = renderer->renderer.Render(frame);
    if (status != WGX_OK) return status;
    // Nothing is copied: the caller gets a pointer to the pixels shown() holds. Rows are packed,
    // so a canvas 100 wide has a stride of 400. Both outputs are written only on success.
    const Canvas &canvas = renderer->renderer.shown();
    *pixels = canvas.pixels;
    *stride = static_cast<ptrdiff_t>(canvas.width) * static_cast<ptrdiff_t>(sizeof(uint32_t));
    return WGX_OK;
}

extern "C" WgxStatus WGX_API WgxRenderDocumentFrame(const WgxDocument *document, unsigned frame, void *pixels,
                                                    ptrdiff_t stride, size_t bufferSize) {
    // There is no renderer handle here to make a RenderCall on, so a document still being appended
    // to is refused directly.
    if (!document || wingif::animation::Appending(document->document)) return WGX_BAD_ARGUMENT;
    // Lasts for this call only, so no rendering state carries over to the next frame asked for.
    wingif::animation::Renderer renderer(document->document);
    return RenderInto(renderer, frame, pixels, stride, bufferSize);
}

extern "C" WgxStatus WGX_API WgxRenderFrameScaled(WgxRenderer *renderer, unsigned frame, unsigned width, unsigned height,
                                                  unsigned flags, void *pixels, ptrdiff_t stride, size_t bufferSize) {
    const wingif::animation::RenderCall call(renderer);
    // Sides run from 1 to 65535, and unknown flag bits are refused rather than ignored.
    if (call.refused() || width == 0 || height == 0 || width > kMaxScaledSide || height > kMaxScaledSide ||
        (flags & ~WGX_SCALED_STRAIGHT_ALPHA))
        return WGX_BAD_ARGUMENT;
    const uint64_t rowBytes = static_cast<uint64_t>(width) * sizeof(uint32_t);
    WgxStatus status = wingif::animation::CheckCallerRows(pixels, stride, bufferSize, height, rowBytes);
    if (status != WGX_OK) return status;
    // Kept in the handle rather than made here, so it outlives the call.
    wingif::animation::ScaledOutput &scaled = renderer->scaled;
    status = scaled.Render(&renderer->renderer, frame, width, height, (flags & WGX_SCALED_STRAIGHT_ALPHA) != 0);
    if (status != WGX_OK) return status;
    // The source steps by its own stride and the target by the caller's; only rowBytes of each row
    // are copied.
    for (uint32_t y = 0; y < height; ++y)
        memcpy(wingif::animation::CallerRow(pixels, stride, y), scaled.pixels() + static_cast<size_t>(y) * scaled.stride(),
               static_cast<size_t>(rowBytes));
    return WGX_OK;
}

extern "C" WgxStatus WGX_API WgxSetCheckpointBudget(WgxRenderer *renderer, WgxOffset bytes) {
    const wingif::animation::RenderCall call(renderer);
    if (call.refused()) return WGX_BAD_ARGUMENT;
    renderer->renderer.SetCheckpointBudget(bytes);
    return WGX_OK;
}
