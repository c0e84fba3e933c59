// Frames at another size (see scaled_output.h).
#include "wingifx/scaled_output.h"

namespace wingif {
namespace animation {

WgxStatus ScaledOutput::Render(Renderer *renderer, uint32_t frame, uint32_t width, uint32_t height, bool straight) {
    const uint64_t outBytes = static_cast<uint64_t>(width) * height * 4;
    if (outBytes + AreaReducer::ScratchBytes(width) > renderer->document().budget.maxRenderBytes) return WGX_OVER_BUDGET;
    const bool sameShape = valid_ && reducer_.width() == width && reducer_.height() == height && reducer_.straight() == straight;
    const WgxStatus status = renderer->Render(frame);
    // A failed render may have changed the canvas in part: its changes
    // are still taken next time, so that the output is made again there.
    if (status != WGX_OK) return status;
    const Canvas &canvas = renderer->shown();
    ClipRect changed = renderer->TakeChanges();
    if (!sameShape || canvas.pixels != reducedFrom_) {
        if (out_.size() < outBytes && !out_.Allocate(outBytes)) {
            valid_ = false;
            return WGX_NO_MEMORY;
        }
        if (!reducer_.Start(width, height, straight)) {
            valid_ = false;
            return WGX_NO_MEMORY;
        }
        changed = ClipRect{0, 0, canvas.width, canvas.height};
    }
    valid_ = true;
    reducedFrom_ = canvas.pixels;
    if (canvas.width == 0 || canvas.height == 0) {
        // Nothing to average: a transparent output.
        for (uint64_t i = 0; i < outBytes; ++i) out_.get()[i] = 0;
        return WGX_OK;
    }
    reducer_.Reduce(canvas, reducer_.Covering(canvas, changed), out_.get(), stride());
    return WGX_OK;
}

}  // namespace animation
}  // namespace wingif
