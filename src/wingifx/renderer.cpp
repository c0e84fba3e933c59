// Playback (see renderer.h).
#include "wingifx/renderer.h"

#include "wingifx/browser_quirks.h"
#include "wingifx/frame_decode.h"

namespace wingif {
namespace animation {

namespace {

// Draws decoded rows straight onto the canvas.
class CanvasSink : public RowSink {
public:
    CanvasSink(const Canvas &canvas, const FrameRecord &frame, const uint32_t *palette)
        : canvas_(canvas), frame_(frame), palette_(palette) {}
    void TakeRow(uint32_t y, const uint8_t *indices) override {
        DrawRow(canvas_, frame_, palette_, y, indices);
        ++rows_;
    }
    uint32_t rows() const { return rows_; }

private:
    uint32_t rows_ = 0;
    const Canvas &canvas_;
    const FrameRecord &frame_;
    const uint32_t *palette_;
};

}  // namespace

WgxStatus DrawFrame(const Document &doc, const FrameRecord &frame, const Canvas &canvas, uint32_t palette[256],
                    DecodeWorkspace *workspace) {
    FramePalette(doc, frame, palette);
    CanvasSink sink(canvas, frame, palette);
    const WgxStatus status = DecodeFrameRows(doc, frame, workspace, &sink);
    // A frame that covers the canvas without transparency is drawn onto a
    // transparent canvas: rows its data does not reach become transparent.
    if (frame.has(kFrameOpaqueCover) && sink.rows() < frame.height) ClearRowsNotReached(canvas, frame, sink.rows());
    // Damaged data shows the rows that arrived, as browsers show them;
    // only a frame that cannot be read or held fails.
    return status == WGX_NO_MEMORY || status == WGX_IO_ERROR || status == WGX_TOO_LARGE ? status : WGX_OK;
}

WgxStatus Renderer::AllocateCanvas() {
    if (canvas_.pixels) return WGX_OK;
    const uint64_t bytes = static_cast<uint64_t>(doc_.canvasWidth) * doc_.canvasHeight * sizeof(uint32_t);
    if (bytes > SIZE_MAX) return WGX_TOO_LARGE;   // more than the process can address
    if (!canvasBlock_.Allocate(bytes)) return WGX_NO_MEMORY;
    canvas_.pixels = reinterpret_cast<uint32_t *>(canvasBlock_.get());
    canvas_.width = doc_.canvasWidth;
    canvas_.height = doc_.canvasHeight;
    return WGX_OK;
}

WgxStatus Renderer::Draw(uint32_t index) {
    const FrameRecord &frame = doc_.frames[index];
    if (frame.disposal == kDisposeRestore) {
        savedRect_ = ClipToCanvas(canvas_, frame);
        const uint64_t bytes = savedRect_.area() * sizeof(uint32_t);
        if (bytes > savedBlock_.size() && !savedBlock_.Allocate(bytes)) return WGX_NO_MEMORY;
        SaveRect(canvas_, savedRect_, reinterpret_cast<uint32_t *>(savedBlock_.get()));
    }
    if (!workspace_.get()) return WGX_NO_MEMORY;
    return DrawFrame(doc_, frame, canvas_, palette_, workspace_.get());
}

void Renderer::Dispose(uint32_t index) {
    const FrameRecord &frame = doc_.frames[index];
    if (frame.disposal == kDisposeClear) {
        ClearRect(canvas_, ClipToCanvas(canvas_, frame));
    } else if (frame.disposal == kDisposeRestore) {
        RestoreRect(canvas_, savedRect_, reinterpret_cast<const uint32_t *>(savedBlock_.get()));
    }
}

WgxStatus Renderer::CanRender(uint32_t frame) const {
    if (doc_.frameCount() == 0) return WGX_NO_FRAMES;
    return frame < doc_.frameCount() ? WGX_OK : WGX_FRAME_OUT_OF_RANGE;
}

WgxStatus Renderer::Render(uint32_t frame) {
    WgxStatus status = CanRender(frame);
    if (status != WGX_OK) return status;
    status = AllocateCanvas();
    if (status != WGX_OK) return status;
    if (current_ == frame) return WGX_OK;

    const uint32_t key = doc_.frames[frame].keyFrame;
    uint32_t from;
    if (current_ >= 0 && current_ < frame && current_ >= key) {
        Dispose(static_cast<uint32_t>(current_));
        from = static_cast<uint32_t>(current_) + 1;
    } else {
        from = key;
        // A key frame that covers the canvas without transparency paints
        // every pixel (or clears the rows its data does not reach).
        if (!doc_.frames[from].has(kFrameOpaqueCover)) ClearRect(canvas_, ClipRect{0, 0, canvas_.width, canvas_.height});
    }
    current_ = -1;   // until the last frame is drawn
    for (uint32_t i = from; i <= frame; ++i) {
        if (i > from) Dispose(i - 1);
        status = Draw(i);
        if (status != WGX_OK) return status;
    }
    current_ = frame;
    return WGX_OK;
}

}  // namespace animation
}  // namespace wingif
