// The animation writer on the four benchmark sequences (make_sequences.py:
// a pan and a zoom over a photograph, a ball moving over a static
// photograph, a screen recording of an editor), at several settings,
// beside gifski, gifsicle (-O3 and --lossy on this writer's output),
// ffmpeg (palettegen/paletteuse, whole frames and diff mode) and
// ImageMagick (-layers optimize) in one run: bytes, mean and lowest PSNR,
// SSIM and shimmer of the frames as giflib composites them, and the wall
// time of each contender (the median of the rounds, interleaved). Peers
// that are not installed are left out; gifski is found through $GIFSKI.
// Run it pinned (taskset); the peers' processes inherit the pinning.
// Usage: anim_write_sequences SEQUENCE_DIR [ROUNDS]
#include "giflib_peer.h"
#include "giflib_render.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sequence_wingifx.h"
#include "test_files.h"
#include "wingifx/animation_writer.h"

using namespace wingif::wingifx;
using Clock = std::chrono::steady_clock;

namespace {

using bench::kDelay;

long FileSize(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

bool WriteOurs(const bench::Frames &frames, const std::string &out, const WriterSettings &settings) {
    return bench::WriteWithWingifx(frames, out, settings);
}

struct Contender {
    std::string name;
    std::function<bool(const std::string &out)> write;
    std::vector<double> seconds;
    bool ok = true;
};

bool Shell(const std::string &command) { return system((command + " >/dev/null 2>&1").c_str()) == 0; }
bool Have(const std::string &tool) { return Shell("command -v " + tool); }

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s SEQUENCE_DIR [ROUNDS]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const int rounds = argc > 2 ? atoi(argv[2]) : 1;
    const bench::Frames frames = bench::ReadFrames(dir);
    if (frames.rgb.empty()) {
        fprintf(stderr, "no frames in %s\n", dir.c_str());
        return 1;
    }
    const std::string work = testing_support::TempPath("anim-sequences");
    ::mkdir(work.c_str(), 0755);
    const std::string ppm = "'" + dir + "'/frame%03d.ppm", pngs = "'" + dir + "'/frame*.png";
    const std::string ours = work + "/ours.gif";
    auto at = [](int quality, int colours = 256, int threads = 1) {
        WriterSettings s;
        s.quality = quality, s.maximumColours = colours, s.threads = threads;
        return s;
    };
    std::vector<Contender> contenders;
    // WINGIF_BEFORE=DIR: DIR/NAME.gif (NAME the sequence's folder) written
    // by an earlier version of the writer, measured beside (not timed).
    if (const char *before = getenv("WINGIF_BEFORE")) {
        const std::string name = dir.substr(dir.find_last_of('/') + 1);
        contenders.push_back({"wingifx before (its own build)", [=](const std::string &out) {
                                  return Shell("cp '" + std::string(before) + "/" + name + ".gif' " + out);
                              }});
    }
    for (int quality : {100, 90, 80, 60, 40})
        contenders.push_back({"wingifx quality " + std::to_string(quality),
                              [&, quality](const std::string &out) { return WriteOurs(frames, out, at(quality)); }});
    // WINGIF_THREADS=N: quality 100 on N threads too; WINGIF_BUDGETS: byte
    // budgets of 25, 50 and 75 % of quality 100's size.
    if (const char *threads = getenv("WINGIF_THREADS"))
        contenders.push_back({"wingifx quality 100, " + std::string(threads) + " threads", [&, threads](const std::string &out) {
                                  return WriteOurs(frames, out, at(100, 256, atoi(threads)));
                              }});
    if (getenv("WINGIF_BUDGETS") && WriteOurs(frames, ours, at(100))) {
        const long whole = FileSize(ours);
        for (int percent : {75, 50, 25}) {
            const uint64_t budget = static_cast<uint64_t>(whole) * percent / 100;
            contenders.push_back({"wingifx budget " + std::to_string(percent) + " % (" + std::to_string(budget) + ")",
                                  [&, budget](const std::string &out) {
                                      WriterSettings s = at(100, 256, 0);
                                      s.maximumBytes = budget;
                                      return WriteOurs(frames, out, s);
                                  }});
        }
    }
    if (Have("gifsicle")) {
        // On this writer's output at quality 100: its time is both.
        for (const char *options : {"-O3", "-O3 --lossy=20", "-O3 --lossy=80"})
            contenders.push_back({std::string("wingifx + gifsicle ") + options, [&, options](const std::string &out) {
                                      return WriteOurs(frames, ours, at(100)) &&
                                             Shell(std::string("gifsicle ") + options + " " + ours + " -o " + out);
                                  }});
    }
    const char *gifski = getenv("GIFSKI");
    if (gifski && *gifski)
        for (int quality : {100, 90})
            contenders.push_back({"gifski quality " + std::to_string(quality), [=](const std::string &out) {
                                      return Shell(std::string(gifski) + " --fps 25 --quality " + std::to_string(quality) +
                                                   " -o " + out + " " + pngs);
                                  }});
    if (Have("ffmpeg")) {
        contenders.push_back({"ffmpeg palettegen/paletteuse", [&](const std::string &out) {
                                  return Shell("ffmpeg -y -framerate 25 -i " + ppm +
                                               " -vf 'split[a][b];[a]palettegen[p];[b][p]paletteuse' -loop 0 " + out);
                              }});
        contenders.push_back({"ffmpeg diff mode", [&](const std::string &out) {
                                  return Shell("ffmpeg -y -framerate 25 -i " + ppm +
                                               " -vf 'split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]"
                                               "paletteuse=diff_mode=rectangle:dither=none' -loop 0 " + out);
                              }});
    }
    if (Have("/usr/bin/convert"))
        contenders.push_back({"ImageMagick -layers optimize", [&](const std::string &out) {
                                  return Shell("/usr/bin/convert -delay 4 -loop 0 '" + dir + "'/frame*.ppm -layers optimize " +
                                               out);
                              }});
    for (int round = 0; round < rounds; ++round)
        for (size_t c = 0; c < contenders.size(); ++c) {
            const std::string out = work + "/c" + std::to_string(c) + ".gif";
            const Clock::time_point start = Clock::now();
            contenders[c].ok = contenders[c].write(out) && contenders[c].ok;
            contenders[c].seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
    printf("%s: %zu frames of %dx%d, median of %d rounds\n\n", dir.c_str(), frames.rgb.size(), frames.width,
           frames.height, rounds);
    printf("| encoder | bytes | mean PSNR (dB) | lowest PSNR | SSIM | shimmer | seconds |\n");
    printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (size_t c = 0; c < contenders.size(); ++c) {
        Contender &k = contenders[c];
        const std::string out = work + "/c" + std::to_string(c) + ".gif";
        std::sort(k.seconds.begin(), k.seconds.end());
        testing_support::Bytes bytes;
        testing_support::RenderedAnimation r;
        if (!k.ok || !testing_support::ReadFileBytes(out, &bytes) ||
            !testing_support::RenderWithGiflib(bytes.data(), bytes.size(), &r)) {
            printf("| %s | %s | | | | | |\n", k.name.c_str(), k.name.find("budget") != std::string::npos ? "over budget" : "failed");
            continue;
        }
        // Peers merge identical frames into one of a longer delay: the
        // frames as shown, one every kDelay.
        std::vector<std::vector<uint32_t>> shown;
        for (size_t f = 0; f < r.frames.size(); ++f)
            for (int t = 0; t < std::max(1, (r.delays[f] + kDelay / 2) / kDelay); ++t) shown.push_back(r.frames[f]);
        if (shown.size() != frames.rgb.size()) {
            printf("| %s | %zu frames shown, not %zu | | | | | |\n", k.name.c_str(), shown.size(), frames.rgb.size());
            continue;
        }
        r.frames = shown;
        double psnr = 0, lowest = 1e9, ssim = 0;
        for (size_t f = 0; f < r.frames.size(); ++f) {
            const double p = bench::Psnr(r.frames[f], frames.rgb[f]);
            psnr += p, lowest = std::min(lowest, p);
            ssim += bench::Ssim(r.frames[f], frames.rgb[f], frames.width, frames.height);
        }
        printf("| %s | %ld | %.2f | %.2f | %.4f | %.2f %% | %.2f |\n", k.name.c_str(), FileSize(out),
               psnr / r.frames.size(), lowest, ssim / r.frames.size(), 100 * bench::Shimmer(r.frames, frames),
               k.seconds[k.seconds.size() / 2]);
    }
    for (size_t c = 0; c < contenders.size(); ++c) ::unlink((work + "/c" + std::to_string(c) + ".gif").c_str());
    ::unlink(ours.c_str());
    ::rmdir(work.c_str());
    return 0;
}
