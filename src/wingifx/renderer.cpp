// Playback (see renderer.h).
#include "wingifx/renderer.h"

#include "wingifx/browser_quirks.h"
#include "wingifx/frame_decode.h"
#include "wingifx/incremental_document.h"

#include <string.h>

namespace wingif {
namespace animation {

namespace {

// Draws decoded rows straight onto the canvas; a frame stored row by row
// has no use for the rows below the canvas.
class CanvasSink : public RowSink {
public:
    CanvasSink(const Canvas &canvas, const FrameRecord &frame, const uint32_t *palette)
        : canvas_(canvas), frame_(frame), palette_(palette) {}
    bool TakeRow(uint32_t y, const uint8_t *indices) override {
        DrawRow(canvas_, frame_, palette_, y, indices);
        ++rows_;
        return frame_.has(kFrameInterlaced) || frame_.top + y + 1 < canvas_.height;
    }
    uint32_t rows() const { return rows_; }

private:
    uint32_t rows_ = 0;
    const Canvas &canvas_;
    const FrameRecord &frame_;
    const uint32_t *palette_;
};

// The frame's row of the file's row order-th row, and its pass (0..3).
uint32_t DisplayRow(const FrameRecord &frame, uint32_t order, int *pass) {
    *pass = kInterlacePasses - 1;
    if (!frame.has(kFrameInterlaced)) return order;
    for (int p = 0; p < kInterlacePasses; ++p) {
        const uint32_t first = static_cast<uint32_t>(kInterlaceFirstRow[p]);
        const uint32_t step = static_cast<uint32_t>(kInterlaceStep[p]);
        const uint32_t rows = frame.height > first ? (frame.height - first + step - 1) / step : 0;
        *pass = p;
        if (order < rows) return first + order * step;
        order -= rows;
    }
    return frame.height;
}

// Draws a decoded row of an arriving interlaced first frame over the rows
// below it that later passes fill, writing its transparent pixels too
// (the frame needs no canvas before it).
void DrawFilled(const Canvas &canvas, const FrameRecord &frame, const uint32_t *palette, uint32_t y, int pass,
                const uint8_t *indices) {
    const ClipRect clip = ClipToCanvas(canvas, frame);
    const uint32_t end = y + kArrivingFirstFrameRowFill[pass] < frame.height ? y + kArrivingFirstFrameRowFill[pass] : frame.height;
    for (uint32_t row = y; row < end; ++row) {
        const uint32_t canvasY = frame.top + row;
        if (canvasY < clip.y1) ClearRect(canvas, ClipRect{clip.x0, canvasY, clip.x1, canvasY + 1});
        DrawRow(canvas, frame, palette, row, indices);
    }
}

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
    return status == WGX_NO_MEMORY || status == WGX_IO_ERROR || status == WGX_TOO_LARGE || status == WGX_CANCELLED
               ? status
               : WGX_OK;
}

bool Renderer::FitsBudget(uint64_t moreBytes) const {
    const uint64_t held = canvasBlock_.size() + savedBlock_.size() + partialBlock_.size() + checkpoints_.heldBytes();
    return held + moreBytes <= doc_.budget.maxRenderBytes;
}

// A checkpoint takes only what renders will not need: besides the
// canvas, a restore area and a second canvas for a frame still arriving
// (each at most a canvas) stay free under the render limit.
bool Renderer::CheckpointFits() const {
    const uint64_t canvas = static_cast<uint64_t>(canvas_.width) * canvas_.height * sizeof(uint32_t);
    const uint64_t restore = canvas - (savedBlock_.size() < canvas ? savedBlock_.size() : canvas);
    const uint64_t arriving = doc_.loading ? canvas - (partialBlock_.size() < canvas ? partialBlock_.size() : canvas) : 0;
    return FitsBudget(canvas + restore + arriving);
}

WgxStatus Renderer::AllocateCanvas() {
    if (canvas_.pixels) return WGX_OK;
    const uint64_t bytes = static_cast<uint64_t>(doc_.canvasWidth) * doc_.canvasHeight * sizeof(uint32_t);
    if (bytes > SIZE_MAX) return WGX_TOO_LARGE;   // more than the process can address
    if (!FitsBudget(bytes)) return WGX_OVER_BUDGET;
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
        if (bytes > savedBlock_.size()) {
            if (!FitsBudget(bytes - savedBlock_.size())) return WGX_OVER_BUDGET;
            if (!savedBlock_.Allocate(bytes)) return WGX_NO_MEMORY;
        }
        SaveRect(canvas_, savedRect_, reinterpret_cast<uint32_t *>(savedBlock_.get()));
    }
    if (!workspace_.get()) return WGX_NO_MEMORY;
    Changed(ClipToCanvas(canvas_, frame));
    return DrawFrame(doc_, frame, canvas_, palette_, workspace_.get());
}

void Renderer::Changed(const ClipRect &r) {
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
    ClipRect &c = changes_;
    if (c.x0 >= c.x1 || c.y0 >= c.y1) {
        c = r;
        return;
    }
    c = ClipRect{r.x0 < c.x0 ? r.x0 : c.x0, r.y0 < c.y0 ? r.y0 : c.y0, r.x1 > c.x1 ? r.x1 : c.x1, r.y1 > c.y1 ? r.y1 : c.y1};
}

ClipRect Renderer::TakeChanges() {
    const ClipRect taken = changes_;
    changes_ = ClipRect{};
    return taken;
}

void Renderer::Dispose(const Canvas &canvas, uint32_t index) {
    const FrameRecord &frame = doc_.frames[index];
    if (&canvas == &canvas_ && (frame.disposal == kDisposeClear || frame.disposal == kDisposeRestore))
        Changed(ClipToCanvas(canvas, frame));
    if (frame.disposal == kDisposeClear) {
        ClearRect(canvas, ClipToCanvas(canvas, frame));
    } else if (frame.disposal == kDisposeRestore) {
        RestoreRect(canvas, savedRect_, reinterpret_cast<const uint32_t *>(savedBlock_.get()));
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
    if (partialShown_) ChangedAll();   // the first canvas is shown again
    partialShown_ = false;
    if (doc_.loading && doc_.loading->Arriving(frame)) return RenderArriving(frame);
    return RenderWhole(frame);
}

WgxStatus Renderer::RenderWhole(uint32_t frame) {
    if (current_ == frame) return WGX_OK;
    const uint32_t key = doc_.frames[frame].keyFrame;
    // A canvas kept nearer than the key frame and the frame on the canvas.
    const int64_t kept = checkpoints_.Nearest(frame);
    const bool onTheWay = current_ >= 0 && current_ < frame && current_ >= key;
    if (kept >= key && (!onTheWay || kept > current_)) {
        checkpoints_.Restore(static_cast<uint32_t>(kept), canvas_);
        ChangedAll();
        current_ = kept;
        if (kept == frame) return WGX_OK;
    }
    uint32_t from;
    if (current_ >= 0 && current_ < frame && current_ >= key) {
        Dispose(canvas_, static_cast<uint32_t>(current_));
        from = static_cast<uint32_t>(current_) + 1;
    } else {
        from = key;
        // A key frame that covers the canvas without transparency paints
        // every pixel (or clears the rows its data does not reach).
        if (!doc_.frames[from].has(kFrameOpaqueCover)) ClearRect(canvas_, ClipRect{0, 0, canvas_.width, canvas_.height});
        ChangedAll();
    }
    current_ = -1;   // until the last frame is drawn
    for (uint32_t i = from; i <= frame; ++i) {
        if (i > from) Dispose(canvas_, i - 1);
        const WgxStatus status = Draw(i);
        if (status != WGX_OK) return status;
        const FrameRecord &drawn = doc_.frames[i];
        if (drawn.disposal != kDisposeRestore && drawn.has(kFrameComplete))
            checkpoints_.Offer(i, static_cast<uint32_t>(doc_.frameCount()), canvas_, CheckpointFits());
    }
    // A frame of a document still loading whose data is not all there
    // yet draws again when asked again.
    const bool mayGrow = doc_.loading && !doc_.loading->finished() && !doc_.frames[frame].has(kFrameComplete);
    current_ = mayGrow ? -1 : static_cast<int64_t>(frame);
    return WGX_OK;
}

// The frame still arriving: the canvas of the frame before it, disposed,
// copied to the second canvas, and the rows decoded so far drawn there.
WgxStatus Renderer::RenderArriving(uint32_t frame) {
    const uint64_t bytes = canvasBlock_.size();
    if (!partial_.pixels) {
        if (!FitsBudget(bytes)) return WGX_OVER_BUDGET;
        if (!partialBlock_.Allocate(bytes)) return WGX_NO_MEMORY;
        partial_ = Canvas{reinterpret_cast<uint32_t *>(partialBlock_.get()), canvas_.width, canvas_.height};
    }
    const FrameRecord &f = doc_.frames[frame];
    if (frame == 0 || f.keyFrame == frame) {
        ClearRect(partial_, ClipRect{0, 0, partial_.width, partial_.height});
    } else {
        const WgxStatus status = RenderWhole(frame - 1);
        if (status != WGX_OK) return status;
        memcpy(partial_.pixels, canvas_.pixels, bytes);
        Dispose(partial_, frame - 1);
    }
    FramePalette(doc_, f, palette_);
    const uint32_t rows = doc_.loading->arrivingRows();
    const uint8_t *pixels = doc_.loading->arrivingPixels();
    const bool filled = frame == 0 && f.has(kFrameInterlaced);
    for (uint32_t order = 0; order < rows; ++order) {
        int pass = 0;
        const uint32_t y = DisplayRow(f, order, &pass);
        const uint8_t *row = pixels + static_cast<size_t>(order) * f.width;
        if (filled) {
            DrawFilled(partial_, f, palette_, y, pass, row);
        } else {
            DrawRow(partial_, f, palette_, y, row);
        }
    }
    // (The first frame's canvas is transparent already.)
    if (f.has(kFrameOpaqueCover) && !filled) ClearRowsNotReached(partial_, f, rows);
    partialShown_ = true;
    ChangedAll();   // of what is shown: the second canvas
    return WGX_OK;
}

}  // namespace animation
}  // namespace wingif
