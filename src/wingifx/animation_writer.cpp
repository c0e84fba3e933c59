// The animation writer: frames in, GIF89a blocks out, one frame late.
#include "wingifx/animation_writer.h"

#include <string.h>

#include <new>
#include <utility>

#include "common/gif_format.h"
#include "container/block_writer.h"
#include "wingifx/budget_writer.h"
#include "wingifx/caller_rows.h"
#include "wingifx/frame_quantiser.h"
#include "wingifx/image_data_encoder.h"
#include "wingifx/index_mapping.h"
#include "wingifx/lossy_lzw.h"
#include "wingifx/worker_threads.h"

namespace wingif::wingifx {
namespace {

using wingif::blocks::BlockBytes;

constexpr int kMaxIndexedColours = 256;
constexpr unsigned kFullResolution = 7;   // 8 bits a channel
// The global table follows the signature and the screen descriptor.
constexpr uint64_t kGlobalTableOffset = wingif::kSignatureBytes + wingif::kScreenDescriptorBytes;

enum Buffer { kCanvas, kShown, kPending, kIncoming, kSource, kReference, kOwn, kClasses, kModeIndices };
constexpr int kBuffers = kModeIndices + kUnchangedWays;

uint32_t ColourOf(uint8_t blue, uint8_t green, uint8_t red) {
    return kOpaqueAlpha | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | blue;
}

// What a quality below 100 allows, in squared RGB distance (a third of it
// a channel): a pixel that changes less than StaticTolerance in the source
// keeps what is shown, and lossy LZW may give a pixel an index that shows
// a colour within LossyTolerance. Both grow with the square of 100 -
// quality; the scales were measured on the benchmark sequences
// (bench/README.md).
int Squared(double perChannel) { return static_cast<int>(3 * perChannel * perChannel); }
int StaticTolerance(int quality) { return quality >= kExactQuality ? 0 : Squared((kExactQuality - quality) * 0.15); }
int LossyTolerance(int quality) { return quality >= kExactQuality ? 0 : Squared((kExactQuality - quality) * 0.5); }

bool DisposalValid(int disposal) { return disposal == kChooseDisposal || (disposal >= 0 && disposal <= 3); }

bool RowsFit(const uint8_t *rows, ptrdiff_t stride, int32_t height, uint64_t rowBytes) {
    uint64_t span = 0;
    return wingif::animation::RowsAddressable(rows, stride, static_cast<uint32_t>(height), rowBytes, &span);
}

bool PutGlobalTable(BlockBytes *out, const GlobalTable &global) {
    return wingif::blocks::PutColourTable(out, global.table.colours(), wingif::kOpaqueBgraColours,
                                          static_cast<unsigned>(global.table.count()), static_cast<unsigned>(global.bits));
}

}  // namespace

WriteStatus AnimationWriter::Create(std::unique_ptr<ByteSink> sink, const WriterSettings &settings,
                                    std::unique_ptr<AnimationWriter> *writer) {
    if (!writer) return WriteStatus::kBadArgument;
    writer->reset();
    if (!sink || settings.width < 1 || settings.height < 1 || settings.width > kMaxScreenSide ||
        settings.height > kMaxScreenSide || settings.repetitions < wingif::kRepeatForever ||
        settings.repetitions > wingif::kMaxRepetitions || settings.quality < 1 || settings.quality > kExactQuality ||
        settings.maximumColours < 2 || settings.maximumColours > kMaxTableColours || settings.threads < 0)
        return WriteStatus::kBadArgument;
    std::unique_ptr<AnimationWriter> w(new (std::nothrow) AnimationWriter());
    if (!w) return WriteStatus::kNoMemory;
    w->sink_ = std::move(sink);
    w->global_.rewritable = w->sink_->CanRewrite();
    w->settings_ = settings;
    w->tolerance_ = StaticTolerance(settings.quality);
    w->lossy_ = LossyTolerance(settings.quality);
    w->global_.limit = settings.maximumColours;
    w->screen_ = Screen{settings.width, settings.height};
    w->pixels_ = static_cast<uint64_t>(settings.width) * static_cast<uint64_t>(settings.height);
    w->threads_ = settings.threads > 0 ? settings.threads : ProcessorCount();
    if (settings.maximumBytes > 0) {
        const WriteStatus status = BudgetWriter::Create(settings, w->threads_, &w->budget_);
        if (status != WriteStatus::kOk) return status;
        *writer = std::move(w);
        return WriteStatus::kOk;
    }
    for (int b = kCanvas; b < kBuffers; ++b) {
        // Each way's indices with the scratch of its shortest-path pass.
        const uint64_t bytes = b >= kModeIndices ? w->pixels_ + 2 * static_cast<uint64_t>(settings.width)
                               : b >= kOwn        ? w->pixels_
                                                  : w->pixels_ * sizeof(uint32_t);
        if (!w->blocks_[b].AllocateZeroed(bytes)) return WriteStatus::kNoMemory;
    }
    // The screens' pointers change places as frames go by; the blocks stay.
    w->canvas_ = reinterpret_cast<uint32_t *>(w->blocks_[kCanvas].get());
    w->shown_ = reinterpret_cast<uint32_t *>(w->blocks_[kShown].get());
    w->pending_ = reinterpret_cast<uint32_t *>(w->blocks_[kPending].get());
    w->incoming_ = reinterpret_cast<uint32_t *>(w->blocks_[kIncoming].get());
    w->source_ = reinterpret_cast<uint32_t *>(w->blocks_[kSource].get());
    w->reference_ = reinterpret_cast<uint32_t *>(w->blocks_[kReference].get());
    for (int m = 0; m < kUnchangedWays; ++m) w->modeIndices_[m] = w->blocks_[kModeIndices + m].get();
    w->own_ = w->blocks_[kOwn].get();
    w->classes_ = w->blocks_[kClasses].get();
    *writer = std::move(w);
    return WriteStatus::kOk;
}

AnimationWriter::~AnimationWriter() = default;

WriteStatus AnimationWriter::Fail(WriteStatus status) {
    failed_ = true;
    if (status == WriteStatus::kIoError) systemError_ = sink_->error() ? sink_->error() : ERROR_WRITE_FAULT;
    return status;
}

WriteStatus AnimationWriter::AddBgra(const uint8_t *pixels, int32_t width, int32_t height, ptrdiff_t stride,
                                     const FrameSettings &frame) {
    if (failed_) return WriteStatus::kFailedEarlier;
    if (finished_) return WriteStatus::kFinished;
    if (budget_) return Kept(budget_->AddBgra(pixels, width, height, stride, frame));
    if (!pixels || width != screen_.width || height != screen_.height ||
        !RowsFit(pixels, stride, height, static_cast<uint64_t>(width) * 4) || !DisposalValid(frame.disposal))
        return WriteStatus::kBadFrame;
    const uint16_t threshold = settings_.alphaThreshold;
    uint32_t *to = incoming_;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *p = pixels + static_cast<ptrdiff_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x, p += 4)
            *to++ = p[3] < threshold ? kTransparentPixel : ColourOf(p[0], p[1], p[2]);
    }
    return Accept(frame);
}

WriteStatus AnimationWriter::AddIndexed(const uint8_t *indices, int32_t width, int32_t height, ptrdiff_t stride,
                                        const uint8_t *table, int count, int transparent,
                                        const FrameSettings &frame) {
    if (failed_) return WriteStatus::kFailedEarlier;
    if (finished_) return WriteStatus::kFinished;
    if (budget_) return Kept(budget_->AddIndexed(indices, width, height, stride, table, count, transparent, frame));
    if (!indices || !table || count < 1 || count > kMaxIndexedColours || transparent < -1 ||
        transparent >= kMaxIndexedColours || width != screen_.width || height != screen_.height ||
        !RowsFit(indices, stride, height, static_cast<uint64_t>(width)) || !DisposalValid(frame.disposal))
        return WriteStatus::kBadFrame;
    uint32_t colours[kMaxIndexedColours];
    for (int i = 0; i < count; ++i) colours[i] = ColourOf(table[4 * i], table[4 * i + 1], table[4 * i + 2]);
    if (transparent >= 0 && transparent < count) colours[transparent] = kTransparentPixel;
    uint32_t *to = incoming_;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *p = indices + static_cast<ptrdiff_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            const int index = p[x];
            if (index == transparent) {
                *to++ = kTransparentPixel;
            } else if (index >= count) {
                return WriteStatus::kBadFrame;
            } else {
                *to++ = colours[index];
            }
        }
    }
    return Accept(frame);
}

WriteStatus AnimationWriter::Accept(const FrameSettings &frame) {
    // The disposal is chosen, and checked, on the sources of the frames.
    const uint32_t *incoming = incoming_;
    if (hasPending_) {
        Disposal disposal = static_cast<Disposal>(pendingFrame_.disposal < 0 ? 0 : pendingFrame_.disposal);
        Rect rect = pendingRect_;
        switch (pendingFrame_.disposal) {
        case kChooseDisposal: {
            const DisposalChoice choice = ChooseDisposal(canvas_, source_, incoming, rect, screen_);
            disposal = choice.disposal;
            rect = choice.rect;
            break;
        }
        case static_cast<int>(Disposal::kBackground):
            rect = UnionOf(rect, UncoveredRect(incoming, source_, screen_));
            break;
        case static_cast<int>(Disposal::kPrevious):
            if (!Reachable(incoming, canvas_, screen_)) return WriteStatus::kBadFrame;
            break;
        default:
            if (!Reachable(incoming, source_, screen_)) return WriteStatus::kBadFrame;
            break;
        }
        const WriteStatus status = WritePending(disposal, rect);
        if (status != WriteStatus::kOk) return Fail(status);
        // What the disposal changed shows no known source colour.
        if (disposal == Disposal::kBackground || disposal == Disposal::kPrevious)
            for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
                for (int32_t x = rect.left; x < rect.left + rect.width; ++x) reference_[At(x, y, screen_)] = kUnknownSource;
    }
    // The new frame: the whole screen first, then what it changes, its
    // static pixels kept as shown.
    Rect rect{0, 0, screen_.width, screen_.height};
    if (headerWritten_) {
        rect = KeepStatic(incoming, canvas_, tolerance_, screen_, reference_, pending_);
        // At quality 100 what a quantised frame left inexact comes back
        // where one table can hold it.
        if (tolerance_ == 0) rect = RepairInexact(incoming, canvas_, global_.limit, screen_, pending_);
        // A frame that changes nothing still holds its delay: one pixel
        // left as it is.
        if (rect.empty()) rect = Rect{0, 0, 1, 1};
    } else {
        const size_t bytes = static_cast<size_t>(pixels_) * sizeof(uint32_t);
        memcpy(pending_, incoming, bytes);
        memcpy(reference_, incoming, bytes);
    }
    std::swap(source_, incoming_);
    pendingRect_ = rect;
    pendingFrame_ = frame;
    hasPending_ = true;
    return WriteStatus::kOk;
}

// A candidate's failure is the writer's, a bad frame is not.
WriteStatus AnimationWriter::Kept(WriteStatus status) {
    return status == WriteStatus::kOk || status == WriteStatus::kBadFrame ? status : Fail(status);
}

// The best candidate that fits, or kOverBudget with the smallest size
// reached as the writer's error; the candidates' memory goes either way.
WriteStatus AnimationWriter::FinishBudget() {
    uint64_t smallest = 0;
    WriteStatus status = budget_->Finish(sink_.get(), &smallest);
    budget_.reset();
    if (status == WriteStatus::kOk) status = sink_->Commit();
    if (status == WriteStatus::kOverBudget) {
        failed_ = true;
        systemError_ = smallest > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(smallest);
        return status;
    }
    if (status != WriteStatus::kOk) return Fail(status);
    finished_ = true;
    return WriteStatus::kOk;
}

WriteStatus AnimationWriter::Finish() {
    if (failed_) return WriteStatus::kFailedEarlier;
    if (finished_) return WriteStatus::kFinished;
    if (budget_) return FinishBudget();
    if (!hasPending_) return WriteStatus::kBadArgument;
    const Disposal disposal = static_cast<Disposal>(pendingFrame_.disposal < 0 ? 0 : pendingFrame_.disposal);
    WriteStatus status = WritePending(disposal, pendingRect_);
    if (status != WriteStatus::kOk) return Fail(status);
    if (global_.grown) {
        BlockBytes table;
        PutGlobalTable(&table, global_);
        status = sink_->Rewrite(kGlobalTableOffset, table.data(), table.size());
        if (status != WriteStatus::kOk) return Fail(status);
    }
    const uint8_t trailer = wingif::kTrailer;
    status = sink_->Write(&trailer, 1);
    if (status == WriteStatus::kOk) status = sink_->Commit();
    if (status != WriteStatus::kOk) return Fail(status);
    finished_ = true;
    return WriteStatus::kOk;
}

WriteStatus AnimationWriter::WriteHeader() {
    wingif::blocks::ScreenDescriptor screen;
    screen.width = static_cast<uint16_t>(screen_.width);
    screen.height = static_cast<uint16_t>(screen_.height);
    screen.hasTable = true;
    screen.resolution = kFullResolution;
    screen.tableBits = static_cast<unsigned>(global_.bits);
    screen.background = settings_.background;
    BlockBytes bytes;
    wingif::blocks::PutHeader(&bytes, wingif::kSignature89a, screen);
    PutGlobalTable(&bytes, global_);
    if (settings_.repetitions != 0) wingif::blocks::PutLoopExtension(&bytes, wingif::LoopExtensionCount(settings_.repetitions));
    const WriteStatus status = sink_->Write(bytes.data(), bytes.size());
    if (status != WriteStatus::kOk) return status;
    headerWritten_ = true;
    return WriteStatus::kOk;
}

// Plans the frame's table and codes it, quantised or exact.
WriteStatus AnimationWriter::Encode(const FramePixels &frame, bool first, EncodedFrame *out) {
    const TablePlan plan = PlanTable(frame, first, &global_, &local_);
    ColourTable *table = plan.local ? &local_ : &global_.table;
    out->table = table;
    out->local = plan.local;
    out->quantised = plan.quantised;
    // The screen shown is free until the frame is drawn.
    uint8_t *scratch = reinterpret_cast<uint8_t *>(shown_);
    if (!plan.quantised) {
        out->transparentIndex = plan.transparentIndex;
        out->bits = plan.bits;
        ClassifyExact(frame, *table, plan.transparentIndex, own_, classes_);
        // The code size is the frame's own: the largest index it writes,
        // not the table's.
        return CodeBest(frame, plan.transparentIndex, -1, !first, out);
    }
    const QuantisedFrame q =
        QuantiseFrame(frame, first, settings_.dither ? Dither::kDiffusion : settings_.orderedDither ? Dither::kOrdered : Dither::kNone,
                      settings_.maximumColours, table, own_, classes_, scratch);
    if (!q.ok) return WriteStatus::kNoMemory;
    out->transparentIndex = q.transparentIndex;
    out->bits = q.bits;
    bool either = false;
    for (uint64_t i = 0; i < frame.rect.area() && !either; ++i) either = classes_[i] == kEither;
    return CodeBest(frame, q.transparentIndex, q.bits, either, out);
}

// Codes the frame's own indices and classes each way of choosing for its
// either pixels when tryAll (else all transparent), the smallest kept (the
// first of equals). The ways are coded at once on the writer's threads,
// each into its own indices and sink.
// bits: the code size, or -1 for the largest index written.
WriteStatus AnimationWriter::CodeBest(const FramePixels &frame, int transparent, int bits, bool tryAll,
                                      EncodedFrame *out) {
    struct Job {
        AnimationWriter *writer;
        const FramePixels *frame;
        const ColourTable *table;
        int transparent, bits;
        WriteStatus status[kUnchangedWays];
    } job{this, &frame, out->table, transparent, bits, {}};
    const int tries = transparent >= 0 && tryAll ? kUnchangedWays : 1;
    RunTasks(threads_, tries, [](void *context, int m) {
        Job *j = static_cast<Job *>(context);
        j->status[m] = j->writer->CodeMode(*j->frame, *j->table, j->transparent, j->bits, m);
    }, &job);
    int best = 0;
    for (int m = 0; m < tries; ++m) {
        if (job.status[m] != WriteStatus::kOk) return job.status[m];
        if (coded_[m].size() < coded_[best].size()) best = m;
    }
    // Exact ways show the same (an either pixel shows its colour both
    // ways); lossy ones as their indices say.
    out->fromIndices = out->quantised || lossy_ > 0;
    out->indices = modeIndices_[best];
    out->coded = &coded_[best];
    return WriteStatus::kOk;
}

// The indices of way m, coded (lossy below quality 100) into coded_[m].
WriteStatus AnimationWriter::CodeMode(const FramePixels &frame, const ColourTable &table, int transparent, int bits,
                                      int m) const {
    static constexpr Unchanged kWays[kUnchangedWays] = {Unchanged::kClear, Unchanged::kRuns, Unchanged::kOwn, Unchanged::kFewest};
    const Rect rect = frame.rect;
    uint8_t *indices = modeIndices_[m];
    uint8_t *scratch = indices + pixels_;   // 2 * width bytes past the screen's
    const int largest = ChooseIndices(own_, classes_, rect.width, rect.height, transparent, kWays[m], indices, scratch);
    const int codeBits = bits > 0 ? bits : ColourTable::BitsFor((largest > transparent ? largest : transparent) + 1);
    MemorySink *into = &coded_[m];
    into->Clear();
    if (lossy_ == 0) return EncodeImageData(indices, rect.width, rect.width, rect.height, codeBits, into);
    return EncodeLossy(indices, frame, table, transparent, codeBits, lossy_, into);
}

// The frame's blocks: graphic control, image descriptor, its local table
// and its image data.
WriteStatus AnimationWriter::WriteFrame(Disposal disposal, Rect rect, const EncodedFrame &frame) {
    wingif::blocks::GraphicControl control;
    control.disposal = static_cast<unsigned>(disposal);
    control.transparentIndex = frame.transparentIndex;
    control.delay = pendingFrame_.delay;
    wingif::blocks::ImageDescriptor descriptor;
    descriptor.left = static_cast<uint16_t>(rect.left);
    descriptor.top = static_cast<uint16_t>(rect.top);
    descriptor.width = static_cast<uint16_t>(rect.width);
    descriptor.height = static_cast<uint16_t>(rect.height);
    descriptor.hasTable = frame.local;
    // Without a local table the size field stays 0.
    descriptor.tableBits = frame.local ? static_cast<unsigned>(frame.bits) : 1;
    BlockBytes bytes;
    wingif::blocks::PutGraphicControl(&bytes, control);
    wingif::blocks::PutImageDescriptor(&bytes, descriptor);
    if (frame.local)
        wingif::blocks::PutColourTable(&bytes, frame.table->colours(), wingif::kOpaqueBgraColours,
                                       static_cast<unsigned>(frame.table->count()), static_cast<unsigned>(frame.bits));
    WriteStatus status = sink_->Write(bytes.data(), bytes.size());
    if (status == WriteStatus::kOk) status = sink_->Write(frame.coded->data(), static_cast<uint32_t>(frame.coded->size()));
    if (status != WriteStatus::kOk) return status;
    ++framesWritten_;
    return WriteStatus::kOk;
}

// What the frame shows (exact frames their target; a quantised one what
// its indices draw over the canvas), and the canvas the next frame is
// drawn over after the disposal.
void AnimationWriter::Show(Disposal disposal, Rect rect, const EncodedFrame &frame) {
    const size_t screenBytes = static_cast<size_t>(pixels_) * sizeof(uint32_t);
    if (!frame.fromIndices) {
        memcpy(shown_, pending_, screenBytes);
    } else {
        memcpy(shown_, canvas_, screenBytes);
        for (int32_t y = 0; y < rect.height; ++y) {
            const uint8_t *in = frame.indices + static_cast<size_t>(y) * rect.width;
            uint32_t *to = shown_ + At(rect.left, rect.top + y, screen_);
            for (int32_t x = 0; x < rect.width; ++x)
                if (in[x] != frame.transparentIndex) to[x] = frame.table->colour(in[x]);
        }
    }
    switch (disposal) {
    case Disposal::kPrevious: break;
    case Disposal::kBackground:
        std::swap(canvas_, shown_);
        for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
            memset(canvas_ + At(rect.left, y, screen_), 0, static_cast<size_t>(rect.width) * sizeof(uint32_t));
        break;
    default: std::swap(canvas_, shown_); break;
    }
}

WriteStatus AnimationWriter::WritePending(Disposal disposal, Rect rect) {
    const bool first = !headerWritten_;
    // A first frame of 256 colours beside transparent pixels is quantised
    // to 255 and a transparent index, not cut to its opaque part: readers
    // that paint the screen outside a first frame (Pillow) would show
    // that part opaque.
    const FramePixels frame{pending_, canvas_, screen_, rect};
    EncodedFrame encoded;
    WriteStatus status = Encode(frame, first, &encoded);
    if (status != WriteStatus::kOk) return status;
    if (first) {
        global_.bits = encoded.bits;
        status = WriteHeader();
        if (status != WriteStatus::kOk) return status;
    }
    status = WriteFrame(disposal, rect, encoded);
    if (status != WriteStatus::kOk) return status;
    Show(disposal, rect, encoded);
    return WriteStatus::kOk;
}

}  // namespace wingif::wingifx
