// Arbitrary bytes fed to an incremental wingifx document in pieces whose
// sizes come from the input's own hash: after every append the document
// must describe what WgxOpenMemory of the bytes so far describes (document
// info, every frame's info; but an extension counts once it is whole,
// where a whole open of a cut one takes the sub-blocks it has), and the
// frame still arriving must render with only opaque or transparent
// pixels; after the finish, every frame must render as the whole file's
// does.
#include "wingifx.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Require(bool ok, const char *what, long value = 0) {
    if (ok) return;
    std::fprintf(stderr, "wingifx_incremental_fuzzer: %s (%ld)\n", what, value);
    std::abort();
}

// Bounds the time of one input: canvases up to 256 x 256 render, and the
// bytes so far are compared with a whole open at up to 64 appends.
constexpr uint64_t kMaxCanvasPixels = 1u << 16;
constexpr int kMaxComparedAppends = 64;

struct Described {
    WgxStatus opened;
    WgxDocumentInfo info;
    std::vector<WgxFrameInfo> frames;
};

Described Describe(const WgxDocument *doc) {
    Described d = {WGX_OK, {}, {}};
    d.info.structSize = sizeof d.info;
    Require(WgxGetDocumentInfo(doc, &d.info) == WGX_OK, "document info refused");
    d.info.loading = 0;
    for (unsigned k = 0; k < d.info.frameCount; ++k) {
        WgxFrameInfo f = {};
        f.structSize = sizeof f;
        Require(WgxGetFrameInfo(doc, k, &f) == WGX_OK, "frame info refused", k);
        d.frames.push_back(f);
    }
    return d;
}

bool Same(const Described &a, const Described &b) {
    if (std::memcmp(&a.info, &b.info, sizeof a.info) != 0 || a.frames.size() != b.frames.size()) return false;
    for (size_t k = 0; k < a.frames.size(); ++k)
        if (std::memcmp(&a.frames[k], &b.frames[k], sizeof a.frames[k]) != 0) return false;
    return true;
}

std::vector<uint8_t> Render(WgxRenderer *renderer, unsigned k, const WgxDocumentInfo &info) {
    std::vector<uint8_t> pixels(static_cast<size_t>(info.canvasWidth) * info.canvasHeight * 4);
    Require(WgxRenderFrame(renderer, k, pixels.data(), info.canvasWidth * 4, pixels.size()) == WGX_OK, "render refused", k);
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const uint8_t alpha = pixels[i + 3];
        Require(alpha == 255 || (alpha == 0 && !pixels[i] && !pixels[i + 1] && !pixels[i + 2]), "stray pixel", static_cast<long>(i));
    }
    return pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uint64_t state = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) state = (state ^ data[i]) * 1099511628211ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    WgxDocument *doc = nullptr;
    Require(WgxCreateIncrementalDocument(nullptr, &doc) == WGX_OK, "create refused");
    WgxRenderer *renderer = nullptr;
    Require(WgxCreateRenderer(doc, &renderer) == WGX_OK, "renderer refused");
    bool notGif = false;
    int compared = 0;
    for (size_t at = 0; at < size;) {
        // Mostly small pieces, some large.
        size_t n = next() % 4 == 0 ? next() % 512 + 1 : next() % 8 + 1;
        if (n > size - at) n = size - at;
        const WgxStatus appended = WgxAppendData(doc, data + at, n);
        at += n;
        Require(appended == WGX_OK || appended == WGX_NOT_GIF, "append gave an undocumented status", appended);
        Require(!notGif || appended == WGX_NOT_GIF, "bytes after a refusal taken as a GIF");
        notGif = appended == WGX_NOT_GIF;
        if (notGif || compared == kMaxComparedAppends || next() % 3 != 0) continue;
        ++compared;
        WgxDocument *prefix = nullptr;
        const WgxStatus opened = WgxOpenMemory(data, at, WGX_MEMORY_BORROW, &prefix);
        const Described loading = Describe(doc);
        if (opened != WGX_OK) {
            Require(loading.info.frameCount == 0, "frames before a whole screen descriptor");
            continue;
        }
        Described cut = Describe(prefix);
        cut.info.commentCount = loading.info.commentCount;
        cut.info.hasLoopExtension = loading.info.hasLoopExtension;
        cut.info.loopCountAsWritten = loading.info.loopCountAsWritten;
        cut.info.repetitionCount = loading.info.repetitionCount;
        Require(Same(loading, cut), "the bytes so far described otherwise than a whole open of them", static_cast<long>(at));
        WgxCloseDocument(prefix);
        const WgxDocumentInfo &info = loading.info;
        if (info.frameCount && static_cast<uint64_t>(info.canvasWidth) * info.canvasHeight <= kMaxCanvasPixels)
            Render(renderer, info.frameCount - 1, info);
    }
    const WgxStatus finished = WgxFinishData(doc);
    WgxDocument *whole = nullptr;
    const WgxStatus opened = WgxOpenMemory(data, size, WGX_MEMORY_BORROW, &whole);
    Require(finished == opened, "finish differs from a whole open", finished);
    if (opened == WGX_OK) {
        const Described a = Describe(doc), b = Describe(whole);
        Require(Same(a, b), "finished document differs from the whole file's");
        const WgxDocumentInfo &info = a.info;
        if (info.frameCount && static_cast<uint64_t>(info.canvasWidth) * info.canvasHeight <= kMaxCanvasPixels) {
            WgxRenderer *reference = nullptr;
            Require(WgxCreateRenderer(whole, &reference) == WGX_OK, "renderer refused");
            for (unsigned k = 0; k < info.frameCount && k < 64; ++k)
                Require(Render(renderer, k, info) == Render(reference, k, info), "a frame differs from the whole file's", k);
            WgxDestroyRenderer(reference);
        }
    }
    WgxCloseDocument(whole);
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(doc);
    return 0;
}
