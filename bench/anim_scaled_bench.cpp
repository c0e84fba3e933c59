// Frames at thumbnail size: WgxRenderFrameScaled playing every frame of
// the corpus's larger animations (canvases of 40 000 pixels or more) to
// a quarter of each side and to 64 x 48, beside the same frames rendered
// full size into a buffer and area-averaged afterwards (by the library's
// own reducer over the whole canvas, so that the two differ only in what
// they average again). Memory: the bytes each holds besides the renderer.
//
//   taskset -c N anim_scaled_bench [rounds]
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "anim_timing.h"
#include "wingifx.h"
#include "wingifx/area_reduce.h"

namespace {

constexpr double kMinSeconds = 0.2;
constexpr uint64_t kLargerFrom = 40000;   // canvas pixels

struct Subject {
    std::string label;
    std::vector<unsigned char> bytes;
    unsigned width, height, frames;
};

std::vector<Subject> LargerAnimations(const std::string &corpus) {
    std::vector<Subject> subjects;
    for (const char *folder : {"wuffs", "giflib", "gif-test-suite", "truecolour"}) {
        const std::string dir = corpus + "/" + folder;
        DIR *d = opendir(dir.c_str());
        if (!d) continue;
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() < 5 || name.compare(name.size() - 4, 4, ".gif") != 0) continue;
            Subject s{std::string(folder) + "/" + name, {}, 0, 0, 0};
            if (!anim_timing::ReadWhole(dir + "/" + name, &s.bytes)) continue;
            WgxDocument *doc = nullptr;
            if (WgxOpenMemory(s.bytes.data(), s.bytes.size(), WGX_MEMORY_BORROW, &doc) != WGX_OK) continue;
            WgxDocumentInfo info{};
            info.structSize = sizeof info;
            WgxGetDocumentInfo(doc, &info);
            WgxCloseDocument(doc);
            s.width = info.canvasWidth;
            s.height = info.canvasHeight;
            s.frames = info.frameCount;
            if (s.frames > 1 && static_cast<uint64_t>(s.width) * s.height >= kLargerFrom) subjects.push_back(std::move(s));
        }
        closedir(d);
    }
    return subjects;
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
    const char *env = std::getenv("WINGIF_SHARED_DIR");
    const std::vector<Subject> subjects = LargerAnimations(std::string(env && *env ? env : WINGIF_SHARED_DIR) + "/corpus");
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
