// Re-encoding one frame of an edit: a frame that, drawn over what is
// shown before it, shows the target. It covers the rectangle where the
// two differ; inside it the pixels that stay are transparent and the
// others are coded by the animation writer (exact colours up to 255,
// its quantiser beyond), its table written as the frame's local table.
#pragma once

#include "wingifx/compositor.h"
#include "wingifx/write_sink.h"
#include "wingifx.h"

#include <stdint.h>

namespace wingif {
namespace animation {

struct RecodedFrame {
    wingifx::MemorySink block;   // image descriptor, local table and image data
    int transparentIndex = -1;   // or none
    FrameRecord record = {};     // its rectangle, as a frame record of the canvas
};

// Codes target over before (both canvas-sized) into *frame and leaves in
// after what it shows over before (target, unless quantised). The frame
// covers at least atLeast (clipped to the canvas) when it is not empty.
// Where every colour it paints is in the global table of file (whose
// header the new file keeps) and an index is free for its transparent
// pixels, it uses that table instead of its own when that codes smaller.
// No pixel may be transparent in target and opaque in before
// (wingifx::Reachable). WGX_NO_MEMORY, or WGX_OK.
WgxStatus RecodeFrame(const Document &file, const Canvas &before, const uint32_t *target, bool dither,
                      const ClipRect &atLeast, RecodedFrame *frame, const Canvas &after);

}  // namespace animation
}  // namespace wingif
