// Optimising an edit: the edit's own file (frames copied as they are)
// and the animation writer's re-encoding of it, combined frame by frame
// into the smallest file that shows the same frames. A frame may come
// from either coding wherever both codings leave the same canvas before
// it; the writer's frame only where it shows exactly what the file shows
// (unless the writer's settings are lossy). Over either header (the file's
// global table, or the writer's), a frame that used the other's global
// table carries it as its local table. The edit's own file is one of the
// choices, so the result is never larger than it.
#pragma once

#include "wingifx/document_editor.h"

namespace wingif {
namespace animation {

WgxStatus WriteOptimized(const Document &document, const EditPlan &plan, wingifx::ByteSink *sink,
                         uint32_t *systemError);

}  // namespace animation
}  // namespace wingif
