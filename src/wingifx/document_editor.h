// Editing an opened document into a new file without re-encoding it:
// the blocks of the file are copied as they are, a few of their bytes
// changed (the loop count, a frame's delay or disposal), whole blocks left
// out (comments, application extensions, frames) or added (a comment, a
// loop extension, a graphic control). Frames may be dropped, picked,
// reordered and repeated; a frame whose pixels on screen would then change
// (what it is drawn over is not what it was) is re-encoded over what is
// shown now (frame_recoder.h); every other frame keeps its image data byte
// for byte.
#pragma once

#include "wingifx/animation_writer.h"
#include "wingifx/document.h"
#include "wingifx/write_sink.h"

#include <stddef.h>
#include <stdint.h>

namespace wingif {
namespace animation {

constexpr int32_t kAsWritten = -1;

// One frame of the new file.
struct EditFrame {
    uint32_t source;                // the document's frame shown
    int32_t delay = kAsWritten;     // centiseconds 0..65535
    int32_t disposal = kAsWritten;  // 0..3
};

struct EditPlan {
    bool setLoop = false;
    int repetitions = 0;            // with setLoop: plays after the first (common/loop_count.h)
    bool removeComments = false;
    bool dropApplications = false;  // other than the loop extension
    const uint8_t *comment = nullptr;   // a comment to add, or none
    size_t commentLength = 0;
    const EditFrame *frames = nullptr;  // the new file's frames, in order
    size_t frameCount = 0;
    bool dither = false;            // for frames that must be re-encoded

    // Re-encoding (document_rewriter.h): every frame composited, cut to
    // the crop, resized, and written by the animation writer with the
    // writer's settings (its size and loop count are set from the plan).
    bool reencode = false;
    uint32_t cropLeft = 0, cropTop = 0, cropWidth = 0, cropHeight = 0;   // cropWidth 0: the canvas
    uint32_t width = 0, height = 0;   // 0: the crop's size
    wingifx::WriterSettings writer;
    // Optimising (document_optimizer.h): of the edit and its re-encoding,
    // frame by frame the smaller coding.
    bool optimize = false;
};

// Writes the edited document to sink and commits it. The plan's frames
// must name frames of the document, with values in range (the caller
// checks). WGX_IO_ERROR with *systemError the sink's error; WGX_NO_MEMORY;
// WGX_BAD_FRAME when the frames as ordered cannot be shown by any
// disposal of the frame before (a pixel shown must turn transparent).
WgxStatus WriteEdited(const Document &document, const EditPlan &plan, wingifx::ByteSink *sink,
                      uint32_t *systemError);

}  // namespace animation
}  // namespace wingif
