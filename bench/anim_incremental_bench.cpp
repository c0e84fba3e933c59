// The cost of reading an animation as its bytes arrive: wingifx's
// incremental document fed one byte at a time (and in 4 KiB pieces) beside
// opening the whole file and decoding every frame once, the same work at
// once; and beside opening alone (the index, no decoding), for scale.
//
//   taskset -c N anim_incremental_bench [rounds]
//
// Files: the animated files of ../shared/corpus (every folder). Each
// round times every contender on every file, in an order that turns each
// round; the table gives medians of the rounds, and the ratios of the
// medians.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "anim_corpus.h"
#include "anim_timing.h"
#include "wingifx.h"

namespace {

using anim_timing::Median;
using anim_timing::ReadWhole;


constexpr double kMinSeconds = 0.1;

double SecondsPerPass(const std::function<bool()> &pass) { return anim_timing::SecondsPerPass(pass, kMinSeconds); }

using Subject = anim_corpus::Animation;

// Opening whole, then every frame's indices decoded once.
bool OpenAndDecode(const std::vector<unsigned char> &bytes, std::vector<unsigned char> *room) {
    WgxDocument *doc = nullptr;
    if (WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc) != WGX_OK) return false;
    WgxDocumentInfo info{};
    info.structSize = sizeof info;
    WgxGetDocumentInfo(doc, &info);
    for (unsigned k = 0; k < info.frameCount; ++k) {
        WgxFrameInfo f{};
        f.structSize = sizeof f;
        WgxGetFrameInfo(doc, k, &f);
        const size_t need = static_cast<size_t>(f.width) * f.height;
        if (room->size() < need) room->resize(need);
        WgxDecodeFrameIndices(doc, k, room->data(), f.width, room->size());
    }
    WgxCloseDocument(doc);
    return true;
}

bool OpenOnly(const std::vector<unsigned char> &bytes) {
    WgxDocument *doc = nullptr;
    if (WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc) != WGX_OK) return false;
    WgxCloseDocument(doc);
    return true;
}

bool Pieces(const std::vector<unsigned char> &bytes, size_t piece) {
    WgxDocument *doc = nullptr;
    if (WgxCreateIncrementalDocument(nullptr, &doc) != WGX_OK) return false;
    for (size_t at = 0; at < bytes.size(); at += piece)
        WgxAppendData(doc, bytes.data() + at, std::min(piece, bytes.size() - at));
    const bool ok = WgxFinishData(doc) == WGX_OK;
    WgxCloseDocument(doc);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::string corpus = anim_corpus::Folder(WINGIF_SHARED_DIR);
    std::vector<Subject> subjects = anim_corpus::Animations(corpus);
    std::sort(subjects.begin(), subjects.end(), [](const Subject &a, const Subject &b) { return a.label < b.label; });
    if (subjects.empty()) {
        std::printf("no animations under %s\n", corpus.c_str());
        return 77;
    }
    std::vector<unsigned char> room;
    const std::vector<std::pair<const char *, std::function<bool(const Subject &)>>> contenders = {
        {"open+decode", [&](const Subject &s) { return OpenAndDecode(s.bytes, &room); }},
        {"open only", [](const Subject &s) { return OpenOnly(s.bytes); }},
        {"1-byte pieces", [](const Subject &s) { return Pieces(s.bytes, 1); }},
        {"4 KiB pieces", [](const Subject &s) { return Pieces(s.bytes, 4096); }},
    };
    std::vector<std::vector<std::vector<double>>> times(subjects.size(), std::vector<std::vector<double>>(contenders.size()));
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < subjects.size(); ++i)
            for (size_t j = 0; j < contenders.size(); ++j) {
                const size_t c = (j + round) % contenders.size();
                times[i][c].push_back(SecondsPerPass([&] { return contenders[c].second(subjects[i]); }));
            }
    std::printf("| file | bytes | open+decode ms | open only ms | 1-byte pieces ms | 4 KiB pieces ms | 1-byte / open+decode | 1-byte / open only |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    double worst = 0;
    for (size_t i = 0; i < subjects.size(); ++i) {
        double m[4];
        for (size_t c = 0; c < contenders.size(); ++c) m[c] = Median(times[i][c]) * 1e3;
        const double ratio = m[2] / m[0];
        worst = std::max(worst, ratio);
        std::printf("| %s | %zu | %.3f | %.3f | %.3f | %.3f | %.2f | %.1f |\n", subjects[i].label.c_str(), subjects[i].bytes.size(),
                    m[0], m[1], m[2], m[3], ratio, m[2] / m[1]);
    }
    std::printf("\nworst 1-byte / open+decode: %.2f (%d rounds)\n", worst, rounds);
    return 0;
}
