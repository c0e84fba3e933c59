// The opaque renderer handle of the interface: a playback and its frames
// at another size.
#pragma once

#include "wingifx/incremental_document.h"
#include "wingifx/renderer.h"
#include "wingifx/scaled_output.h"

struct WgxRenderer {
    explicit WgxRenderer(const WgxDocument &document) : renderer(document.document) {}
    wingif::animation::Renderer renderer;
    wingif::animation::ScaledOutput scaled;   // for WgxRenderFrameScaled
    bool busy = false;                        // inside a render (see RenderCall)
};

namespace wingif {
namespace animation {

// Whether a document's bytes are being appended (a cancel callback of
// that append calling in).
inline bool Appending(const Document &document) { return document.loading && document.loading->busy; }

// One call of a renderer: refused (WGX_BAD_ARGUMENT by the caller) when
// the renderer is in a call already or its document in an append, as
// when the cancel callback calls in; else marks the renderer busy.
class RenderCall {
public:
    explicit RenderCall(WgxRenderer *renderer)
        : renderer_(renderer && !renderer->busy && !Appending(renderer->renderer.document()) ? renderer : nullptr) {
        if (renderer_) renderer_->busy = true;
    }
    ~RenderCall() {
        if (renderer_) renderer_->busy = false;
    }
    RenderCall(const RenderCall &) = delete;
    RenderCall &operator=(const RenderCall &) = delete;
    bool refused() const { return renderer_ == nullptr; }

private:
    WgxRenderer *renderer_;
};

}  // namespace animation
}  // namespace wingif
