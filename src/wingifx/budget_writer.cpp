// The candidates of a byte budget, run side by side on the threads.
#include "wingifx/budget_writer.h"

#include <new>
#include <utility>

#include "wingifx/worker_threads.h"

namespace wingif::wingifx {
namespace {

// The ladder below the caller's quality: steps of 10 (each about 10 % fewer
// bytes on the benchmark sequences), then the last level again with a
// quarter of the colours.
constexpr int kQualityStep = 10;
constexpr int kLowestQuality = 10;
constexpr int kColourDivisor = 4;

}  // namespace

WriteStatus BudgetWriter::Create(const WriterSettings &settings, int threads, std::unique_ptr<BudgetWriter> *out) {
    std::unique_ptr<BudgetWriter> b(new (std::nothrow) BudgetWriter());
    if (!b) return WriteStatus::kNoMemory;
    b->threads_ = threads;
    b->budget_ = settings.maximumBytes;
    WriterSettings each = settings;
    each.maximumBytes = 0;
    each.threads = 1;   // the candidates share the threads among them
    const int lowest = settings.quality < kLowestQuality ? settings.quality : kLowestQuality;
    for (int quality = settings.quality; b->count_ < kLadder - 1; quality -= kQualityStep) {
        each.quality = quality < lowest ? lowest : quality;
        Candidate &c = b->candidates_[b->count_++];
        std::unique_ptr<MemorySink> memory(new (std::nothrow) MemorySink());
        if (!memory) return WriteStatus::kNoMemory;
        c.memory = memory.get();
        const WriteStatus status = AnimationWriter::Create(std::move(memory), each, &c.writer);
        if (status != WriteStatus::kOk) return status;
        if (each.quality == lowest) break;
    }
    each.maximumColours = settings.maximumColours / kColourDivisor < 2 ? 2 : settings.maximumColours / kColourDivisor;
    Candidate &last = b->candidates_[b->count_++];
    std::unique_ptr<MemorySink> memory(new (std::nothrow) MemorySink());
    if (!memory) return WriteStatus::kNoMemory;
    last.memory = memory.get();
    const WriteStatus status = AnimationWriter::Create(std::move(memory), each, &last.writer);
    if (status != WriteStatus::kOk) return status;
    *out = std::move(b);
    return WriteStatus::kOk;
}

// Runs add(writer) on every candidate still running, one a thread; the
// first failure (the same for all on a bad frame) is the answer.
template <typename Add>
WriteStatus BudgetWriter::Forward(Add add) {
    struct Job {
        BudgetWriter *self;
        Add *add;
    } job{this, &add};
    RunTasks(threads_, count_, [](void *context, int i) {
        Job *j = static_cast<Job *>(context);
        Candidate &c = j->self->candidates_[i];
        if (c.writer) c.status = (*j->add)(c.writer.get());
    }, &job);
    for (int i = 0; i < count_; ++i)
        if (candidates_[i].writer && candidates_[i].status != WriteStatus::kOk) return candidates_[i].status;
    DropOverBudget();
    return WriteStatus::kOk;
}

// A candidate past the budget cannot come back under it: its memory goes.
// The last one stays, for the smallest size reached.
void BudgetWriter::DropOverBudget() {
    for (int i = 0; i < count_ - 1; ++i) {
        Candidate &c = candidates_[i];
        if (c.writer && c.memory->size() > budget_) {
            c.reached = c.memory->size();
            c.writer.reset();
            c.memory = nullptr;
        }
    }
}

WriteStatus BudgetWriter::AddBgra(const uint8_t *pixels, int32_t width, int32_t height, ptrdiff_t stride,
                                  const FrameSettings &frame) {
    return Forward([&](AnimationWriter *w) { return w->AddBgra(pixels, width, height, stride, frame); });
}

WriteStatus BudgetWriter::AddIndexed(const uint8_t *indices, int32_t width, int32_t height, ptrdiff_t stride,
                                     const uint8_t *table, int count, int transparent, const FrameSettings &frame) {
    return Forward([&](AnimationWriter *w) {
        return w->AddIndexed(indices, width, height, stride, table, count, transparent, frame);
    });
}

WriteStatus BudgetWriter::Finish(ByteSink *sink, uint64_t *smallest) {
    const WriteStatus status = Forward([](AnimationWriter *w) { return w->Finish(); });
    if (status != WriteStatus::kOk) return status;
    *smallest = UINT64_MAX;
    for (int i = 0; i < count_; ++i) {
        const Candidate &c = candidates_[i];
        const uint64_t size = c.writer ? c.memory->size() : c.reached;
        if (size < *smallest) *smallest = size;
        if (!c.writer || size > budget_) continue;
        // The first that fits has the highest quality.
        const uint8_t *bytes = c.memory->data();
        for (uint64_t done = 0; done < size;) {
            const uint32_t piece = size - done > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(size - done);
            const WriteStatus written = sink->Write(bytes + done, piece);
            if (written != WriteStatus::kOk) return written;
            done += piece;
        }
        return WriteStatus::kOk;
    }
    return WriteStatus::kOverBudget;
}

}  // namespace wingif::wingifx
