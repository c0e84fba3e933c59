// The opaque renderer handle of the interface: a playback and its frames
// at another size.
#pragma once

#include "wingifx/renderer.h"
#include "wingifx/scaled_output.h"

struct WgxRenderer {
    explicit WgxRenderer(const WgxDocument &document) : renderer(document.document) {}
    wingif::animation::Renderer renderer;
    wingif::animation::ScaledOutput scaled;   // for WgxRenderFrameScaled
};
