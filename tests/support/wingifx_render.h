// The library's own reading of an animation (wingifx: opened from memory,
// every frame rendered as browsers show it), in the form the peers' readings
// take. Link wingifx_core.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

#include "rendered_animation.h"
#include "wingifx.h"

namespace testing_support {

// False when the data does not open or a frame does not render; the
// screen is the canvas the reader renders (grown to a first frame that
// reaches beyond it).
inline bool RenderWithWingifx(const uint8_t *data, size_t size, RenderedAnimation *out) {
    WgxDocument *doc = nullptr;
    if (WgxOpenMemory(data, size, WGX_MEMORY_BORROW, &doc) != WGX_OK) return false;
    WgxDocumentInfo info{};
    info.structSize = sizeof info;
    WgxRenderer *renderer = nullptr;
    bool ok = WgxGetDocumentInfo(doc, &info) == WGX_OK && WgxCreateRenderer(doc, &renderer) == WGX_OK;
    *out = RenderedAnimation();
    out->width = static_cast<int>(info.canvasWidth);
    out->height = static_cast<int>(info.canvasHeight);
    out->repetitions = info.repetitionCount;
    const size_t pixels = static_cast<size_t>(info.canvasWidth) * info.canvasHeight;
    for (unsigned f = 0; ok && f < info.frameCount; ++f) {
        WgxFrameInfo frame{};
        frame.structSize = sizeof frame;
        std::vector<uint32_t> canvas(pixels);
        ok = WgxGetFrameInfo(doc, f, &frame) == WGX_OK &&
             WgxRenderFrame(renderer, f, canvas.data(), static_cast<ptrdiff_t>(info.canvasWidth) * 4, pixels * 4) == WGX_OK;
        out->frames.push_back(std::move(canvas));
        out->delays.push_back(static_cast<int>(frame.delayCs));
        out->disposals.push_back(static_cast<int>(frame.disposal));
    }
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(doc);
    return ok;
}

}  // namespace testing_support
