// Re-encoding an edit: the frames of the plan composited as the document
// shows them, cut to the crop (frames that then change nothing are dropped,
// their delay joining the frame before), resized by area averaging, and
// written by the animation writer; the document's comments and other
// extensions (as the plan keeps them) go after the writer's header.
#pragma once

#include "wingifx/document_editor.h"

namespace wingif {
namespace animation {

// The crop and size of plan (the caller checked the crop lies on the
// canvas).
struct Reshape {
    uint32_t left, top, width, height;   // the crop
    uint32_t outWidth, outHeight;
};
Reshape ReshapeOf(const Document &document, const EditPlan &plan);

// Writes the re-encoded document to sink and commits it. The writer's
// byte budget, when set, holds for the whole file, extensions included.
WgxStatus WriteReencoded(const Document &document, const EditPlan &plan, wingifx::ByteSink *sink);

}  // namespace animation
}  // namespace wingif
