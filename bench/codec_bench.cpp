// Decode and encode speed of wingif's coders beside giflib, stb_image and
// cgif, on the same files and the same index rows, in one run.
//
//   decode: MB/s of colour indices out (wingif into a no-op row callback,
//           giflib DGifGetLine, stb_image's GIF loader);
//   encode: Mpix/s and image data bytes (wingif; giflib EGifPutLine and
//           cgif into memory, then that memory written to a new file as
//           wingif writes its own; giflib into memory alone);
//   caller: MB/s of colour indices of every image of a file, as an
//           application gets them: wingif OpenGifFileW + DecodeGifImage of
//           each image + CloseGifFile, giflib DGifOpenFileName +
//           DGifGetLine of each image, both from the file by name;
//   open:   OpenGifFileW alone beside giflib's record walk of the file.
//
// After the runs a table gives every figure with its ratio to giflib.
#include "coder_runner.h"
#include "generated_images.h"
#include "gif_walk.h"
#include "peers.h"
#include "test_files.h"
#include "wingif.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using testing_support::Bytes;
using testing_support::WalkedImage;
using namespace bench_peers;

namespace {

struct Sample {
    std::string name;      // short name of the file
    std::string path;      // a file on disk (generated ones in the temp folder)
    Bytes bytes;
    WalkedImage image;
    Bytes indices;         // first image, one byte per pixel, top to bottom
};

// Code size byte, sub-blocks and terminator of the first image.
size_t ImageDataBytes(const Bytes &file) {
    const testing_support::GifWalk walk = testing_support::WalkGif(file);
    if (walk.images.empty()) return 0;
    return walk.images[0].dataEnd - walk.images[0].dataOffset;
}

// ---- wingif --------------------------------------------------------------

// One encode into a new file at path, timed; the bench's own check of the
// file and its removal (the encoder needs a new file every time) are not.
// Returns the bytes written but the trailer, or 0 when the encode failed.
size_t WingifEncode(benchmark::State &state, testing_support::Coder run, const Sample &s, const std::string &path) {
    testing_support::IndexRows rows{s.indices.data(), s.image.width, wingif::CodecPixelDepth(s.image.bitsPerPixel)};
    int status = testing_support::EncodeImageWith(run, path, s.image.width, s.image.height, rows.depth,
                                                testing_support::FillRowFromIndices, &rows);
    state.PauseTiming();
    struct stat info = {};
    bool written = stat(path.c_str(), &info) == 0 && info.st_size > 0;
    testing_support::RemoveFile(path);
    state.ResumeTiming();
    return status == 0 && written ? static_cast<size_t>(info.st_size) - 1 : 0;   // all but the trailer
}

// A peer's output, already in memory, written to a new file at path the
// way our encoder writes its own (CreateFileW, WriteFile, CloseHandle),
// timed; its removal is not. Both sides of an encode comparison then do
// the same file work, as both sides of a decode comparison read the file.
bool WritePeerFile(benchmark::State &state, const Bytes &bytes, const std::string &path) {
    HANDLE file = CreateFileW(testing_support::Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE;
    if (ok) {
        DWORD written = 0;
        ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
             written == bytes.size();
        CloseHandle(file);
    }
    state.PauseTiming();
    testing_support::RemoveFile(path);
    state.ResumeTiming();
    return ok;
}

// ---- samples -------------------------------------------------------------

bool LoadSample(const std::string &name, const std::string &path, Sample *s) {
    s->name = name;
    s->path = path;
    if (!testing_support::ReadFileBytes(path, &s->bytes)) return false;
    const testing_support::GifWalk walk = testing_support::WalkGif(s->bytes);
    if (walk.images.empty() || walk.images[0].dataOffset >= s->bytes.size()) return false;
    s->image = walk.images[0];
    Bytes rows;
    if (!GiflibDecode(s->bytes, &rows)) return false;
    if (s->image.interlaced) {
        // Back to top-to-bottom order for the encoders.
        s->indices.resize(rows.size());
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        size_t at = 0;
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < s->image.height; y += kStep[pass], at += s->image.width)
                memcpy(&s->indices[static_cast<size_t>(y) * s->image.width], &rows[at], s->image.width);
    } else {
        s->indices = std::move(rows);
    }
    return true;
}

bool MakeGenerated(const std::string &name, Bytes indices, int width, int height, Sample *s) {
    size_t unused;
    Bytes file = GiflibEncode(indices, width, height, 8, &unused);
    // WINGIF_BENCH_GENERATED_DIR keeps the generated files for other runs
    // (the DLL's bench under Wine).
    const char *keep = getenv("WINGIF_BENCH_GENERATED_DIR");
    std::string path = keep ? std::string(keep) + "/" + name + ".gif" : testing_support::TempPath(name + ".gif");
    // Aged: files written in the last seconds are read at each decode.
    if (!testing_support::WriteFileBytes(path, file) || !testing_support::AgeFile(path)) return false;
    return LoadSample(name, path, s);
}

// ---- as a caller ---------------------------------------------------------

struct CallerSample {
    std::string name;
    std::string path;
    double megabytes = 0;     // colour indices of all images, MB
    double fileMegabytes = 0;
    int images = 0;
};

bool LoadCallerSample(const std::string &name, const std::string &path, CallerSample *s) {
    s->name = name;
    s->path = path;
    Bytes rows;
    const size_t pixels = GiflibDecodeFile(path, &rows);
    s->images = GiflibWalkFile(path);
    Bytes file;
    if (pixels == 0 || s->images <= 0 || !testing_support::ReadFileBytes(path, &file)) return false;
    s->megabytes = static_cast<double>(pixels) / 1e6;
    s->fileMegabytes = static_cast<double>(file.size()) / 1e6;
    return true;
}

// An animation of count frames of size x size pixels of noise over 80
// colours (about 1.1 bytes of data a pixel: 212 x 212 frames make a file
// of some 51 MB), each frame of its own.
bool MakeAnimation(const std::string &name, int size, int count, CallerSample *s) {
    std::vector<Bytes> frames(static_cast<size_t>(count), Bytes(static_cast<size_t>(size) * size));
    testing_support::Random random;
    for (Bytes &frame : frames)
        for (uint8_t &pixel : frame) pixel = static_cast<uint8_t>(random.Next() % 80);
    const char *keep = getenv("WINGIF_BENCH_GENERATED_DIR");
    std::string path = keep ? std::string(keep) + "/" + name + ".gif" : testing_support::TempPath(name + ".gif");
    if (!testing_support::WriteFileBytes(path, GiflibEncodeFrames(frames, size, size)) || !testing_support::AgeFile(path))
        return false;
    return LoadCallerSample(name, path, s);
}

int WINAPI IgnoreCallerRow(BYTE *, int, void *) { return 0; }

// OpenGifFileW + DecodeGifImage of every image + CloseGifFile.
bool WingifAsCaller(const CallerSample &s) {
    const testing_support::WideString wide = testing_support::Widen(s.path);
    HGLOBAL gif = OpenGifFileW(wide.c_str(), GIF_OPEN_READ);
    if (!gif) return false;
    GifGlobalInfo global;
    GetGifGlobalInfo(gif, &global);
    bool ok = global.imageCount == s.images;
    for (int i = 0; i < global.imageCount && ok; ++i) ok = DecodeGifImage(gif, i, nullptr, IgnoreCallerRow, 0) != FALSE;
    CloseGifFile(gif);
    return ok;
}

void RegisterCallerSample(const CallerSample *s) {
    const std::string c = "caller/" + s->name + "/";
    benchmark::RegisterBenchmark((c + "wingif").c_str(), [s](benchmark::State &state) {
        for (auto _ : state)
            if (!WingifAsCaller(*s)) state.SkipWithError("open or decode failed");
        state.counters["rate"] = benchmark::Counter(s->megabytes, benchmark::Counter::kIsIterationInvariantRate);
    });
    benchmark::RegisterBenchmark((c + "giflib").c_str(), [s](benchmark::State &state) {
        Bytes rows;
        for (auto _ : state)
            if (GiflibDecodeFile(s->path, &rows) == 0) state.SkipWithError("giflib failed");
        state.counters["rate"] = benchmark::Counter(s->megabytes, benchmark::Counter::kIsIterationInvariantRate);
    });
    const std::string o = "open/" + s->name + "/";
    benchmark::RegisterBenchmark((o + "wingif").c_str(), [s](benchmark::State &state) {
        const testing_support::WideString wide = testing_support::Widen(s->path);
        for (auto _ : state) {
            HGLOBAL gif = OpenGifFileW(wide.c_str(), GIF_OPEN_READ);
            if (!gif) state.SkipWithError("open failed");
            CloseGifFile(gif);
        }
        state.counters["rate"] = benchmark::Counter(s->fileMegabytes, benchmark::Counter::kIsIterationInvariantRate);
    });
    benchmark::RegisterBenchmark((o + "giflib").c_str(), [s](benchmark::State &state) {
        for (auto _ : state)
            if (GiflibWalkFile(s->path) != s->images) state.SkipWithError("giflib walk failed");
        state.counters["rate"] = benchmark::Counter(s->fileMegabytes, benchmark::Counter::kIsIterationInvariantRate);
    });
}

// ---- results table -------------------------------------------------------

struct Figure {
    double rate = 0;     // MB/s (decode) or Mpix/s (encode); the median with repetitions
    double best = 0;     // the fastest repetition
    size_t bytes = 0;    // encode: image data bytes
};
std::map<std::string, std::map<std::string, Figure>> gDecode, gEncode, gCaller, gOpen;   // file -> library -> figure
std::vector<std::string> gOrder;
std::vector<const CallerSample *> gCallerOrder;

std::map<std::string, std::map<std::string, Figure>> &TableOf(const std::string &kind) {
    if (kind == "decode") return gDecode;
    if (kind == "caller") return gCaller;
    if (kind == "open") return gOpen;
    return gEncode;
}

class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // With repetitions the median stands for the file; the fastest
            // repetition is kept beside it.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            std::string name = run.run_name.function_name;   // kind/file/library
            size_t a = name.find('/'), b = name.find('/', a + 1);
            if (a == std::string::npos || b == std::string::npos) continue;
            std::string kind = name.substr(0, a), file = name.substr(a + 1, b - a - 1);
            std::string library = name.substr(b + 1, name.find('/', b + 1) - b - 1);
            auto rate = run.counters.find("rate");
            if (rate == run.counters.end()) continue;
            Figure &f = TableOf(kind)[file][library];
            if (run.run_type != Run::RT_Aggregate) {
                f.best = std::max(f.best, rate->second.value);
                if (run.repetitions > 1) continue;
            }
            f.rate = rate->second.value;
            auto size = run.counters.find("bytes");
            if (size != run.counters.end()) f.bytes = static_cast<size_t>(size->second.value);
        }
    }
};

void PrintTables() {
    std::printf("\nAs a caller: OpenGifFileW + DecodeGifImage of every image, from the file, MB/s of colour indices\n"
                "(ratio to giflib DGifGetLine of every image from the file); OpenGifFileW alone, ms (ratio of\n"
                "giflib's record walk's time to it)\n");
    std::printf("%-22s %7s %18s %10s %18s %10s\n", "file", "images", "wingif", "giflib", "OpenGifFileW ms", "walk ms");
    for (const CallerSample *s : gCallerOrder) {
        auto &row = gCaller[s->name];
        auto &open = gOpen[s->name];
        const double base = row["giflib"].rate;
        auto ms = [&](const Figure &f) { return f.rate > 0 ? s->fileMegabytes / f.rate * 1e3 : 0.0; };
        const double openRatio = open["wingif"].rate > 0 ? open["wingif"].rate / open["giflib"].rate : 0.0;
        std::printf("%-22s %7d %9.1f (%5.2fx) %10.1f %9.3f (%5.2fx) %10.3f\n", s->name.c_str(), s->images,
                    row["wingif"].rate, base > 0 ? row["wingif"].rate / base : 0.0, base, ms(open["wingif"]), openRatio,
                    ms(open["giflib"]));
    }
    std::printf("\nDecode, MB/s of colour indices (ratio to giflib)\n");
    std::printf("%-22s %18s %18s %18s %18s\n", "file", "wingif", "wingif-reference", "giflib", "stb_image");
    for (const std::string &file : gOrder) {
        auto &row = gDecode[file];
        double base = row["giflib"].rate;
        std::printf("%-22s", file.c_str());
        for (const char *lib : {"wingif", "wingif-reference", "giflib", "stb_image"})
            std::printf(" %9.1f (%5.2fx)", row[lib].rate, base > 0 ? row[lib].rate / base : 0.0);
        std::printf("\n");
    }
    std::printf("\nEncode, Mpix/s (ratio to giflib) and image data bytes (ratio to giflib); the last column is\n"
                "wingif against giflib into memory alone\n");
    std::printf("%-22s %30s %30s %30s %30s %16s %9s\n", "file", "wingif", "wingif-reference", "giflib", "cgif", "giflib-mem",
                "vs mem");
    for (const std::string &file : gOrder) {
        auto &row = gEncode[file];
        double base = row["giflib"].rate;
        double baseBytes = static_cast<double>(row["giflib"].bytes);
        std::printf("%-22s", file.c_str());
        for (const char *lib : {"wingif", "wingif-reference", "giflib", "cgif"})
            std::printf(" %6.1f (%4.2fx) %9zu (%5.3f)", row[lib].rate, base > 0 ? row[lib].rate / base : 0.0,
                        row[lib].bytes, baseBytes > 0 ? row[lib].bytes / baseBytes : 0.0);
        double memory = row["giflib-mem"].rate;
        std::printf(" %7.1f (%4.2fx) %8.2fx\n", memory, base > 0 ? memory / base : 0.0,
                    memory > 0 ? row["wingif"].rate / memory : 0.0);
    }
    // On a busy machine a repetition is only ever slowed down, so the
    // fastest one of each library is a second estimate beside the median.
    std::printf("\nwingif against giflib, fastest repetition of each\n");
    std::printf("%-22s %9s %9s %9s\n", "file", "decode", "encode", "vs mem");
    for (const std::string &file : gOrder) {
        auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        auto &d = gDecode[file];
        auto &e = gEncode[file];
        std::printf("%-22s %8.2fx %8.2fx %8.2fx\n", file.c_str(), ratio(d["wingif"].best, d["giflib"].best),
                    ratio(e["wingif"].best, e["giflib"].best), ratio(e["wingif"].best, e["giflib-mem"].best));
    }
}

void SetRate(benchmark::State &state, const Sample &s) {
    double units = static_cast<double>(s.image.width) * s.image.height / 1e6;   // MB of indices, Mpix
    state.counters["rate"] = benchmark::Counter(units, benchmark::Counter::kIsIterationInvariantRate);
}

// An encode's rate and the image data bytes it wrote.
void SetEncodeCounters(benchmark::State &state, const Sample &s, size_t bytes) {
    SetRate(state, s);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void RegisterSample(const Sample *s) {
    std::string d = "decode/" + s->name + "/";
    benchmark::RegisterBenchmark((d + "wingif").c_str(), [s](benchmark::State &state) {
        for (auto _ : state) {
            int status = testing_support::DecodeImageWith(wingif::RunDecoder, s->path, s->image, testing_support::IgnoreRow, nullptr);
            if (status != 0) state.SkipWithError("decode failed");
        }
        SetRate(state, *s);
    });
    benchmark::RegisterBenchmark((d + "wingif-reference").c_str(), [s](benchmark::State &state) {
        for (auto _ : state) {
            int status = testing_support::DecodeImageWith(wingif::reference::RunReferenceDecoder, s->path, s->image, testing_support::IgnoreRow, nullptr);
            if (status != 0) state.SkipWithError("decode failed");
        }
        SetRate(state, *s);
    });
    benchmark::RegisterBenchmark((d + "giflib").c_str(), [s](benchmark::State &state) {
        Bytes rows;
        for (auto _ : state) {
            // Reads the file as our decoder does, then decodes from memory.
            Bytes file;
            testing_support::ReadFileBytes(s->path, &file);
            if (!GiflibDecode(file, &rows)) state.SkipWithError("giflib failed");
        }
        SetRate(state, *s);
    });
    benchmark::RegisterBenchmark((d + "stb_image").c_str(), [s](benchmark::State &state) {
        for (auto _ : state) {
            Bytes file;
            testing_support::ReadFileBytes(s->path, &file);
            if (!StbDecode(file)) state.SkipWithError("stb failed");
        }
        SetRate(state, *s);
    });

    std::string e = "encode/" + s->name + "/";
    // Every encoder's output goes to a new file (ours writes it itself, the
    // peers' memory is written after them), on a memory file system when
    // there is one.
    std::string out = access("/dev/shm", W_OK) == 0
                          ? "/dev/shm/wingif-bench-" + std::to_string(getpid()) + ".gif"
                          : testing_support::TempPath("encoded.gif");
    benchmark::RegisterBenchmark((e + "wingif").c_str(), [s, out](benchmark::State &state) {
        size_t bytes = 0;
        for (auto _ : state) bytes = WingifEncode(state, wingif::RunEncoder, *s, out);
        SetEncodeCounters(state, *s, bytes);
    });
    benchmark::RegisterBenchmark((e + "wingif-reference").c_str(), [s, out](benchmark::State &state) {
        size_t bytes = 0;
        for (auto _ : state) bytes = WingifEncode(state, wingif::reference::RunReferenceEncoder, *s, out);
        SetEncodeCounters(state, *s, bytes);
    });
    benchmark::RegisterBenchmark((e + "giflib").c_str(), [s, out](benchmark::State &state) {
        size_t bytes = 0;
        int bits = std::max(1, s->image.bitsPerPixel);
        for (auto _ : state) {
            if (!WritePeerFile(state, GiflibEncode(s->indices, s->image.width, s->image.height, bits, &bytes), out))
                state.SkipWithError("file not written");
        }
        SetEncodeCounters(state, *s, bytes);
    });
    // giflib into memory alone, as its own figures are usually given.
    benchmark::RegisterBenchmark((e + "giflib-mem").c_str(), [s](benchmark::State &state) {
        size_t bytes = 0;
        int bits = std::max(1, s->image.bitsPerPixel);
        for (auto _ : state) GiflibEncode(s->indices, s->image.width, s->image.height, bits, &bytes);
        SetEncodeCounters(state, *s, bytes);
    });
    benchmark::RegisterBenchmark((e + "cgif").c_str(), [s, out](benchmark::State &state) {
        size_t bytes = 0;
        int bits = std::max(1, s->image.bitsPerPixel);
        for (auto _ : state) {
            Bytes file = CgifEncode(s->indices, s->image.width, s->image.height, bits);
            bytes = ImageDataBytes(file);
            if (!WritePeerFile(state, file, out)) state.SkipWithError("file not written");
        }
        SetEncodeCounters(state, *s, bytes);
    });
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<std::unique_ptr<Sample>> samples;
    std::string corpus = testing_support::CorpusDir();
    const char *kFiles[] = {"harvesters", "hibiscus.regular", "hibiscus.primitive", "hat", "bricks-gray",
                            "gifplayer-muybridge"};
    if (!corpus.empty()) {
        for (const char *name : kFiles) {
            auto s = std::make_unique<Sample>();
            if (LoadSample(name, corpus + "/wuffs/" + name + ".gif", s.get())) samples.push_back(std::move(s));
            else std::fprintf(stderr, "skipping %s: not found or not decodable\n", name);
        }
    } else {
        std::fprintf(stderr, "corpus not found: only the generated images are measured\n");
    }
    constexpr int kGenerated = 4096;
    const bool generated = !getenv("WINGIF_BENCH_SKIP_GENERATED");
    auto photo = std::make_unique<Sample>();
    if (generated && MakeGenerated("generated-photo-4096", testing_support::PhotoLikeIndices(kGenerated, kGenerated), kGenerated,
                      kGenerated, photo.get()))
        samples.push_back(std::move(photo));
    auto flat = std::make_unique<Sample>();
    if (generated && MakeGenerated("generated-flat-4096", testing_support::FlatArtIndices(kGenerated, kGenerated), kGenerated,
                      kGenerated, flat.get()))
        samples.push_back(std::move(flat));

    for (const auto &s : samples) {
        gOrder.push_back(s->name);
        RegisterSample(s.get());
    }

    // As a caller: whole files, every image; the photographs first, then
    // the small images, then the animations.
    std::vector<std::pair<std::string, std::string>> callerFiles;   // name, path
    if (!corpus.empty()) callerFiles.push_back({"harvesters", corpus + "/wuffs/harvesters.gif"});
    for (const auto &s : samples)
        if (s->name == "generated-photo-4096") callerFiles.push_back({s->name, s->path});
    if (!corpus.empty()) {
        for (const char *name : {"hat", "bricks-gray", "muybridge", "gifplayer-muybridge"})
            callerFiles.push_back({name, corpus + "/wuffs/" + name + ".gif"});
    }
    std::vector<std::unique_ptr<CallerSample>> callers;
    for (const auto &file : callerFiles) {
        auto c = std::make_unique<CallerSample>();
        if (LoadCallerSample(file.first, file.second, c.get())) callers.push_back(std::move(c));
        else std::fprintf(stderr, "skipping %s as a caller: not found or not decodable\n", file.first.c_str());
    }
    for (int size : generated ? std::vector<int>{64, 212} : std::vector<int>{}) {
        auto c = std::make_unique<CallerSample>();
        if (MakeAnimation("generated-anim-1000x" + std::to_string(size), size, 1000, c.get())) callers.push_back(std::move(c));
    }
    for (const auto &c : callers) {
        gCallerOrder.push_back(c.get());
        RegisterCallerSample(c.get());
    }
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTables();
    benchmark::Shutdown();
    return 0;
}
