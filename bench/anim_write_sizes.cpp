// Sizes of the animation writer on every animated GIF of the corpus: each
// file's frames (rendered by the library's reader, as browsers show them)
// are re-written and checked to read back the same (by the reader and by
// giflib, composited as browsers do: the same frames in both, each exactly
// the one given, or within the quantiser's error for a frame the writer
// quantises), beside the original,
// gifsicle -O3 of the original and ImageMagick's -layers optimize of the
// same frames. Prints a Markdown table.
// Usage: anim_write_sizes [--no-peers] [--keep DIR] [corpus]
// --no-peers: the writer alone (no gifsicle, no ImageMagick).
// --keep DIR: each written file as DIR/NAME.gif, beside the frames it shows
// (the library's reading of it, checked against the frames given:
// DIR/NAME.bgra, every frame's B,G,R,A bytes, transparent pixels 0,0,0,0)
// and DIR/NAME.txt ("width height frames repetitions", then the delays), for the
// read-back checks of other decoders (wingifx_writer_readback.py).
#include "giflib_peer.h"
#include "giflib_render.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "test_files.h"
#include "wingifx_render.h"
#include "wingifx/animation_writer.h"

using namespace wingif::wingifx;

namespace {

long FileSize(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

long PeerSize(const std::string &command, const std::string &out) {
    ::unlink(out.c_str());
    if (system((command + " 2>/dev/null").c_str()) != 0) return -1;
    return FileSize(out);
}

// PSNR (dB) of got against want, 99 when they are equal.
double Psnr(const std::vector<uint32_t> &got, const std::vector<uint32_t> &want) {
    double sum = 0;
    for (size_t i = 0; i < got.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8) {
            const double d = double((got[i] >> shift) & 0xFF) - double((want[i] >> shift) & 0xFF);
            sum += d * d;
        }
    return sum == 0 ? 99.0 : 10 * log10(255.0 * 255.0 * 4 * got.size() / sum);
}

// A quantised frame of the corpus (256 colours a frame at most) loses one
// colour of 256 at worst: far above this.
constexpr double kQuantisedPsnr = 40.0;

// Writes the rendered frames; false when they do not read back the same.
// *shown: the frames the library's reader shows of the file; *quantised:
// how many of them differ from the frames given.
bool Rewrite(const testing_support::RenderedAnimation &r, std::vector<uint8_t> *file,
             testing_support::RenderedAnimation *shown, int *quantised) {
    auto sink = std::make_unique<MemorySink>();
    MemorySink *memory = sink.get();
    WriterSettings settings;
    settings.width = r.width;
    settings.height = r.height;
    settings.repetitions = r.repetitions;
    std::unique_ptr<AnimationWriter> writer;
    if (AnimationWriter::Create(std::move(sink), settings, &writer) != WriteStatus::kOk) return false;
    for (size_t f = 0; f < r.frames.size(); ++f) {
        FrameSettings frame;
        frame.delay = static_cast<uint16_t>(r.delays[f]);
        std::vector<uint8_t> bgra(r.frames[f].size() * 4);
        for (size_t i = 0; i < r.frames[f].size(); ++i) {
            const uint32_t c = r.frames[f][i];
            bgra[4 * i] = static_cast<uint8_t>(c), bgra[4 * i + 1] = static_cast<uint8_t>(c >> 8);
            bgra[4 * i + 2] = static_cast<uint8_t>(c >> 16), bgra[4 * i + 3] = static_cast<uint8_t>(c >> 24);
        }
        if (writer->AddBgra(bgra.data(), r.width, r.height, r.width * 4, frame) != WriteStatus::kOk) return false;
    }
    if (writer->Finish() != WriteStatus::kOk) return false;
    file->assign(memory->data(), memory->data() + memory->size());
    testing_support::RenderedAnimation &ours = *shown, giflib;
    if (!testing_support::RenderWithWingifx(file->data(), file->size(), &ours) ||
        !testing_support::RenderWithGiflib(file->data(), file->size(), &giflib))
        return false;
    if (giflib.frames != ours.frames || ours.frames.size() != r.frames.size()) return false;
    for (const testing_support::RenderedAnimation *back : {&ours, &giflib})
        if (back->delays != r.delays || back->repetitions != r.repetitions) return false;
    *quantised = 0;
    for (size_t f = 0; f < r.frames.size(); ++f) {
        if (ours.frames[f] == r.frames[f]) continue;
        ++*quantised;
        if (Psnr(ours.frames[f], r.frames[f]) < kQuantisedPsnr) return false;
    }
    return true;
}

// The written file and what it was given, under name (a path below the
// folder; its folders are made).
void Keep(const std::string &name, const testing_support::RenderedAnimation &r, const std::vector<uint8_t> &file) {
    for (size_t slash = name.find('/', 1); slash != std::string::npos; slash = name.find('/', slash + 1))
        ::mkdir(name.substr(0, slash).c_str(), 0755);
    const std::string stem = name.substr(0, name.size() - 4);
    testing_support::WriteFileBytes(stem + ".gif", file);
    std::vector<uint8_t> bgra;
    for (const std::vector<uint32_t> &frame : r.frames)
        for (uint32_t c : frame)
            for (int shift = 0; shift < 32; shift += 8) bgra.push_back(static_cast<uint8_t>(c >> shift));
    testing_support::WriteFileBytes(stem + ".bgra", bgra);
    std::string text = std::to_string(r.width) + " " + std::to_string(r.height) + " " + std::to_string(r.frames.size()) +
                       " " + std::to_string(r.repetitions) + "\n";
    for (int delay : r.delays) text += std::to_string(delay) + " ";
    text += "\n";
    testing_support::WriteFileBytes(stem + ".txt", std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char **argv) {
    std::string keep;
    bool peers = true;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        const std::string option = argv[arg];
        if (option == "--no-peers") {
            peers = false;
        } else if (option == "--keep" && arg + 1 < argc) {
            keep = argv[++arg];
        } else {
            fprintf(stderr, "usage: %s [--no-peers] [--keep DIR] [corpus]\n", argv[0]);
            return 2;
        }
    }
    const std::string corpus = argc > arg ? argv[arg] : testing_support::CorpusDir();
    if (corpus.empty()) {
        fprintf(stderr, "no corpus: nothing to write\n");
        return 77;   // skipped, for CTest
    }
    const std::string work = testing_support::TempPath("anim-sizes");
    ::mkdir(work.c_str(), 0755);
    long totals[4] = {};
    bool allSame = true;
    printf("| file | frames | original | written | gifsicle -O3 | ImageMagick -layers optimize | same frames |\n");
    printf("|---|---:|---:|---:|---:|---:|---|\n");
    for (const std::string &path : testing_support::ListFiles(corpus, ".gif")) {
        if (path.find("/fuzz-seeds/") != std::string::npos) continue;
        testing_support::Bytes bytes;
        testing_support::RenderedAnimation r;
        if (!testing_support::ReadFileBytes(path, &bytes) || !testing_support::RenderWithWingifx(bytes.data(), bytes.size(), &r) ||
            r.frames.size() < 2)
            continue;
        std::vector<uint8_t> file;
        testing_support::RenderedAnimation shown;
        int quantised = 0;
        const bool same = Rewrite(r, &file, &shown, &quantised);
        if (!keep.empty()) Keep(keep + "/" + path.substr(corpus.size() + 1), same ? shown : r, file);
        allSame = allSame && same;
        const long gifsicle = !peers ? -1 : PeerSize("gifsicle -O3 '" + path + "' -o " + work + "/gs.gif", work + "/gs.gif");
        const long magick = !peers ? -1 :
            PeerSize("convert '" + path + "' -coalesce -layers optimize " + work + "/im.gif", work + "/im.gif");
        const long sizes[4] = {static_cast<long>(bytes.size()), static_cast<long>(file.size()), gifsicle, magick};
        for (int i = 0; i < 4; ++i) totals[i] += sizes[i] > 0 ? sizes[i] : sizes[0];
        const std::string verdict = !same ? "NO" : quantised ? "yes (" + std::to_string(quantised) + " quantised)" : "yes";
        printf("| %s | %zu | %ld | %ld | %ld | %ld | %s |\n", path.substr(corpus.size() + 1).c_str(), r.frames.size(),
               sizes[0], sizes[1], sizes[2], sizes[3], verdict.c_str());
    }
    printf("| **total** | | %ld | %ld | %ld | %ld | %s |\n", totals[0], totals[1], totals[2], totals[3],
           allSame ? "all" : "NOT ALL");
    if (peers)
        printf("\nwritten / gifsicle -O3 = %.3f, written / ImageMagick = %.3f, written / original = %.3f\n",
               double(totals[1]) / totals[2], double(totals[1]) / totals[3], double(totals[1]) / totals[0]);
    ::unlink((work + "/gs.gif").c_str());
    ::unlink((work + "/im.gif").c_str());
    ::rmdir(work.c_str());
    return allSame ? 0 : 1;
}
