// Re-encoding (see document_rewriter.h).
#include "wingifx/document_rewriter.h"

#include "common/loop_count.h"
#include "container/block_writer.h"
#include "wingifx/area_resize.h"
#include "wingifx/document_open.h"
#include "wingifx/renderer.h"
#include "wingifx/source_layout.h"

#include <string.h>

#include <memory>
#include <new>

namespace wingif {
namespace animation {

namespace {

using wingifx::WriteStatus;

// Writer statuses without a case of their own come out as WGX_BAD_ARGUMENT.
WgxStatus StatusOf(WriteStatus status) {
    switch (status) {
    case WriteStatus::kOk: return WGX_OK;
    case WriteStatus::kNoMemory: return WGX_NO_MEMORY;
    case WriteStatus::kIoError: return WGX_IO_ERROR;
    case WriteStatus::kOverBudget: return WGX_OVER_BUDGET;
    case WriteStatus::kBadFrame: return WGX_BAD_FRAME;
    default: return WGX_BAD_ARGUMENT;
    }
}

// The writer's bytes into memory of the caller's.
class IntoMemory : public wingifx::ByteSink {
public:
    // The writer takes ownership of its sink, so it gets this forwarder; the MemorySink behind it
    // stays with the caller and can be read once the writer is gone.
    explicit IntoMemory(wingifx::MemorySink *to) : to_(to) {}
    WriteStatus Write(const void *bytes, uint32_t size) override { return to_->Write(bytes, size); }
    bool CanRewrite() const override { return true; }
    WriteStatus Rewrite(uint64_t offset, const void *bytes, uint32_t size) override {
        return to_->Rewrite(offset, bytes, size);
    }

private:
    wingifx::MemorySink *to_;
};

// Decides which source blocks are copied byte for byte. Loop extensions have a role of their own,
// so dropApplications does not touch them.
bool Keeps(const EditPlan &plan, BlockRole role) {
    switch (role) {
    case BlockRole::kComment: return !plan.removeComments;
    case BlockRole::kApplication: return !plan.dropApplications;
    case BlockRole::kOther: return true;
    default: return false;   // the writer writes loop, graphic controls and images
    }
}

// The document's extensions the plan keeps, and the comment it adds.
WgxStatus KeptExtensions(const Document &doc, const EditPlan &plan, wingifx::MemorySink *out) {
    // Blocks are copied whole and in file order, but their places between frames are not recorded:
    // WriteReencoded puts them all ahead of the first frame.
    SourceLayout layout;
    WgxStatus status = ReadLayout(doc, &layout);
    if (status != WGX_OK) return status;
    ByteBlock bytes;
    for (size_t i = 0; i < layout.blocks.size(); ++i) {
        const BlockSpan &b = layout.blocks[i];
        if (!Keeps(plan, b.role)) continue;
        if (!bytes.Allocate(b.end - b.start)) return WGX_NO_MEMORY;
        if (!ReadSource(doc, b.start, bytes.get(), bytes.size())) return WGX_IO_ERROR;
        if (out->Write(bytes.get(), static_cast<uint32_t>(bytes.size())) != WriteStatus::kOk) return WGX_NO_MEMORY;
    }
    // The added comment follows the kept ones. removeComments drops only the document's own, so
    // setting both replaces them.
    if (plan.comment &&
        !blocks::WriteComment([](void *to, const void *b, uint32_t n) {
            return static_cast<wingifx::MemorySink *>(to)->Write(b, n) == WriteStatus::kOk;
        }, out, plan.comment, plan.commentLength))
        return WGX_NO_MEMORY;
    return WGX_OK;
}

// The frames through the writer into written.
class Reencoder {
public:
    Reencoder(const Document &doc, const EditPlan &plan) : doc_(doc), plan_(plan), renderer_(doc) {}
    WgxStatus Run(uint64_t budget, wingifx::MemorySink *written);

private:
    WgxStatus Shape(uint32_t source, uint32_t *to);

    const Document &doc_;
    const EditPlan &plan_;
    Renderer renderer_;
    Reshape shape_ = {};
    AreaResizer resizer_;
    ByteBlock cropBlock_, frameBlocks_[2];
};

// Renders one source frame, cuts the crop rectangle out of the shown canvas and, if the output
// size differs, resizes it into to. Run must have set shape_ and prepared the buffers first.
WgxStatus Reencoder::Shape(uint32_t source, uint32_t *to) {
    WgxStatus status = renderer_.Render(source);
    if (status != WGX_OK) return status;
    const Canvas &canvas = renderer_.shown();
    const bool resized = shape_.outWidth != shape_.width || shape_.outHeight != shape_.height;
    // Without a resize the crop is already the output, so it goes straight into to; cropBlock_ is
    // not allocated in that case.
    uint32_t *crop = resized ? reinterpret_cast<uint32_t *>(cropBlock_.get()) : to;
    // Copied row by row because canvas rows may be wider than the crop. With a canvas 100 wide,
    // left 10 and top 5, row 0 starts at pixel 510 and row 1 at 610.
    for (uint32_t y = 0; y < shape_.height; ++y)
        memcpy(crop + static_cast<size_t>(y) * shape_.width,
               canvas.pixels + static_cast<size_t>(shape_.top + y) * canvas.width + shape_.left,
               static_cast<size_t>(shape_.width) * sizeof(uint32_t));
    if (resized) resizer_.Resize(crop, to);
    return WGX_OK;
}

WgxStatus Reencoder::Run(uint64_t budget, wingifx::MemorySink *written) {
    shape_ = ReshapeOf(doc_, plan_);
    const uint64_t outBytes = static_cast<uint64_t>(shape_.outWidth) * shape_.outHeight * sizeof(uint32_t);
    if (!frameBlocks_[0].Allocate(outBytes) || !frameBlocks_[1].Allocate(outBytes)) return WGX_NO_MEMORY;
    // This condition must match resized in Shape, which otherwise would write to a crop block that
    // was not allocated.
    if ((shape_.outWidth != shape_.width || shape_.outHeight != shape_.height) &&
        (!cropBlock_.Allocate(static_cast<uint64_t>(shape_.width) * shape_.height * sizeof(uint32_t)) ||
         !resizer_.Prepare(shape_.width, shape_.height, shape_.outWidth, shape_.outHeight)))
        return WGX_NO_MEMORY;
    // A copy of the plan's settings, in which size, repetitions and byte limit are replaced by the
    // values worked out here.
    wingifx::WriterSettings settings = plan_.writer;
    settings.width = static_cast<int32_t>(shape_.outWidth);
    settings.height = static_cast<int32_t>(shape_.outHeight);
    settings.repetitions = plan_.setLoop ? plan_.repetitions : RepetitionsOf(doc_.hasLoopExtension, doc_.loopCount);
    settings.maximumBytes = budget;
    std::unique_ptr<wingifx::AnimationWriter> writer;
    std::unique_ptr<wingifx::ByteSink> sink(new (std::nothrow) IntoMemory(written));
    if (!sink) return WGX_NO_MEMORY;
    WgxStatus status = StatusOf(wingifx::AnimationWriter::Create(std::move(sink), settings, &writer));
    // Equal neighbours are merged only when the crop is smaller than the canvas; a resize alone
    // keeps each frame of the plan.
    const bool cropped = shape_.width != doc_.canvasWidth || shape_.height != doc_.canvasHeight;
    uint32_t *frames[2] = {reinterpret_cast<uint32_t *>(frameBlocks_[0].get()),
                           reinterpret_cast<uint32_t *>(frameBlocks_[1].get())};
    // One frame is held back in frames[0] while the next is shaped into frames[1], because its
    // delay is final only once a differing frame arrives or the plan ends.
    bool pending = false;
    uint32_t pendingDelay = 0;
    for (size_t k = 0; k < plan_.frameCount && status == WGX_OK; ++k) {
        const EditFrame &e = plan_.frames[k];
        // A negative delay in the plan means the frame keeps the document's own.
        const uint32_t delay = e.delay >= 0 ? static_cast<uint32_t>(e.delay) : doc_.frames[e.source].delayCs;
        status = Shape(e.source, frames[1]);
        if (status != WGX_OK) break;
        // A frame the crop leaves unchanged is dropped: its time joins the
        // frame before.
        if (pending && cropped && memcmp(frames[0], frames[1], static_cast<size_t>(outBytes)) == 0) {
            // The sum stops at 65535, since FrameSettings gets a 16-bit delay: 10 + 5 gives 15,
            // but 65530 + 10 gives 65535. The held frame stays in frames[0], so the next one is
            // compared with it again.
            pendingDelay = pendingDelay + delay > 0xFFFF ? 0xFFFF : pendingDelay + delay;
            continue;
        }
        if (pending) {
            wingifx::FrameSettings frame;
            frame.delay = static_cast<uint16_t>(pendingDelay);
            status = StatusOf(writer->AddBgra(reinterpret_cast<const uint8_t *>(frames[0]), settings.width,
                                              settings.height, static_cast<ptrdiff_t>(settings.width) * 4, frame));
        }
        // Swapping the pointers makes the new frame the held one without copying pixels; the old
        // buffer is overwritten by the next Shape.
        uint32_t *t = frames[0];
        frames[0] = frames[1];
        frames[1] = t;
        pending = true;
        pendingDelay = delay;
    }
    // The last held frame has no successor to push it out, so it is written here. A plan without
    // frames skips this.
    if (status == WGX_OK && pending) {
        wingifx::FrameSettings frame;
        frame.delay = static_cast<uint16_t>(pendingDelay);
        status = StatusOf(writer->AddBgra(reinterpret_cast<const uint8_t *>(frames[0]), settings.width,
                                          settings.height, static_cast<ptrdiff_t>(settings.width) * 4, frame));
    }
    if (status == WGX_OK) status = StatusOf(writer->Finish());
    return status;
}

// Where the writer's frames start: past its header, table and loop
// extension.
WgxStatus FramesStart(const wingifx::MemorySink &written, uint64_t *at) {
    // The writer's output is parsed again to find the place, rather than assuming its table size.
    // The document borrows the bytes, so written must stay unchanged until this returns.
    WgxDocument *doc = nullptr;
    WgxStatus status = OpenBorrowed(written.data(), static_cast<size_t>(written.size()), NoLimits(), &doc);
    std::unique_ptr<WgxDocument> owned(doc);
    SourceLayout layout;
    if (status == WGX_OK) status = ReadLayout(doc->document, &layout);
    // Apart from lack of memory, a failure to read back the writer's own output is reported as bad
    // data.
    if (status != WGX_OK) return status == WGX_NO_MEMORY ? status : WGX_BAD_DATA;
    *at = layout.headerEnd;
    // Only loop blocks directly after the header are passed. With a 256-colour global table the
    // header ends at 781, and a 19-byte loop extension moves *at to 800.
    for (size_t i = 0; i < layout.blocks.size() && layout.blocks[i].role == BlockRole::kLoop; ++i)
        *at = layout.blocks[i].end;
    return WGX_OK;
}

}  // namespace

// A crop width of 0 means the whole canvas. Each output side left at 0 takes the crop's size on
// its own: a 320x240 canvas with width 160 and height 0 gives 160x240, not a proportional height.
Reshape ReshapeOf(const Document &doc, const EditPlan &plan) {
    Reshape r = {plan.cropLeft, plan.cropTop, plan.cropWidth, plan.cropHeight, 0, 0};
    if (r.width == 0) r = Reshape{0, 0, doc.canvasWidth, doc.canvasHeight, 0, 0};
    r.outWidth = plan.width ? plan.width : r.width;
    r.outHeight = plan.height ? plan.height : r.height;
    return r;
}

// Encodes fully into memory, then splices the kept extensions in between the loop extension and
// the first frame. The sink receives nothing until the encoding has succeeded.
WgxStatus WriteReencoded(const Document &doc, const EditPlan &plan, wingifx::ByteSink *sink) {
    wingifx::MemorySink extensions, written;
    WgxStatus status = KeptExtensions(doc, plan, &extensions);
    if (status != WGX_OK) return status;
    uint64_t budget = plan.writer.maximumBytes;
    if (budget) {
        // The extensions count towards the limit: of 1000 bytes with 200 of extensions, the writer
        // gets 800. Equality is refused too, as a remaining budget of 0 would read as no limit.
        if (budget <= extensions.size()) return WGX_OVER_BUDGET;
        budget -= extensions.size();
    }
    Reencoder reencoder(doc, plan);
    status = reencoder.Run(budget, &written);
    uint64_t at = 0;
    if (status == WGX_OK) status = FramesStart(written, &at);
    if (status != WGX_OK) return status;
    // The writes stop at the first failure, and Commit runs only after all of them succeeded;
    // otherwise the sink's own status gives the reason.
    const WriteStatus wrote =
        sink->Write(written.data(), static_cast<uint32_t>(at)) == WriteStatus::kOk &&
                (extensions.size() == 0 ||
                 sink->Write(extensions.data(), static_cast<uint32_t>(extensions.size())) == WriteStatus::kOk) &&
                sink->Write(written.data() + at, static_cast<uint32_t>(written.size() - at)) == WriteStatus::kOk
            ? sink->Commit()
            : sink->status();
    return StatusOf(wrote);
}

}  // namespace animation
}  // namespace wingif
