// A renderer's frames at another size: the frame rendered, then the
// canvas area-averaged into an output the renderer keeps, of which only
// the part that covers what changed on the canvas since the last output
// is made again (a frame's rectangle and the one its predecessor's
// disposal touched), so that playing an animation scaled costs the
// changed area rather than the canvas.
#pragma once

#include "wingifx/area_reduce.h"
#include "wingifx/pod_array.h"
#include "wingifx/renderer.h"

#include <stddef.h>
#include <stdint.h>

namespace wingif {
namespace animation {

class ScaledOutput {
public:
    // Renders frame and leaves it at width x height (1..65535 each) in
    // pixels(): WGX_OK, the render's statuses, WGX_OVER_BUDGET when the
    // output and its scratch pass the render budget, WGX_NO_MEMORY.
    WgxStatus Render(Renderer *renderer, uint32_t frame, uint32_t width, uint32_t height, bool straight);
    const uint8_t *pixels() const { return out_.get(); }
    ptrdiff_t stride() const { return static_cast<ptrdiff_t>(reducer_.width()) * 4; }

private:
    AreaReducer reducer_;
    ByteBlock out_;
    bool valid_ = false;                   // out_ holds the last output of reducer_'s shape
    const uint32_t *reducedFrom_ = nullptr;  // the canvas it was made from
};

}  // namespace animation
}  // namespace wingif
