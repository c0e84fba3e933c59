// One playback of a document: the canvas with the frame last rendered,
// and the area that frame's disposal 3 will restore. Rendering the next
// frame costs that frame's work; another frame replays from its key frame,
// or from the frame on the canvas when that is on the way. The frame still
// arriving of an incremental document is drawn, with the rows decoded so
// far, onto a second canvas over the canvas of the frame before it, which
// stays as it was.
#pragma once

#include "wingifx/checkpoints.h"
#include "wingifx/compositor.h"
#include "wingifx/document.h"
#include "wingifx/frame_decode.h"
#include "wingifx/pod_array.h"

#include <stdint.h>

namespace wingif {
namespace animation {

// Draws frame onto canvas as playback does: through its palette (filled
// into palette), transparent pixels leaving the canvas, and the rows that
// the data of a frame covering the canvas does not reach made
// transparent. WGX_OK also for damaged data (the rows that arrived are
// drawn); WGX_NO_MEMORY, WGX_IO_ERROR, WGX_TOO_LARGE.
WgxStatus DrawFrame(const Document &document, const FrameRecord &frame, const Canvas &canvas, uint32_t palette[256],
                    DecodeWorkspace *workspace);

class Renderer {
public:
    explicit Renderer(const Document &document) : doc_(document), workspace_(document) {}

    // Leaves shown() showing frame (WGX_FRAME_OUT_OF_RANGE, WGX_NO_FRAMES,
    // WGX_NO_MEMORY, WGX_OVER_BUDGET, WGX_CANCELLED, or WGX_OK also when
    // the frame's data is damaged).
    WgxStatus Render(uint32_t frame);
    // What Render(frame) answers before it allocates or draws anything:
    // WGX_NO_FRAMES, WGX_FRAME_OUT_OF_RANGE or WGX_OK.
    WgxStatus CanRender(uint32_t frame) const;
    // The canvas of the frame last rendered.
    const Canvas &shown() const { return partialShown_ ? partial_ : canvas_; }
    const Document &document() const { return doc_; }
    // The part of shown() that changed since the last call (all of it
    // after a replay or a frame still arriving), for outputs derived from
    // it that redo only what changed.
    ClipRect TakeChanges();
    // Keeps canvases at frames spread over the animation, up to bytes of
    // them (0: none, the default), to start from when going back.
    void SetCheckpointBudget(uint64_t bytes) { checkpoints_.SetBudget(bytes); }

private:
    WgxStatus AllocateCanvas();
    bool FitsBudget(uint64_t moreBytes) const;
    bool CheckpointFits() const;
    WgxStatus Draw(uint32_t index);
    void Dispose(const Canvas &canvas, uint32_t index);
    void Changed(const ClipRect &rect);
    void ChangedAll() { Changed(ClipRect{0, 0, canvas_.width, canvas_.height}); }
    WgxStatus RenderWhole(uint32_t frame);
    WgxStatus RenderArriving(uint32_t frame);

    const Document &doc_;
    ByteBlock canvasBlock_;
    ByteBlock savedBlock_;
    ByteBlock partialBlock_;
    Canvas canvas_ = {};
    Canvas partial_ = {};
    bool partialShown_ = false;
    ClipRect changes_ = {};    // of the canvas since TakeChanges
    int64_t current_ = -1;     // the frame on the canvas, -1 for none
    ClipRect savedRect_ = {};  // what savedBlock_ holds, for current_ with disposal 3
    uint32_t palette_[256] = {};
    BorrowedWorkspace workspace_;
    Checkpoints checkpoints_;
};

}  // namespace animation
}  // namespace wingif
