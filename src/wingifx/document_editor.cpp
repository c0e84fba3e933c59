// The edit (see document_editor.h). Blocks go out in the file's order:
// each frame of the new file takes the blocks of its unit (its graphic
// control, changed as asked, and its image), preceded by the other
// extensions of the file up to it that have not gone out yet; extensions
// of frames left out move on to the next frame shown, and those after the
// last frame stay at the end. So an edit that only changes values gives
// a file that differs from the source in those bytes alone.
#include "wingifx/document_editor.h"

#include "common/gif_format.h"
#include "common/loop_count.h"
#include "container/block_writer.h"
#include "wingifx/animation_writer.h"
#include "wingifx/browser_quirks.h"
#include "wingifx/frame_optimizer.h"
#include "wingifx/frame_recoder.h"
#include "wingifx/renderer.h"
#include "wingifx/source_layout.h"

#include <string.h>

namespace wingif {
namespace animation {

namespace {

constexpr uint8_t kDisposalBits = kDisposalMask << kDisposalShift;
constexpr size_t kCopyChunk = 1u << 20;

// A frame of the new file as it goes out.
struct OutFrame {
    uint32_t source = 0;
    int32_t delay = kAsWritten;      // as asked, or as written
    int32_t disposal = kAsWritten;
    RecodedFrame *recoded = nullptr;   // its image re-encoded, or copied
};

uint8_t DisposalOf(const FrameRecord &f, const OutFrame &out) {
    return out.disposal >= 0 ? static_cast<uint8_t>(out.disposal) : f.disposal;
}

// The canvas the disposal of a frame leaves: 2 clears its rectangle, 3
// gives back what was before it, anything else keeps it.
void Dispose(const Canvas &shown, const Canvas &before, const ClipRect &rect, uint8_t disposal, const Canvas &out) {
    const size_t bytes = static_cast<size_t>(out.width) * out.height * sizeof(uint32_t);
    memcpy(out.pixels, disposal == kDisposeRestore ? before.pixels : shown.pixels, bytes);
    if (disposal == kDisposeClear) ClearRect(out, rect);
}

class Editor {
public:
    Editor(const Document &doc, const SourceLayout &layout, const EditPlan &plan, wingifx::ByteSink *sink)
        : doc_(doc), layout_(layout), plan_(plan), sink_(sink), renderer_(doc) {}

    WgxStatus Run();

private:
    bool NeedsPlayback() const;
    WgxStatus WriteHead(bool playback);
    WgxStatus WriteFrame(const OutFrame &frame);
    WgxStatus WriteExtension(const BlockSpan &block);
    WgxStatus WriteControl(const OutFrame &frame, int32_t sourceBlock);
    WgxStatus WriteLoop(const BlockSpan &block);
    WgxStatus WriteTail();
    WgxStatus WriteWithPlayback();
    WgxStatus MakeRoom(const uint32_t *target, bool fixed, OutFrame *pending, ClipRect *pendingRect, int slot);
    WgxStatus AllocateCanvases();
    bool CopyShows(const FrameRecord &f, const uint32_t *target);

    bool Put(const void *bytes, size_t size);
    bool Put(const blocks::BlockBytes &bytes) { return Put(bytes.data(), bytes.size()); }
    static bool PutTo(void *editor, const void *bytes, uint32_t size) {
        return static_cast<Editor *>(editor)->Put(bytes, size);
    }
    WgxStatus Copy(uint64_t start, uint64_t end);
    WgxStatus ReadSpan(const BlockSpan &block, ByteBlock *bytes);
    // The sink's failure: out of memory (a memory sink), or its I/O error.
    WgxStatus Failed() const {
        return sink_->status() == wingifx::WriteStatus::kNoMemory ? WGX_NO_MEMORY : WGX_IO_ERROR;
    }

    const Document &doc_;
    const SourceLayout &layout_;
    const EditPlan &plan_;
    wingifx::ByteSink *sink_;
    size_t cursor_ = 0;   // blocks before it have gone out, or been passed

    // Playback of the new file: what the last frame written shows, what
    // was shown before it, and two canvases to work in.
    Renderer renderer_;
    ByteBlock canvasBlocks_[4];
    Canvas shown_ = {}, before_ = {}, work_ = {}, drawn_ = {};
    DecodeWorkspace workspace_;
    RecodedFrame recoded_[2];
};

bool Editor::Put(const void *bytes, size_t size) {
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    while (size) {
        const uint32_t n = size > kCopyChunk ? static_cast<uint32_t>(kCopyChunk) : static_cast<uint32_t>(size);
        if (sink_->Write(p, n) != wingifx::WriteStatus::kOk) return false;
        p += n;
        size -= n;
    }
    return true;
}

WgxStatus Editor::Copy(uint64_t start, uint64_t end) {
    if (!doc_.file) return Put(doc_.bytes + start, static_cast<size_t>(end - start)) ? WGX_OK : Failed();
    ByteBlock buffer;
    if (!buffer.Allocate(end - start < kCopyChunk ? end - start : kCopyChunk)) return WGX_NO_MEMORY;
    for (uint64_t at = start; at < end;) {
        const size_t n = static_cast<size_t>(end - at < buffer.size() ? end - at : buffer.size());
        if (!ReadSource(doc_, at, buffer.get(), n)) return WGX_IO_ERROR;
        if (!Put(buffer.get(), n)) return Failed();
        at += n;
    }
    return WGX_OK;
}

WgxStatus Editor::ReadSpan(const BlockSpan &block, ByteBlock *bytes) {
    if (!bytes->Allocate(block.end - block.start)) return WGX_NO_MEMORY;
    return ReadSource(doc_, block.start, bytes->get(), bytes->size()) ? WGX_OK : WGX_IO_ERROR;
}

// Frames that are not the file's own in its order, or whose disposal
// changes what a later frame is drawn over, or whose data is cut, need
// the new file played to know which of them show as they did.
bool Editor::NeedsPlayback() const {
    if (plan_.frameCount != doc_.frameCount()) return true;
    for (size_t k = 0; k < plan_.frameCount; ++k) {
        const EditFrame &e = plan_.frames[k];
        if (e.source != k || !doc_.frames[k].has(kFrameComplete)) return true;
        if (k + 1 < plan_.frameCount && e.disposal >= 0 && e.disposal != doc_.frames[k].disposal) return true;
    }
    return false;
}

WgxStatus Editor::WriteHead(bool playback) {
    ByteBlock head;
    if (!head.Allocate(layout_.headerEnd)) return WGX_NO_MEMORY;
    if (!ReadSource(doc_, 0, head.get(), head.size())) return WGX_IO_ERROR;
    // The canvas is the screen grown to the first frame: when the frames
    // change, the screen is the canvas, whatever the new first frame is.
    if (playback && (doc_.canvasWidth > 0xFFFF || doc_.canvasHeight > 0xFFFF)) return WGX_TOO_LARGE;
    if (playback && (doc_.canvasWidth != doc_.screen.width || doc_.canvasHeight != doc_.screen.height)) {
        uint8_t *screen = head.get() + kSignatureBytes;
        screen[0] = static_cast<uint8_t>(doc_.canvasWidth);
        screen[1] = static_cast<uint8_t>(doc_.canvasWidth >> 8);
        screen[2] = static_cast<uint8_t>(doc_.canvasHeight);
        screen[3] = static_cast<uint8_t>(doc_.canvasHeight >> 8);
    }
    if (!Put(head.get(), head.size())) return Failed();
    if (plan_.setLoop && plan_.repetitions != 0 && !layout_.hasLoop) {
        blocks::BlockBytes loop;
        blocks::PutLoopExtension(&loop, LoopExtensionCount(plan_.repetitions));
        if (!Put(loop)) return Failed();
    }
    if (plan_.comment && !blocks::WriteComment(PutTo, this, plan_.comment, plan_.commentLength)) return Failed();
    return WGX_OK;
}

// The loop sub-block that the index reads (the first one) with the new
// count.
WgxStatus Editor::WriteLoop(const BlockSpan &block) {
    ByteBlock bytes;
    WgxStatus status = ReadSpan(block, &bytes);
    if (status != WGX_OK) return status;
    uint8_t *p = bytes.get();
    size_t at = 2 + 1 + kApplicationIdBytes;   // introducer, label, the identifier's sub-block
    while (at < bytes.size() && p[at] != 0) {
        const size_t length = p[at];
        if (at + 1 + length > bytes.size()) break;
        if (length >= static_cast<size_t>(kLoopSubBlockBytes) && p[at + 1] == kLoopSubBlockId) {
            const uint16_t count = LoopExtensionCount(plan_.repetitions);
            p[at + 2] = static_cast<uint8_t>(count & 0xFF);
            p[at + 3] = static_cast<uint8_t>(count >> 8);
            break;
        }
        at += 1 + length;
    }
    return Put(p, bytes.size()) ? WGX_OK : Failed();
}

WgxStatus Editor::WriteExtension(const BlockSpan &block) {
    switch (block.role) {
    case BlockRole::kComment:
        if (plan_.removeComments) return WGX_OK;
        break;
    case BlockRole::kApplication:
        if (plan_.dropApplications) return WGX_OK;
        break;
    case BlockRole::kLoop:
        if (!plan_.setLoop) break;
        return plan_.repetitions == 0 ? WGX_OK : WriteLoop(block);
    default: break;
    }
    return Copy(block.start, block.end);
}

// The frame's graphic control: the file's own with the values asked for
// (sourceBlock), or a new one where the frame needs one.
WgxStatus Editor::WriteControl(const OutFrame &frame, int32_t sourceBlock) {
    const FrameRecord &f = doc_.frames[frame.source];
    if (sourceBlock >= 0 && !frame.recoded) {
        ByteBlock bytes;
        WgxStatus status = ReadSpan(layout_.blocks[static_cast<size_t>(sourceBlock)], &bytes);
        if (status != WGX_OK) return status;
        uint8_t *p = bytes.get();   // introducer, label, size, flags, delay, index
        if (frame.disposal >= 0)
            p[3] = static_cast<uint8_t>((p[3] & ~kDisposalBits) | (frame.disposal << kDisposalShift));
        if (frame.delay >= 0) {
            p[4] = static_cast<uint8_t>(frame.delay);
            p[5] = static_cast<uint8_t>(frame.delay >> 8);
        }
        return Put(p, bytes.size()) ? WGX_OK : Failed();
    }
    blocks::GraphicControl control;
    control.delay = frame.delay >= 0 ? static_cast<uint16_t>(frame.delay) : f.delayCs;
    control.disposal = DisposalOf(f, frame);
    control.userInput = f.has(kFrameUserInput);
    if (frame.recoded) control.transparentIndex = frame.recoded->transparentIndex;
    else if (f.has(kFrameTransparent)) control.transparentIndex = f.transparentIndex;
    blocks::BlockBytes bytes;
    blocks::PutGraphicControl(&bytes, control);
    return Put(bytes) ? WGX_OK : Failed();
}

WgxStatus Editor::WriteFrame(const OutFrame &frame) {
    const uint32_t s = frame.source;
    const uint32_t image = layout_.imageBlock[s];
    const int32_t control = layout_.controlBlock[s];
    bool controlWritten = false;
    WgxStatus status = WGX_OK;
    if (cursor_ <= image) {
        for (; cursor_ < image && status == WGX_OK; ++cursor_) {
            const BlockSpan &block = layout_.blocks[cursor_];
            if (block.role == BlockRole::kImage) continue;                           // a frame not shown here
            if (block.role == BlockRole::kGraphicControl && block.unit != s) continue;   // another frame's
            if (static_cast<int32_t>(cursor_) == control) {
                status = WriteControl(frame, control);
                controlWritten = true;
            } else {
                status = WriteExtension(block);
            }
        }
        cursor_ = image + 1;
    } else if (control >= 0) {
        status = WriteControl(frame, control);
        controlWritten = true;
    }
    if (status != WGX_OK) return status;
    // A frame without a graphic control gets one when it needs one.
    if (!controlWritten && (frame.recoded || frame.delay > 0 || frame.disposal > 0)) {
        status = WriteControl(frame, -1);
        if (status != WGX_OK) return status;
    }
    if (!frame.recoded) return Copy(layout_.blocks[image].start, layout_.blocks[image].end);
    const wingifx::MemorySink &block = frame.recoded->block;
    return Put(block.data(), static_cast<size_t>(block.size())) ? WGX_OK : Failed();
}

WgxStatus Editor::WriteTail() {
    WgxStatus status = WGX_OK;
    for (; cursor_ < layout_.blocks.size() && status == WGX_OK; ++cursor_) {
        const BlockSpan &block = layout_.blocks[cursor_];
        if (block.role == BlockRole::kImage) continue;
        if (block.role == BlockRole::kGraphicControl && block.unit < doc_.frameCount()) continue;
        status = WriteExtension(block);
    }
    if (status != WGX_OK) return status;
    const uint8_t trailer = kTrailer;
    return Put(&trailer, 1) ? WGX_OK : Failed();
}

WgxStatus Editor::AllocateCanvases() {
    const uint64_t bytes = static_cast<uint64_t>(doc_.canvasWidth) * doc_.canvasHeight * sizeof(uint32_t);
    Canvas *canvases[4] = {&shown_, &before_, &work_, &drawn_};
    for (int i = 0; i < 4; ++i) {
        if (!canvasBlocks_[i].Allocate(bytes)) return WGX_NO_MEMORY;
        memset(canvasBlocks_[i].get(), 0, static_cast<size_t>(bytes));
        *canvases[i] = Canvas{reinterpret_cast<uint32_t *>(canvasBlocks_[i].get()), doc_.canvasWidth, doc_.canvasHeight};
    }
    return WGX_OK;
}

// Whether drawing the file's frame over work_ shows target (drawn_ then
// holds it).
bool Editor::CopyShows(const FrameRecord &f, const uint32_t *target) {
    const size_t bytes = static_cast<size_t>(work_.width) * work_.height * sizeof(uint32_t);
    memcpy(drawn_.pixels, work_.pixels, bytes);
    uint32_t palette[256];
    if (DrawFrame(doc_, f, drawn_, palette, &workspace_) != WGX_OK) return false;
    return memcmp(drawn_.pixels, target, bytes) == 0;
}

// Pixels a frame shows transparent must be transparent beneath it: when
// they are not, the frame before (waiting in pending) disposes otherwise
// (clear, or restore), or is re-encoded to cover them and clears. A
// disposal the caller fixed stands: WGX_BAD_FRAME then. Leaves in work_
// what the next frame is drawn over.
WgxStatus Editor::MakeRoom(const uint32_t *target, bool fixed, OutFrame *pending, ClipRect *pendingRect, int slot) {
    const wingifx::Screen screen{static_cast<int32_t>(work_.width), static_cast<int32_t>(work_.height)};
    if (wingifx::Reachable(target, work_.pixels, screen)) return WGX_OK;
    if (fixed) return WGX_BAD_FRAME;
    const uint8_t tries[2] = {kDisposeClear, kDisposeRestore};
    for (uint8_t disposal : tries) {
        Dispose(shown_, before_, *pendingRect, disposal, work_);
        if (wingifx::Reachable(target, work_.pixels, screen)) {
            pending->disposal = disposal;
            return WGX_OK;
        }
    }
    const wingifx::Rect uncovered = wingifx::UncoveredRect(target, shown_.pixels, screen);
    const ClipRect grown = {pendingRect->x0 < static_cast<uint32_t>(uncovered.left) ? pendingRect->x0 : uncovered.left,
                            pendingRect->y0 < static_cast<uint32_t>(uncovered.top) ? pendingRect->y0 : uncovered.top,
                            pendingRect->x1 > static_cast<uint32_t>(uncovered.left + uncovered.width)
                                ? pendingRect->x1 : static_cast<uint32_t>(uncovered.left + uncovered.width),
                            pendingRect->y1 > static_cast<uint32_t>(uncovered.top + uncovered.height)
                                ? pendingRect->y1 : static_cast<uint32_t>(uncovered.top + uncovered.height)};
    pending->recoded = &recoded_[slot];
    const WgxStatus status = RecodeFrame(doc_, before_, shown_.pixels, plan_.dither, grown, pending->recoded, drawn_);
    if (status != WGX_OK) return status;
    Canvas t = shown_;
    shown_ = drawn_;
    drawn_ = t;
    pending->disposal = kDisposeClear;
    *pendingRect = ClipToCanvas(work_, pending->recoded->record);
    Dispose(shown_, before_, *pendingRect, kDisposeClear, work_);
    return WGX_OK;
}

// Chooses how each frame goes out: copied when its own data drawn over
// what the new file shows then gives what the document showed, else
// re-encoded over it. Frames go out one late, so that the disposal of
// one can still change for the next (MakeRoom).
WgxStatus Editor::WriteWithPlayback() {
    WgxStatus status = AllocateCanvases();
    OutFrame pending;
    bool havePending = false;
    ClipRect pendingRect = {};
    for (size_t k = 0; k < plan_.frameCount && status == WGX_OK; ++k) {
        const EditFrame &e = plan_.frames[k];
        const FrameRecord &f = doc_.frames[e.source];
        status = renderer_.Render(e.source);
        if (status != WGX_OK) break;
        const uint32_t *target = renderer_.shown().pixels;
        OutFrame frame;
        frame.source = e.source;
        frame.delay = e.delay;
        frame.disposal = e.disposal;
        if (havePending) {
            Dispose(shown_, before_, pendingRect, DisposalOf(doc_.frames[pending.source], pending), work_);
            status = MakeRoom(target, plan_.frames[k - 1].disposal >= 0, &pending, &pendingRect, (k + 1) % 2);
            if (status != WGX_OK) break;
        }
        // A first frame reaching past the canvas would grow it.
        const bool fits = k > 0 || (static_cast<uint32_t>(f.left) + f.width <= doc_.canvasWidth &&
                                    static_cast<uint32_t>(f.top) + f.height <= doc_.canvasHeight);
        if (!fits || !f.has(kFrameComplete) || !CopyShows(f, target)) {
            frame.recoded = &recoded_[k % 2];
            status = RecodeFrame(doc_, work_, target, plan_.dither, ClipRect{}, frame.recoded, drawn_);
            if (status != WGX_OK) break;
        }
        if (havePending) status = WriteFrame(pending);
        pending = frame;
        havePending = true;
        pendingRect = ClipToCanvas(work_, frame.recoded ? frame.recoded->record : f);
        Canvas t = before_;
        before_ = work_;
        work_ = t;
        t = shown_;
        shown_ = drawn_;
        drawn_ = t;
    }
    if (status == WGX_OK && havePending) status = WriteFrame(pending);
    return status;
}

WgxStatus Editor::Run() {
    const bool playback = NeedsPlayback();
    WgxStatus status = WriteHead(playback);
    if (status != WGX_OK) return status;
    if (playback) {
        status = WriteWithPlayback();
    } else {
        for (size_t k = 0; k < plan_.frameCount && status == WGX_OK; ++k) {
            OutFrame frame;
            frame.source = plan_.frames[k].source;
            frame.delay = plan_.frames[k].delay;
            frame.disposal = plan_.frames[k].disposal;
            status = WriteFrame(frame);
        }
    }
    if (status == WGX_OK) status = WriteTail();
    if (status == WGX_OK && sink_->Commit() != wingifx::WriteStatus::kOk) status = Failed();
    return status;
}

}  // namespace

WgxStatus WriteEdited(const Document &document, const EditPlan &plan, wingifx::ByteSink *sink,
                      uint32_t *systemError) {
    *systemError = 0;
    SourceLayout layout;
    WgxStatus status = ReadLayout(document, &layout);
    // A loop extension cut off at the end of a damaged file still counts
    // in the document (as for browsers): the copy keeps its count.
    EditPlan kept = plan;
    if (!kept.setLoop && (layout.hasLoop != document.hasLoopExtension || layout.loopCount != document.loopCount)) {
        kept.setLoop = true;
        kept.repetitions = RepetitionsOf(document.hasLoopExtension, document.loopCount);
    }
    if (status == WGX_OK) {
        Editor editor(document, layout, kept, sink);
        status = editor.Run();
    }
    if (status == WGX_IO_ERROR) *systemError = sink->error();
    return status;
}

}  // namespace animation
}  // namespace wingif
