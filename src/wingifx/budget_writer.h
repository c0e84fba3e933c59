// A byte budget: the animation is written by a ladder of candidate writers
// at once, from the caller's quality down to 10 and at last with a quarter
// of the colours, each into memory; a candidate that passes the budget is
// dropped as soon as it does (the last one is kept, for the smallest size
// reached). At the end the best candidate that fits (the highest quality)
// goes to the sink. One pass over the frames, so frames need not be kept:
// it costs the CPU time of every candidate still running (shared by the
// writer's threads, one candidate a thread) and the memory of their
// screens and files.
#pragma once

#include <stdint.h>

#include <memory>

#include "wingifx/animation_writer.h"

namespace wingif::wingifx {

class BudgetWriter {
public:
    // settings.maximumBytes is the budget; threads the threads to share.
    static WriteStatus Create(const WriterSettings &settings, int threads, std::unique_ptr<BudgetWriter> *out);
    WriteStatus AddBgra(const uint8_t *pixels, int32_t width, int32_t height, ptrdiff_t stride, const FrameSettings &frame);
    WriteStatus AddIndexed(const uint8_t *indices, int32_t width, int32_t height, ptrdiff_t stride, const uint8_t *table,
                           int count, int transparent, const FrameSettings &frame);
    // Finishes the candidates and writes the best that fits to sink;
    // kOverBudget when none does, *smallest then the fewest bytes reached.
    WriteStatus Finish(ByteSink *sink, uint64_t *smallest);

private:
    static constexpr int kLadder = 11;
    struct Candidate {
        std::unique_ptr<AnimationWriter> writer;
        MemorySink *memory = nullptr;   // the writer's sink
        uint64_t reached = 0;           // its bytes when it was dropped
        WriteStatus status = WriteStatus::kOk;
    };
    template <typename Add>
    WriteStatus Forward(Add add);
    void DropOverBudget();

    Candidate candidates_[kLadder];
    int count_ = 0;
    int threads_ = 1;
    uint64_t budget_ = 0;
};

}  // namespace wingif::wingifx
