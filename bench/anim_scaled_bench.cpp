// Frames at thumbnail size: WgxRenderFrameScaled playing every frame of
// the corpus's larger animations (canvases of 40 000 pixels or more) to
// a quarter of each side and to 64 x 48, beside the same frames rendered
// full size into a buffer and area-averaged afterwards (by the library's
// own reducer over the whole canvas, so that the two differ only in what
// they average again). Memory: the bytes each holds besides the renderer.
//
//   taskset -c N anim_scaled_bench [rounds]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "anim_corpus.h"
#include "anim_timing.h"
#include "wingifx.h"
#include "wingifx/area_reduce.h"

namespace {

constexpr double kMinSeconds = 0.2;
constexpr uint64_t kLargerFrom = 40000;   // canvas pixels

using Subject = anim_corpus::Animation;

std::vector<Subject> LargerAnimations(const std::string &corpus) {
    std::vector<Subject> larger;
    for (Subject &s : anim_corpus::Animations(corpus))
        if (static_cast<uint64_t>(s.width) * s.height >= kLargerFrom) larger.push_back(std::move(s));
    return larger;
}

// Plays every frame at w x h; scaled: through WgxRenderFrameScaled, else
// full size into a buffer and averaged afterwards.
bool Play(const Subject &s, unsigned w, unsigned h, bool scaled, uint64_t *heldBytes) {
    WgxDocument *doc = nullptr;
    if (WgxOpenMemory(s.bytes.data(), s.bytes.size(), WGX_MEMORY_BORROW, &doc) != WGX_OK) return false;
    WgxRenderer *r = nullptr;
    WgxCreateRenderer(doc, &r);
    std::vector<unsigned char> out(static_cast<size_t>(w) * h * 4);
    std::vector<uint32_t> canvas(scaled ? 0 : static_cast<size_t>(s.width) * s.height);
    wingif::animation::AreaReducer reducer;
    reducer.Start(w, h, false);
    bool ok = true;
    for (unsigned k = 0; k < s.frames && ok; ++k) {
        if (scaled) {
            ok = WgxRenderFrameScaled(r, k, w, h, 0, out.data(), w * 4, out.size()) == WGX_OK;
        } else {
            ok = WgxRenderFrame(r, k, canvas.data(), s.width * 4, canvas.size() * 4) == WGX_OK;
            const wingif::animation::Canvas c{canvas.data(), s.width, s.height};
            reducer.Reduce(c, wingif::animation::OutputRect{0, 0, w, h}, out.data(), w * 4);
        }
    }
    // Beside the renderer's canvas: the caller's full-size buffer and the
    // output, or the output and the renderer's copy of it.
    *heldBytes = scaled ? 2 * out.size() + wingif::animation::AreaReducer::ScratchBytes(w)
                        : canvas.size() * 4 + out.size() + wingif::animation::AreaReducer::ScratchBytes(w);
    WgxDestroyRenderer(r);
    WgxCloseDocument(doc);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::vector<Subject> subjects = LargerAnimations(anim_corpus::Folder(WINGIF_SHARED_DIR));
    if (subjects.empty()) {
        std::printf("no larger animations in the corpus\n");
        return 77;
    }
    std::printf("| file | canvas | frames | output | full + reduce ms | scaled ms | speed-up | held: full + reduce | held: scaled |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const Subject &s : subjects) {
        const unsigned sizes[2][2] = {{s.width / 4 ? s.width / 4 : 1, s.height / 4 ? s.height / 4 : 1}, {64, 48}};
        for (const auto &size : sizes) {
            std::vector<double> full, scaled;
            uint64_t heldFull = 0, heldScaled = 0;
            for (int round = 0; round < rounds; ++round) {
                // Interleaved, the order turning each round.
                for (int turn = 0; turn < 2; ++turn) {
                    const bool useScaled = (turn + round) % 2 == 1;
                    const double t = anim_timing::SecondsPerPass(
                        [&] { return Play(s, size[0], size[1], useScaled, useScaled ? &heldScaled : &heldFull); }, kMinSeconds);
                    (useScaled ? scaled : full).push_back(t);
                }
            }
            const double f = anim_timing::Median(full) * 1e3, q = anim_timing::Median(scaled) * 1e3;
            std::printf("| %s | %ux%u | %u | %ux%u | %.2f | %.2f | %.2f | %llu | %llu |\n", s.label.c_str(), s.width, s.height,
                        s.frames, size[0], size[1], f, q, f / q, static_cast<unsigned long long>(heldFull),
                        static_cast<unsigned long long>(heldScaled));
        }
    }
    return 0;
}
