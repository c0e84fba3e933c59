// The decoder's cost per code: DecodeImageFromMemory of a file's first
// image into a no-op sink, with no file calls around it, in time stamp
// counter ticks (the processor's nominal clock) and nanoseconds per code.
// The machine has no hardware counters to read (perf stat reports cycles
// and instructions as not supported), so the ticks stand in for cycles.
//
//   lzw_loop_bench [rounds]   medians of rounds (7) of batches of decodes
//
// Files: hat, bricks-gray, harvesters and hibiscus.regular from the corpus
// (skipped, and said so, when it is absent), and a generated 64 x 64 frame
// of noise over 80 colours, the frame of the 1000-frame animation of
// codec_bench. Compare builds by running them alternately, each pinned
// (taskset) to the same core.
#include "codec/lzw_decoder.h"
#include "generated_images.h"
#include "gif_walk.h"
#include "peers.h"
#include "test_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define LOOP_BENCH_TSC 1
#endif

namespace {

using testing_support::Bytes;

struct Sample {
    std::string name;
    Bytes file;
    testing_support::WalkedImage image;
    Bytes data;        // the image's sub-block bytes, length bytes left out
    uint64_t codes;    // codes up to and with the end code
    uint64_t literals; // codes below the clear code
};

// Codes of an LZW stream as the format counts them: widths grow as the
// table does, a clear code starts again, the end code stops.
uint64_t CountCodes(const Bytes &data, int minCodeSize, uint64_t *literals) {
    const uint32_t clear = 1u << minCodeSize;
    uint32_t width = minCodeSize + 1;
    uint32_t next = clear + 2;
    bool afterClear = true;
    uint64_t bits = 0;
    uint32_t bitCount = 0;
    size_t at = 0;
    uint64_t codes = 0;
    for (;;) {
        while (bitCount < width && at < data.size()) {
            bits |= static_cast<uint64_t>(data[at++]) << bitCount;
            bitCount += 8;
        }
        if (bitCount < width) return codes;
        const uint32_t code = static_cast<uint32_t>(bits) & ((1u << width) - 1);
        bits >>= width;
        bitCount -= width;
        ++codes;
        if (code < clear) ++*literals;
        if (code == clear) {
            width = minCodeSize + 1;
            next = clear + 2;
            afterClear = true;
        } else if (code == clear + 1) {
            return codes;
        } else if (afterClear) {
            afterClear = false;
        } else if (next < 4096 && ++next == (1u << width) && width < 12) {
            ++width;
        }
    }
}

bool MakeSample(const std::string &name, Bytes file, Sample *s) {
    const testing_support::GifWalk walk = testing_support::WalkGif(file);
    if (walk.images.empty()) return false;
    s->name = name;
    s->file = std::move(file);
    s->image = walk.images[0];
    for (size_t at = s->image.dataOffset + 1; at < s->image.dataEnd && s->file[at] != 0; at += s->file[at] + 1u)
        s->data.insert(s->data.end(), s->file.begin() + at + 1, s->file.begin() + at + 1 + s->file[at]);
    s->literals = 0;
    s->codes = CountCodes(s->data, s->file[s->image.dataOffset], &s->literals);
    return s->codes != 0;
}

int IgnoreRow(unsigned char *, int, void *) { return 0; }

struct Timing {
    double ticksPerCode;
    double nsPerCode;
};

// One batch of decodes, timed.
bool TimeBatch(const Sample &s, void *workspace, size_t workspaceBytes, int decodes, Timing *t) {
    const uint8_t *data = s.file.data() + s.image.dataOffset + 1;
    const size_t size = s.image.dataEnd - s.image.dataOffset - 1;
    const int minCodeSize = s.file[s.image.dataOffset];
    const auto start = std::chrono::steady_clock::now();
#ifdef LOOP_BENCH_TSC
    const uint64_t ticksStart = __rdtsc();
#endif
    for (int i = 0; i < decodes; ++i) {
        if (wingif::DecodeImageFromMemory(data, size, minCodeSize, static_cast<uint16_t>(s.image.width),
                                          static_cast<uint16_t>(s.image.height), s.image.interlaced, IgnoreRow,
                                          nullptr, workspace, workspaceBytes) != wingif::kStatusOk)
            return false;
    }
#ifdef LOOP_BENCH_TSC
    const double ticks = static_cast<double>(__rdtsc() - ticksStart);
#else
    const double ticks = 0;
#endif
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    const double codes = static_cast<double>(s.codes) * decodes;
    *t = {ticks / codes, ns / codes};
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    std::vector<Sample> samples;
    const std::string corpus = testing_support::CorpusDir();
    if (corpus.empty()) std::printf("corpus absent: only the generated frame\n");
    for (const char *name : {"hat", "bricks-gray", "harvesters", "hibiscus.regular"}) {
        Bytes file;
        Sample s;
        if (!corpus.empty() && testing_support::ReadFileBytes(corpus + "/wuffs/" + name + ".gif", &file) &&
            MakeSample(name, std::move(file), &s))
            samples.push_back(std::move(s));
    }
    {
        Bytes frame(64 * 64);
        testing_support::Random random;
        for (uint8_t &pixel : frame) pixel = static_cast<uint8_t>(random.Next() % 80);
        Sample s;
        if (MakeSample("noise-64x64", bench_peers::GiflibEncodeFrames({frame}, 64, 64), &s)) samples.push_back(std::move(s));
    }

    std::printf("%-18s %8s %9s %10s %10s\n", "file", "codes", "literals", "ticks/code", "ns/code");
    for (const Sample &s : samples) {
        const size_t workspaceBytes = wingif::DecodeWorkspaceBytes(static_cast<uint16_t>(s.image.width));
        std::vector<uint64_t> workspace((workspaceBytes + 7) / 8);
        // Batches of about 20 ms of decoding.
        const int decodes = static_cast<int>(std::max<uint64_t>(1, 8000000 / s.codes));
        std::vector<Timing> timings(static_cast<size_t>(rounds));
        for (Timing &t : timings) {
            if (!TimeBatch(s, workspace.data(), workspaceBytes, decodes, &t)) {
                std::printf("%s: decode failed\n", s.name.c_str());
                return 1;
            }
        }
        std::sort(timings.begin(), timings.end(),
                  [](const Timing &a, const Timing &b) { return a.nsPerCode < b.nsPerCode; });
        const Timing &median = timings[timings.size() / 2];
        std::printf("%-18s %8llu %8.0f%% %10.2f %10.3f\n", s.name.c_str(), static_cast<unsigned long long>(s.codes),
                    100.0 * static_cast<double>(s.literals) / static_cast<double>(s.codes), median.ticksPerCode,
                    median.nsPerCode);
    }
    return 0;
}
