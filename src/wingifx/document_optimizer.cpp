// The optimiser (see document_optimizer.h): both codings played side by
// side, the canvas each leaves before every frame compared, then the
// cheapest path through the two chosen by dynamic programming.
#include "wingifx/document_optimizer.h"

#include "common/gif_format.h"
#include "wingifx/browser_quirks.h"
#include "wingifx/document_open.h"
#include "wingifx/document_rewriter.h"
#include "wingifx/renderer.h"
#include "wingifx/source_layout.h"

#include <string.h>

#include <memory>

namespace wingif {
namespace animation {

namespace {

using wingifx::WriteStatus;
constexpr uint64_t kNever = UINT64_MAX / 4;
constexpr int kEdited = 0, kWritten = 1;

// One coding: its document, its blocks and its playback.
struct Coding {
    WgxDocument *document = nullptr;
    SourceLayout layout;
    ~Coding() { WgxCloseDocument(document); }
    const Document &doc() const { return document->document; }
};

WgxStatus Open(const wingifx::MemorySink &bytes, Coding *coding) {
    WgxStatus status = OpenBorrowed(bytes.data(), static_cast<size_t>(bytes.size()), NoLimits(), &coding->document);
    if (status == WGX_OK) status = ReadLayout(coding->doc(), &coding->layout);
    return status;
}

bool UsesGlobalTable(const Coding &c, uint32_t k) { return !c.doc().frames[k].has(kFrameLocalTable); }

uint64_t GlobalTableBytes(const Coding &c) {
    return static_cast<uint64_t>(c.doc().screen.globalTableEntries) * kColorEntryBytes;
}

// The bytes of frame k of c over base's header: its graphic control and
// image, with c's global table made its own when base is the other.
uint64_t UnitBytes(const Coding &c, uint32_t k, bool otherBase) {
    const SourceLayout &l = c.layout;
    const BlockSpan &image = l.blocks[l.imageBlock[k]];
    uint64_t bytes = image.end - image.start;
    if (l.controlBlock[k] >= 0) {
        const BlockSpan &control = l.blocks[static_cast<size_t>(l.controlBlock[k])];
        bytes += control.end - control.start;
    }
    if (otherBase && UsesGlobalTable(c, k)) {
        if (!GlobalTableBytes(c)) return kNever;   // it would take the other's table
        bytes += GlobalTableBytes(c);
    }
    return bytes;
}

// Whether each frame shows the same in both codings, and whether both
// leave the same canvas before it.
class SideBySide {
public:
    SideBySide(const Coding &a, const Coding &b) : a_(a), b_(b), ra_(a.doc()), rb_(b.doc()) {}
    WgxStatus Compare(PodArray<uint8_t> *sameShown, PodArray<uint8_t> *sameBefore);

private:
    const Coding &a_, &b_;
    Renderer ra_, rb_;
};

// The canvas before each frame of one coding, frame by frame.
class Before {
public:
    bool Allocate(const Document &doc) {
        const uint64_t bytes = static_cast<uint64_t>(doc.canvasWidth) * doc.canvasHeight * sizeof(uint32_t);
        for (ByteBlock &b : blocks_)
            if (!b.Allocate(bytes)) return false;
        for (ByteBlock &b : blocks_) memset(b.get(), 0, static_cast<size_t>(bytes));
        width_ = doc.canvasWidth, height_ = doc.canvasHeight;
        return true;
    }
    const uint32_t *pixels() const { return reinterpret_cast<const uint32_t *>(blocks_[0].get()); }
    // After frame f showed shown: the canvas before the next frame.
    void Advance(const Document &doc, const FrameRecord &f, const uint32_t *shown) {
        Canvas next = {reinterpret_cast<uint32_t *>(blocks_[1].get()), width_, height_};
        const size_t bytes = static_cast<size_t>(width_) * height_ * sizeof(uint32_t);
        memcpy(next.pixels, f.disposal == kDisposeRestore ? pixels() : shown, bytes);
        if (f.disposal == kDisposeClear) ClearRect(next, ClipToCanvas(next, f));
        memcpy(blocks_[0].get(), next.pixels, bytes);
        (void)doc;
    }

private:
    ByteBlock blocks_[2];
    uint32_t width_ = 0, height_ = 0;
};

WgxStatus SideBySide::Compare(PodArray<uint8_t> *sameShown, PodArray<uint8_t> *sameBefore) {
    const Document &a = a_.doc(), &b = b_.doc();
    Before beforeA, beforeB;
    if (!beforeA.Allocate(a) || !beforeB.Allocate(b)) return WGX_NO_MEMORY;
    const size_t bytes = static_cast<size_t>(a.canvasWidth) * a.canvasHeight * sizeof(uint32_t);
    for (uint32_t k = 0; k < a.frameCount(); ++k) {
        if (!sameBefore->Push(memcmp(beforeA.pixels(), beforeB.pixels(), bytes) == 0)) return WGX_NO_MEMORY;
        WgxStatus status = ra_.Render(k);
        if (status == WGX_OK) status = rb_.Render(k);
        if (status != WGX_OK) return status;
        const uint32_t *shownA = ra_.shown().pixels, *shownB = rb_.shown().pixels;
        if (!sameShown->Push(memcmp(shownA, shownB, bytes) == 0)) return WGX_NO_MEMORY;
        beforeA.Advance(a, a.frames[k], shownA);
        beforeB.Advance(b, b.frames[k], shownB);
    }
    return WGX_OK;
}

// The cheapest choice of coding for each frame over base; its bytes.
uint64_t Choose(const Coding *codings[2], int base, const PodArray<uint8_t> &sameShown,
                const PodArray<uint8_t> &sameBefore, bool lossy, PodArray<uint8_t> *choice) {
    const uint32_t n = static_cast<uint32_t>(codings[0]->doc().frameCount());
    PodArray<uint64_t> cost;   // 2 a frame: the cheapest path ending in each coding
    PodArray<uint8_t> from;    // the coding of the frame before on that path
    for (uint32_t k = 0; k < n; ++k) {
        for (int s = 0; s < 2; ++s) {
            uint64_t unit = UnitBytes(*codings[s], k, s != base);
            if (s == kWritten && !lossy && !sameShown[k]) unit = kNever;
            uint64_t best = kNever;
            uint8_t bestFrom = static_cast<uint8_t>(s);
            for (int p = 0; p < 2; ++p) {
                const uint64_t before = k == 0 ? (p == s ? 0 : kNever) : cost[2 * (k - 1) + p];
                if (p != s && !sameBefore[k]) continue;
                if (before < best) best = before, bestFrom = static_cast<uint8_t>(p);
            }
            const uint64_t total = best + unit < kNever ? best + unit : kNever;
            if (!cost.Push(total) || !from.Push(bestFrom)) return kNever;
        }
    }
    int s = cost[2 * (n - 1)] <= cost[2 * (n - 1) + 1] ? 0 : 1;
    const uint64_t total = cost[2 * (n - 1) + s];
    for (uint32_t k = 0; k < n; ++k)
        if (!choice->Push(0)) return kNever;
    for (uint32_t k = n; k-- > 0;) {
        (*choice)[k] = static_cast<uint8_t>(s);
        s = from[2 * k + s];
    }
    return total;
}

class Combiner {
public:
    Combiner(const Coding *codings[2], int base, const PodArray<uint8_t> &choice, wingifx::ByteSink *sink)
        : codings_(codings), base_(base), choice_(choice), sink_(sink) {}
    bool Run();

private:
    bool Put(const uint8_t *bytes, uint64_t size) {
        return size == 0 || sink_->Write(bytes, static_cast<uint32_t>(size)) == WriteStatus::kOk;
    }
    bool Span(const Coding &c, const BlockSpan &b) { return Put(c.doc().bytes + b.start, b.end - b.start); }
    bool Unit(uint32_t k);

    const Coding **codings_;
    int base_;
    const PodArray<uint8_t> &choice_;
    wingifx::ByteSink *sink_;
};

bool Combiner::Unit(uint32_t k) {
    const Coding &c = *codings_[choice_[k]];
    const SourceLayout &l = c.layout;
    if (l.controlBlock[k] >= 0 && !Span(c, l.blocks[static_cast<size_t>(l.controlBlock[k])])) return false;
    const BlockSpan &image = l.blocks[l.imageBlock[k]];
    if (choice_[k] == base_ || !UsesGlobalTable(c, k)) return Span(c, image);
    // The descriptor with a local table: the coding's global one.
    uint8_t descriptor[1 + kImageDescriptorBytes];
    memcpy(descriptor, c.doc().bytes + image.start, sizeof descriptor);
    uint32_t bits = 0;
    while ((2u << bits) < c.doc().screen.globalTableEntries) ++bits;
    descriptor[kImageDescriptorBytes] = static_cast<uint8_t>((descriptor[kImageDescriptorBytes] & ~kTableSizeMask) |
                                                              kColorTableFlag | bits);
    const uint64_t tableAt = kSignatureBytes + kScreenDescriptorBytes;
    return Put(descriptor, sizeof descriptor) && Put(c.doc().bytes + tableAt, GlobalTableBytes(c)) &&
           Put(c.doc().bytes + image.start + sizeof descriptor, image.end - image.start - sizeof descriptor);
}

// The base's header, then the edited file's blocks with each frame's
// unit from the coding chosen.
bool Combiner::Run() {
    const Coding &edited = *codings_[kEdited], &head = *codings_[base_];
    if (!Put(head.doc().bytes, head.layout.headerEnd)) return false;
    const SourceLayout &l = edited.layout;
    const uint32_t n = static_cast<uint32_t>(edited.doc().frameCount());
    for (size_t i = 0; i < l.blocks.size(); ++i) {
        const BlockSpan &b = l.blocks[i];
        if (b.role == BlockRole::kImage) {
            if (!Unit(b.unit)) return false;
        } else if (!(b.role == BlockRole::kGraphicControl && b.unit < n &&
                     l.controlBlock[b.unit] == static_cast<int32_t>(i)) &&
                   !Span(edited, b)) {
            return false;
        }
    }
    const uint8_t trailer = kTrailer;
    return Put(&trailer, 1);
}

bool Lossy(const wingifx::WriterSettings &w) {
    return w.quality < wingifx::kExactQuality || w.maximumColours < 256 || w.maximumBytes || w.dither ||
           w.orderedDither;
}

}  // namespace

WgxStatus WriteOptimized(const Document &doc, const EditPlan &plan, wingifx::ByteSink *sink, uint32_t *systemError) {
    *systemError = 0;
    // The edit as it is, then the writer's coding of it.
    EditPlan own = plan;
    own.optimize = false;
    wingifx::MemorySink editedBytes, writtenBytes;
    uint32_t ignored = 0;
    WgxStatus status = WriteEdited(doc, own, &editedBytes, &ignored);
    Coding edited, written;
    if (status == WGX_OK) status = Open(editedBytes, &edited);
    if (status != WGX_OK) return status;
    PodArray<EditFrame> frames;
    for (uint32_t k = 0; k < edited.doc().frameCount(); ++k) {
        EditFrame f;
        f.source = k;
        if (!frames.Push(f)) return WGX_NO_MEMORY;
    }
    EditPlan again;
    again.frames = frames.data();
    again.frameCount = frames.size();
    again.writer = plan.writer;
    status = WriteReencoded(edited.doc(), again, &writtenBytes);
    if (status == WGX_OK) status = Open(writtenBytes, &written);
    // The writer's coding must hold the same frames on the same canvas;
    // without it (or over its budget) the edit stands alone.
    const bool comparable = status == WGX_OK && written.doc().frameCount() == edited.doc().frameCount() &&
                            written.doc().canvasWidth == edited.doc().canvasWidth &&
                            written.doc().canvasHeight == edited.doc().canvasHeight;
    if (status == WGX_NO_MEMORY || status == WGX_IO_ERROR) return status;
    PodArray<uint8_t> sameShown, sameBefore, choice[2];
    const Coding *codings[2] = {&edited, &written};
    uint64_t total[2] = {kNever, kNever};
    if (comparable) {
        SideBySide both(edited, written);
        status = both.Compare(&sameShown, &sameBefore);
        if (status != WGX_OK) return status;
        for (int base = 0; base < 2; ++base)
            total[base] = Choose(codings, base, sameShown, sameBefore, Lossy(plan.writer), &choice[base]);
    }
    if (!comparable || total[kEdited] == kNever) {
        // The edit alone may pass a byte budget the writer's coding could
        // not meet: nothing is written then, as for any budget.
        if (plan.writer.maximumBytes && editedBytes.size() > plan.writer.maximumBytes) return WGX_OVER_BUDGET;
        const bool wrote = sink->Write(editedBytes.data(), static_cast<uint32_t>(editedBytes.size())) == WriteStatus::kOk &&
                           sink->Commit() == WriteStatus::kOk;
        if (!wrote) *systemError = sink->error();
        return wrote ? WGX_OK : sink->status() == WriteStatus::kNoMemory ? WGX_NO_MEMORY : WGX_IO_ERROR;
    }
    const int base = total[kWritten] + written.layout.headerEnd < total[kEdited] + edited.layout.headerEnd ? kWritten : kEdited;
    Combiner combiner(codings, base, choice[base], sink);
    if (combiner.Run() && sink->Commit() == WriteStatus::kOk) return WGX_OK;
    *systemError = sink->error();
    return sink->status() == WriteStatus::kNoMemory ? WGX_NO_MEMORY : WGX_IO_ERROR;
}

}  // namespace animation
}  // namespace wingif
