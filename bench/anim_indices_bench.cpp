// The companion library's cost per frame: every frame of each animated GIF
// of ../shared/corpus (outside the fuzz seeds) decoded to colour indices
// from memory, wingifx (WgxOpenMemory + WgxDecodeFrameIndices of every
// frame) against giflib (DGifOpen on a memory reader + DGifGetLine of every
// image), and wingifx rendering every frame in order (a renderer and
// WgxRenderFrameView) against its own decode of the indices.
//
//   anim_indices_bench [rounds [part]]   rounds interleaved, medians (default
//                                        7); part: only files whose name holds it
//
// Each measurement repeats its pass for at least 0.05 s; every round
// measures every contender on every file, the order turning each round.
#include "anim_timing.h"
#include "test_files.h"
#include "wingifx.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Three functions of the same shape, each taking a file's bytes and returning success, are timed
// in turn on files held in memory, so no disk access enters the figures. AnimatedCorpus first runs
// trial passes and keeps only files that giflib reads as animations and wingifx both decodes and
// renders. main then collects seconds per pass by file and contender, and takes the columns from
// the contenders' fixed positions. The decode buffers are static and only grow, so repeated passes
// reuse them; this relies on the passes running on one thread.
constexpr double kMinSeconds = 0.05;

struct Subject {
    std::string label;
    Bytes bytes;
};

// Every frame's indices into one buffer of the largest frame.
bool WingifxIndices(const Bytes &file) {
    WgxDocument *doc = nullptr;
    if (WgxOpenMemory(file.data(), file.size(), WGX_MEMORY_BORROW, &doc) != WGX_OK) return false;
    WgxDocumentInfo info = {sizeof info};
    bool ok = WgxGetDocumentInfo(doc, &info) == WGX_OK;
    // Kept between calls, so that only a frame larger than any before it pays for an allocation.
    static std::vector<uint8_t> buffer;
    for (unsigned k = 0; ok && k < info.frameCount; ++k) {
        WgxFrameInfo frame = {sizeof frame};
        ok = WgxGetFrameInfo(doc, k, &frame) == WGX_OK;
        const size_t bytes = static_cast<size_t>(frame.width) * frame.height;
        if (buffer.size() < bytes) buffer.resize(bytes);
        // The stride equals the frame's width, so rows lie packed without gaps: a 200 x 150 frame
        // fills exactly 30,000 bytes.
        const WgxStatus status = WgxDecodeFrameIndices(doc, k, buffer.data(), frame.width, buffer.size());
        // A frame that is cut short or has damaged LZW data still counts as decoded, so one such
        // frame does not end the pass. The leading ok keeps an earlier WgxGetFrameInfo failure
        // from being hidden by a good status.
        ok = ok && (status == WGX_OK || status == WGX_TRUNCATED || status == WGX_BAD_LZW);
    }
    WgxCloseDocument(doc);
    return ok;
}

// Each pass creates a renderer of its own, so the time covers opening, set-up and every frame from
// the first. Only WGX_OK is accepted here, which is stricter than the index decode above.
bool WingifxRender(const Bytes &file) {
    WgxDocument *doc = nullptr;
    if (WgxOpenMemory(file.data(), file.size(), WGX_MEMORY_BORROW, &doc) != WGX_OK) return false;
    WgxDocumentInfo info = {sizeof info};
    WgxRenderer *renderer = nullptr;
    bool ok = WgxGetDocumentInfo(doc, &info) == WGX_OK && WgxCreateRenderer(doc, &renderer) == WGX_OK;
    for (unsigned k = 0; ok && k < info.frameCount; ++k) {
        const void *view = nullptr;
        ptrdiff_t stride = 0;
        ok = WgxRenderFrameView(renderer, k, &view, &stride) == WGX_OK;
    }
    // The pointer is still null if the document information could not be read, since the renderer
    // is then never requested.
    if (renderer) WgxDestroyRenderer(renderer);
    WgxCloseDocument(doc);
    return ok;
}

// Holds a position in bytes it does not own; at never passes the end, because the reader advances
// it by no more than what is left.
struct MemoryReader {
    const Bytes *bytes;
    size_t at;
};

// giflib's read callback, which finds its position through UserData. With 10 bytes left and 256
// asked for, it copies 10 and returns 10; the next call returns 0, and giflib sees the short count
// as the end of the data.
int ReadFromMemory(GifFileType *gif, GifByteType *out, int n) {
    auto *r = static_cast<MemoryReader *>(gif->UserData);
    const size_t left = r->bytes->size() - r->at;
    const size_t take = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
    memcpy(out, r->bytes->data() + r->at, take);
    r->at += take;
    return static_cast<int>(take);
}

// giflib's decode of every image's rows, extensions passed over.
bool GiflibIndices(const Bytes &file) {
    // giflib keeps a pointer to this local, so it must live until DGifCloseFile.
    MemoryReader reader{&file, 0};
    int error = 0;
    GifFileType *gif = DGifOpen(&reader, ReadFromMemory, &error);
    if (!gif) return false;
    static std::vector<GifPixelType> row;
    bool ok = true;
    GifRecordType type;
    while (ok && DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) break;
            const int width = gif->Image.Width, height = gif->Image.Height;
            if (row.size() < static_cast<size_t>(width) + 1) row.resize(static_cast<size_t>(width) + 1);
            // Every row overwrites the one before; no whole frame is put together on giflib's
            // side.
            for (int y = 0; y < height; ++y)
                if (DGifGetLine(gif, row.data(), width) != GIF_OK) break;
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *data = nullptr;
            if (DGifGetExtension(gif, &code, &data) != GIF_OK) break;
            // The remaining sub-blocks must be read to the end, when giflib sets data to null, or
            // the next DGifGetRecordType would start in the middle of the extension.
            while (data && DGifGetExtensionNext(gif, &data) == GIF_OK) {}
        }
    }
    DGifCloseFile(gif, &error);
    return ok;
}

int GiflibFrames(const Bytes &file) {
    MemoryReader reader{&file, 0};
    int error = 0;
    GifFileType *gif = DGifOpen(&reader, ReadFromMemory, &error);
    if (!gif) return 0;
    // DGifSlurp decodes the whole file, so the count is given only when that succeeds; 0 fails the
    // caller's test for two frames just as a still image does.
    const int frames = DGifSlurp(gif) == GIF_OK ? gif->ImageCount : 0;
    DGifCloseFile(gif, &error);
    return frames;
}

std::vector<Subject> AnimatedCorpus(const char *part) {
    std::vector<Subject> subjects;
    const std::string corpus = testing_support::CorpusDir();
    for (const std::string &path : testing_support::ListFiles(corpus, ".gif")) {
        if (path.find("/fuzz-seeds/") != std::string::npos) continue;
        // The text is looked for in the whole path, so a folder's name selects its files too.
        if (part && path.find(part) == std::string::npos) continue;
        Subject s;
        // Cuts off the corpus folder and the slash after it, which leaves the label as folder and
        // file name.
        s.label = path.substr(corpus.size() + 1);
        if (!testing_support::ReadFileBytes(path, &s.bytes) || GiflibFrames(s.bytes) < 2) continue;
        // A trial pass of both wingifx contenders, outside the timing, keeps files they cannot
        // finish out of the table.
        if (!WingifxIndices(s.bytes) || !WingifxRender(s.bytes)) continue;
        subjects.push_back(std::move(s));
    }
    return subjects;
}

// The vector is taken by value, so sorting leaves the caller's samples in order. An even count
// gives the upper of the two middle values: four samples return the third smallest.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::vector<Subject> subjects = AnimatedCorpus(argc > 2 ? argv[2] : nullptr);
    if (subjects.empty()) {
        std::fprintf(stderr, "anim_indices_bench: no animated GIF in the corpus\n");
        return 77;
    }
    // The positions are fixed: the report below reads 0 as wingifx's indices, 1 as giflib and 2 as
    // rendering.
    const std::vector<std::function<bool(const Bytes &)>> contenders = {WingifxIndices, GiflibIndices, WingifxRender};
    std::vector<std::vector<std::vector<double>>> seconds(subjects.size(),
                                                          std::vector<std::vector<double>>(contenders.size()));
    for (int round = 0; round < rounds; ++round)
        for (size_t s = 0; s < subjects.size(); ++s)
            for (size_t i = 0; i < contenders.size(); ++i) {
                // With three contenders, round 1 and subject 1 give the order 2, 0, 1.
                const size_t c = (i + round + s) % contenders.size();
                seconds[s][c].push_back(anim_timing::SecondsPerPass([&] { return contenders[c](subjects[s].bytes); }, kMinSeconds));
            }
    std::printf("%-44s %12s %12s %9s %12s %9s\n", "file", "wingifx us", "giflib us", "ratio", "render us", "r/idx");
    double logSum = 0;
    for (size_t s = 0; s < subjects.size(); ++s) {
        const double indices = Median(seconds[s][0]), giflib = Median(seconds[s][1]), render = Median(seconds[s][2]);
        // Summing logarithms makes the final figure a geometric mean, in which a ratio and its
        // inverse cancel out: ratios of 2 and 8 give 4. Above 1 means giflib takes longer.
        logSum += std::log(giflib / indices);
        std::printf("%-44s %12.2f %12.2f %8.2fx %12.2f %8.2fx\n", subjects[s].label.c_str(), indices * 1e6, giflib * 1e6,
                    giflib / indices, render * 1e6, render / indices);
    }
    // The early return for an empty list guarantees that the division by the number of files has a
    // divisor.
    std::printf("geometric mean of giflib / wingifx over %zu files: %.2fx (medians of %d interleaved rounds)\n",
                subjects.size(), std::exp(logSum / static_cast<double>(subjects.size())), rounds);
    return 0;
}
