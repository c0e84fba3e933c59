// Stepping through the corpus's longest animations one frame at a time,
// as a viewer's Right and Left keys do: the average cost of a step forward
// and of a step back, by a renderer without checkpoints (a step back
// replays from the key frame) and by one keeping checkpoint canvases
// within a budget (a step back replays from the nearest one).
//
//   taskset -c N anim_step_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "anim_corpus.h"
#include "anim_timing.h"
#include "wingifx.h"

namespace {

constexpr uint64_t kCheckpointBytes = 64ull << 20;   // what the viewer keeps
constexpr size_t kLongest = 4;

using Subject = anim_corpus::Animation;

std::vector<Subject> Longest(const std::string &corpus) {
    std::vector<Subject> all = anim_corpus::Animations(corpus);
    std::sort(all.begin(), all.end(), [](const Subject &a, const Subject &b) { return a.frames > b.frames; });
    if (all.size() > kLongest) all.resize(kLongest);
    return all;
}

// Seconds per step: every frame forward from the first, or back from
// the last (shown first, untimed).
double SecondsPerStep(const Subject &s, bool back, uint64_t checkpoints) {
    WgxDocument *doc = nullptr;
    WgxOpenMemory(s.bytes.data(), s.bytes.size(), WGX_MEMORY_BORROW, &doc);
    WgxRenderer *r = nullptr;
    WgxCreateRenderer(doc, &r);
    WgxSetCheckpointBudget(r, checkpoints);
    const void *view = nullptr;
    ptrdiff_t stride = 0;
    // Played through once, as a viewer plays before the keys are used.
    for (unsigned k = 0; k < s.frames; ++k) WgxRenderFrameView(r, k, &view, &stride);
    if (!back) WgxRenderFrameView(r, 0, &view, &stride);
    const auto start = std::chrono::steady_clock::now();
    if (back) {
        for (unsigned k = s.frames - 1; k-- > 0;) WgxRenderFrameView(r, k, &view, &stride);
    } else {
        for (unsigned k = 1; k < s.frames; ++k) WgxRenderFrameView(r, k, &view, &stride);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    WgxDestroyRenderer(r);
    WgxCloseDocument(doc);
    return seconds / (s.frames - 1);
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::vector<Subject> subjects = Longest(anim_corpus::Folder(WINGIF_SHARED_DIR));
    if (subjects.empty()) {
        std::printf("no animations in the corpus\n");
        return 77;
    }
    std::printf("| file | frames | Right us | Left us, no checkpoints | Left / Right | Left us, 64 MiB of checkpoints | Left / Right |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Subject &s : subjects) {
        std::vector<double> right, leftPlain, leftKept;
        for (int round = 0; round < rounds; ++round)
            for (int turn = 0; turn < 3; ++turn)
                switch ((turn + round) % 3) {
                case 0: right.push_back(SecondsPerStep(s, false, kCheckpointBytes)); break;
                case 1: leftPlain.push_back(SecondsPerStep(s, true, 0)); break;
                default: leftKept.push_back(SecondsPerStep(s, true, kCheckpointBytes)); break;
                }
        const double r = anim_timing::Median(right) * 1e6, p = anim_timing::Median(leftPlain) * 1e6,
                     k = anim_timing::Median(leftKept) * 1e6;
        std::printf("| %s | %u | %.1f | %.1f | %.1f | %.1f | %.2f |\n", s.label.c_str(), s.frames, r, p, p / r, k, k / r);
    }
    return 0;
}
