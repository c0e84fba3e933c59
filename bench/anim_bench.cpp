// Frames per second showing every frame of animated GIFs, composited as a
// browser shows them: wingifx beside gdk-pixbuf's animation iterator (in this
// process), ImageMagick's -coalesce (a convert process, start-up included)
// and Pillow's ImageSequence with RGBA conversion (a Python process that
// times itself). Then the time to open a 100 MB animation: wingifx's index
// beside giflib's DGifGetRecordType walk with the data skipped.
//
//   taskset -c N anim_bench [rounds]
//
// Files: the animated files of ../shared/corpus/wuffs and a generated
// 1000-frame 640 x 480 animation (both generated files go to a temporary
// folder and are removed at the end). Every round measures every contender
// on every file, in an order that turns each round; the tables give the
// medians of the rounds.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "anim_fixtures.h"
#include "anim_timing.h"
#include "anim_peers.h"

#if WINGIF_BENCH_WINGIFX
#include "wingifx.h"
#endif

namespace {

using anim_timing::Median;
using anim_timing::ReadWhole;

using Clock = std::chrono::steady_clock;
// Every contender is wrapped as a function that returns a number, and the tables are built from
// those numbers alone. main writes the generated files, gathers the subjects and passes them to
// RenderTable, then measures convert's start-up and hands the large file to OpenTable. A failure
// travels as a value, either a time that is not positive or a frame count other than the expected
// one. Such results stay out of the samples, so a row left with no samples prints as failed. The
// ImageMagick policy has to be in place before the first convert runs, and the temporary files are
// removed only after the last table.
constexpr double kMinSecondsInProcess = 0.2;

constexpr int kGeneratedFrames = 1000;
// This is 104,857,600 bytes, while OpenTable divides by 1e6, so a file of exactly this size would
// print as 104.9 MB.
constexpr uint64_t kLargeFileBytes = 100ull << 20;

double SecondsPerPass(const std::function<bool()> &pass) { return anim_timing::SecondsPerPass(pass, kMinSecondsInProcess); }

#if WINGIF_BENCH_WINGIFX
// The file read, opened from memory, every frame rendered: into the
// caller's buffer (a copy of the canvas per frame), or as a view of the
// renderer's canvas (as gdk-pixbuf's iterator hands out its own pixbuf).
bool WingifxPlay(const std::string &path, int frames, bool view) {
    // The document borrows these bytes, so the vector has to stay alive and unchanged until
    // WgxCloseDocument below.
    std::vector<unsigned char> bytes;
    if (!ReadWhole(path, &bytes)) return false;
    WgxDocument *doc = nullptr;
    if (WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc) != WGX_OK) return false;
    WgxDocumentInfo info{};
    info.structSize = sizeof info;
    WgxRenderer *renderer = nullptr;
    // The checks run in order: no renderer is created unless the document's frame count equals the
    // caller's, so a reader that sees fewer or more frames fails instead of being timed on
    // different work.
    bool ok = WgxGetDocumentInfo(doc, &info) == WGX_OK && static_cast<int>(info.frameCount) == frames &&
              WgxCreateRenderer(doc, &renderer) == WGX_OK;
    const size_t stride = static_cast<size_t>(info.canvasWidth) * 4;
    // Allocated in view mode too, so the two wingifx contenders differ only in the render call. A
    // 640 x 480 canvas has a stride of 2560 bytes and takes 1,228,800 bytes.
    std::vector<unsigned char> canvas(stride * info.canvasHeight);
    for (unsigned k = 0; ok && k < info.frameCount; ++k) {
        if (view) {
            const void *pixels = nullptr;
            ptrdiff_t viewStride = 0;
            ok = WgxRenderFrameView(renderer, k, &pixels, &viewStride) == WGX_OK;
        } else {
            ok = WgxRenderFrame(renderer, k, canvas.data(), static_cast<ptrdiff_t>(stride), canvas.size()) == WGX_OK;
        }
    }
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(doc);
    return ok;
}

// Bytes indexed; the frame count read back.
int WingifxIndex(const unsigned char *bytes, size_t size) {
    WgxDocument *doc = nullptr;
    if (WgxOpenMemory(bytes, size, WGX_MEMORY_BORROW, &doc) != WGX_OK) return -1;
    WgxDocumentInfo info{};
    info.structSize = sizeof info;
    // -1 can never equal an expected frame count, so OpenTable drops the sample when the document
    // information cannot be read.
    const int frames = WgxGetDocumentInfo(doc, &info) == WGX_OK ? static_cast<int>(info.frameCount) : -1;
    WgxCloseDocument(doc);
    return frames;
}

// The file read and indexed.
int WingifxOpen(const std::string &path) {
    std::vector<unsigned char> bytes;
    return ReadWhole(path, &bytes) ? WingifxIndex(bytes.data(), bytes.size()) : -1;
}

// The file mapped (borrowed memory, as a native program would hand a file
// to the memory API) and indexed.
int WingifxOpenMapped(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    struct stat st = {};
    // An empty file ends up as MAP_FAILED as well, because mmap refuses a length of zero.
    void *map = fstat(fd, &st) == 0 ? mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0)
                                    : MAP_FAILED;
    // A mapping outlives its descriptor, so closing here covers the failed and the successful case
    // at once.
    close(fd);
    if (map == MAP_FAILED) return -1;
    // WingifxIndex closes its document before it returns, so nothing refers to the mapping when it
    // is removed on the next line.
    const int frames = WingifxIndex(static_cast<const unsigned char *>(map), static_cast<size_t>(st.st_size));
    munmap(map, static_cast<size_t>(st.st_size));
    return frames;
}
#endif

// The name is more than a heading: RenderTable takes every name that begins with wingifx as the
// measured library and all others as its peers.
struct Contender {
    std::string name;
    // Seconds to show every frame of the file once; negative on failure.
    std::function<double(const std::string &path, int frames)> seconds;
};

std::vector<Contender> Contenders(const std::string &pillowScript) {
    std::vector<Contender> all;
#if WINGIF_BENCH_WINGIFX
    all.push_back({"wingifx", [](const std::string &path, int frames) {
                       return SecondsPerPass([&] { return WingifxPlay(path, frames, false); });
                   }});
    all.push_back({"wingifx-view", [](const std::string &path, int frames) {
                       return SecondsPerPass([&] { return WingifxPlay(path, frames, true); });
                   }});
#endif
    // The iterator reports how many frames it showed, and a pass counts only if that is the full
    // number.
    all.push_back({"gdk-pixbuf", [](const std::string &path, int frames) {
                       return SecondsPerPass([&] { return anim_peers::GdkPixbufPlay(path, frames) == frames; });
                   }});
    // The frame count is not used here, and the call does not go through SecondsPerPass: one call
    // gives one sample.
    all.push_back({"imagemagick", [](const std::string &path, int) {
                       return anim_peers::ImageMagickCoalesceSeconds(path);
                   }});
    // The script path is captured by copy, so the returned contender does not depend on the
    // lifetime of the parameter.
    all.push_back({"pillow", [pillowScript](const std::string &path, int) {
                       return anim_peers::PillowSecondsPerPass(pillowScript, path);
                   }});
    return all;
}

// The frame count is the yardstick for the whole run: in-process players must reach it, and frames
// per second are computed from it. It comes from giflib's walk for corpus files and from the
// requested length for the generated one.
struct Subject {
    std::string label;
    std::string path;
    int frames;
};

std::string SharedDir() {
    const char *env = std::getenv("WINGIF_SHARED_DIR");
    // A variable that is set but empty counts as unset and falls back to the path compiled in.
    return env && *env ? env : WINGIF_SHARED_DIR;
}

std::vector<Subject> CorpusAnimations() {
    std::vector<Subject> subjects;
    const std::string dir = SharedDir() + "/corpus/wuffs";
    DIR *d = opendir(dir.c_str());
    // A folder that cannot be opened gives an empty list, which main reports before going on with
    // the generated files.
    if (!d) return subjects;
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        // The length test comes first because size() - 4 would wrap round for shorter names; it
        // also drops a file called just ".gif". The comparison is case-sensitive, so "a.gif"
        // passes and "a.GIF" does not.
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".gif") != 0) continue;
        const std::string path = dir + "/" + name;
        const int frames = anim_peers::GiflibWalk(path);
        // One test removes both still images and files giflib could not walk, which give -1.
        if (frames > 1) subjects.push_back({name.substr(0, name.size() - 4), path, frames});
    }
    closedir(d);
    // readdir promises no order. Sorting fixes the table's rows and also the turn of the
    // contenders, which depends on the subject's position.
    std::sort(subjects.begin(), subjects.end(), [](const Subject &a, const Subject &b) { return a.label < b.label; });
    return subjects;
}

void RenderTable(const std::vector<Subject> &subjects, const std::vector<Contender> &contenders, int rounds) {
    // seconds[subject][contender] over the rounds
    std::vector<std::vector<std::vector<double>>> seconds(subjects.size(),
                                                          std::vector<std::vector<double>>(contenders.size()));
    for (int round = 0; round < rounds; ++round) {
        for (size_t s = 0; s < subjects.size(); ++s) {
            for (size_t i = 0; i < contenders.size(); ++i) {
                // The starting contender moves with the round and the subject, so none always runs
                // first or after the same file. With five contenders, round 1 and subject 2 give
                // the order 3, 4, 0, 1, 2.
                const size_t c = (i + round + s) % contenders.size();
                const double t = contenders[c].seconds(subjects[s].path, subjects[s].frames);
                if (t > 0) seconds[s][c].push_back(t);
            }
        }
        std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
    }
    // rfind with position 0 can match only at the start, which makes it a prefix test that covers
    // both wingifx and wingifx-view.
    auto ours = [&](size_t c) { return contenders[c].name.rfind("wingifx", 0) == 0; };
    std::printf("\nframes per second, showing every frame (median of %d rounds)\n\n| file | frames |", rounds);
    for (const Contender &c : contenders) std::printf(" %s |", c.name.c_str());
    for (size_t c = 0; c < contenders.size(); ++c) {
        if (ours(c)) std::printf(" %s / fastest peer |", contenders[c].name.c_str());
    }
    std::printf("\n|---|---|");
    // Each wingifx contender has two columns, its rate and its ratio, so it needs two separator
    // cells to match the header.
    for (size_t c = 0; c < contenders.size(); ++c) std::printf(ours(c) ? "---|---|" : "---|");
    std::printf("\n");
    for (size_t s = 0; s < subjects.size(); ++s) {
        std::printf("| %s | %d |", subjects[s].label.c_str(), subjects[s].frames);
        double fastestPeer = 0;
        // Zero stands for a contender with no valid sample; the ratio loop below relies on it.
        std::vector<double> fps(contenders.size(), 0);
        for (size_t c = 0; c < contenders.size(); ++c) {
            if (seconds[s][c].empty()) {
                std::printf(" failed |");
                continue;
            }
            // The samples are seconds for the whole file, so 1000 frames with a median of 2 s give
            // 500 frames per second.
            fps[c] = subjects[s].frames / Median(seconds[s][c]);
            if (!ours(c)) fastestPeer = std::max(fastestPeer, fps[c]);
            std::printf(" %.0f |", fps[c]);
        }
        // The ratios need a second loop because the fastest peer is known only once every
        // contender's rate has been computed. A rate of 300 beside peers at 100 and 150 prints
        // 2.00x.
        for (size_t c = 0; c < contenders.size(); ++c) {
            // The dash format has no conversion, so printf ignores the quotient when either side
            // has no rate.
            if (ours(c)) std::printf(fps[c] > 0 && fastestPeer > 0 ? " %.2fx |" : " - |", fps[c] / fastestPeer);
        }
        std::printf("\n");
    }
}

// What a convert process costs before any animation: a 1 x 1 still image.
void ImageMagickStartup(const std::string &dir, int rounds) {
    static const unsigned char kOnePixelGif[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // screen 1 x 1, 2-entry table
        0, 0, 0, 255, 255, 255,                                 // black, white
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,                        // image 1 x 1
        2, 2, 0x44, 0x01, 0, 0x3B};                             // LZW: clear, 0, end; trailer
    const std::string path = dir + "/one-pixel.gif";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(kOnePixelGif, 1, sizeof kOnePixelGif, f);
    std::fclose(f);
    std::vector<double> ms;
    for (int round = 0; round < rounds; ++round) {
        const double t = anim_peers::ImageMagickCoalesceSeconds(path);
        if (t > 0) ms.push_back(t * 1000);
    }
    // The file has to go before main's rmdir, which removes only an empty folder.
    unlink(path.c_str());
    std::printf("\nimagemagick's start-up (convert of a 1 x 1 GIF): %.1f ms, median of %d\n", Median(ms), rounds);
}

void OpenTable(const std::string &path, int frames, int rounds) {
    struct Opener {
        const char *name;
        std::function<int()> open;
    };
    std::vector<Opener> openers;
#if WINGIF_BENCH_WINGIFX
    std::vector<unsigned char> inMemory;
    ReadWhole(path, &inMemory);
    // The order of the openers matters: the closing ratio takes this one as index 0 and giflib's
    // walk as index 2.
    openers.push_back({"wingifx open (mmap + index)", [&] { return WingifxOpenMapped(path); }});
    openers.push_back({"wingifx open (read into a new buffer + index)", [&] { return WingifxOpen(path); }});
#endif
    openers.push_back({"giflib DGifGetRecordType walk", [&] { return anim_peers::GiflibWalk(path); }});
    // What reading the file alone costs (wingifx's open includes it).
    openers.push_back({"reading the file into memory alone", [&] {
                           std::vector<unsigned char> bytes;
                           // Reading alone counts no frames, so it returns the expected number to
                           // pass the same check as the real openers.
                           return ReadWhole(path, &bytes) ? frames : -1;
                       }});
#if WINGIF_BENCH_WINGIFX
    // The bytes were read before the rounds began, so this row leaves out all file access and
    // shows the indexing cost alone.
    openers.push_back({"wingifx index alone (bytes already in memory)", [&] { return WingifxIndex(inMemory.data(), inMemory.size()); }});
#endif
    std::vector<std::vector<double>> ms(openers.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < openers.size(); ++i) {
            const size_t o = (i + round) % openers.size();
            const auto start = Clock::now();
            // The result is checked after the clock stops, and an opener that finds another number
            // of frames leaves no sample for that round.
            const int got = openers[o].open();
            const double t = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (got == frames) ms[o].push_back(t);
        }
    }
    struct stat st = {};
    stat(path.c_str(), &st);
    std::printf("\nopening a %.1f MB animation of %d frames, ms (median of %d rounds)\n\n| reader | ms |\n|---|---|\n",
                st.st_size / 1e6, frames, rounds);
    for (size_t o = 0; o < openers.size(); ++o) {
        if (ms[o].empty()) {
            std::printf("| %s | failed |\n", openers[o].name);
        } else {
            std::printf("| %s | %.1f |\n", openers[o].name, Median(ms[o]));
        }
    }
    // Five openers means wingifx was built in; without it only two exist and the indices used here
    // would mean something else. A value above 1 means giflib's walk is slower.
    if (openers.size() == 5 && !ms[0].empty() && !ms[2].empty()) {
        std::printf("\ngiflib's walk takes %.2fx the time of wingifx's mapped open\n", Median(ms[2]) / Median(ms[0]));
    }
}

}  // namespace

int main(int argc, char **argv) {
    // atoi gives 0 for text that is not a number, so such an argument runs one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string pillowScript = std::string(WINGIF_BENCH_DIR) + "/pillow_frames.py";
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tempTemplate[] = "/tmp/anim-bench-XXXXXX";
    if (!mkdtemp(tempTemplate)) return 1;
    const std::string temp = tempTemplate;
    const std::string sprite = temp + "/sprite-640x480-1000.gif";
    const std::string large = temp + "/noise-100mb.gif";
    std::vector<Subject> subjects = CorpusAnimations();
    if (subjects.empty()) std::fprintf(stderr, "anim_bench: no corpus at %s; generated files only\n", SharedDir().c_str());
    if (!anim_fixtures::WriteSpriteAnimation(sprite, kGeneratedFrames)) return 1;
    subjects.push_back({"generated 640x480", sprite, kGeneratedFrames});
    const int largeFrames = anim_fixtures::WriteNoiseAnimation(large, kLargeFileBytes);
    // The policy is set through the environment, which the convert processes started later
    // inherit.
    if (largeFrames == 0 || !anim_peers::ImageMagickPolicyIn(temp)) return 1;
#if !WINGIF_BENCH_WINGIFX
    std::printf("(wingifx.h is not in this tree: peers only)\n");
#endif
    RenderTable(subjects, Contenders(pillowScript), rounds);
    ImageMagickStartup(temp, rounds);
    OpenTable(large, largeFrames, rounds);
    unlink(sprite.c_str());
    unlink(large.c_str());
    // The policy written into the folder would otherwise keep rmdir from removing it.
    unlink((temp + "/policy.xml").c_str());
    rmdir(temp.c_str());
    return 0;
}
