// Arbitrary bytes as a wingifx document from memory: open (borrowing the
// input), describe the document and every frame, render every frame in
// order into a buffer of exactly the canvas's size, and jump to the last
// frame and to a middle one; decode each frame's indices into a buffer of
// exactly its size. ASan checks every write of every frame against those
// bounds; each call must give a documented status, every rendered pixel
// must be transparent (0,0,0,0) or opaque, and jumps must give the pixels
// playing in order gave, and so must stepping back through checkpoint
// canvases. Then the same bytes under limits and a cancel
// callback chosen by the input's last bytes: the frames must be a prefix
// of the unlimited ones (the last maybe cut), say which limit stopped
// them, and render as the unlimited ones unless cancelled.
#include "wingifx.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Require(bool ok, const char *what, long value = 0) {
    if (ok) return;
    std::fprintf(stderr, "wingifx_render_fuzzer: %s (%ld)\n", what, value);
    std::abort();
}

// Bounds the time of one input, not what it covers: canvases up to 512 x
// 512 render, a million canvas pixels in all; the indices of up to 8
// frames (each call has a workspace of its own).
constexpr uint64_t kMaxCanvasPixels = 1u << 18;
constexpr uint64_t kPixelBudget = 1u << 20;
constexpr unsigned kIndexFrames = 8;

// The checks of every pixel stay out of the coverage the fuzzer follows
// (its comparisons would cost more than the rendering they check).
#define WGX_FUZZ_UNTRACED __attribute__((no_sanitize("coverage"), noinline))

// FNV-1a over 64-bit words (canvases are whole pixels, a multiple of 4).
WGX_FUZZ_UNTRACED uint64_t Digest(const uint8_t *p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        h = (h ^ word) * 1099511628211ull;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// The offset of the first pixel neither opaque nor transparent (0,0,0,0),
// or n.
WGX_FUZZ_UNTRACED size_t FirstStrayPixel(const uint8_t *p, size_t n) {
    for (size_t i = 0; i + 3 < n; i += 4) {
        const uint32_t alpha = p[i + 3];
        if (alpha != 255 && (alpha != 0 || p[i] || p[i + 1] || p[i + 2])) return i;
    }
    return n;
}

struct CancelAfter {
    int polls;
};

int WGX_API CountDown(void *context) { return --static_cast<CancelAfter *>(context)->polls < 0; }

// The document under limits from the last two bytes; digests of the
// unlimited renders (frames 0..digests.size()-1) to compare with.
void CheckLimits(const uint8_t *data, size_t size, const WgxDocumentInfo &whole, const std::vector<uint64_t> &digests) {
    if (size < 2) return;
    const uint8_t a = data[size - 1], b = data[size - 2];
    CancelAfter cancel = {b & 0x80 ? b & 0x3F : 1 << 30};
    WgxOpenSettings s = {};
    s.structSize = sizeof s;
    s.maxFrames = 1 + (a & 7);
    s.maxFrameCodes = uint64_t{1} << (4 + ((a >> 3) & 15));
    s.maxDocumentCodes = b & 0x40 ? uint64_t{1} << (6 + (b & 15)) : 0;
    s.maxRenderBytes = a & 0x80 ? uint64_t{1} << (b & 31) : 0;
    s.cancel = CountDown;
    s.cancelContext = &cancel;
    WgxDocument *doc = nullptr;
    const WgxStatus opened = WgxOpenMemoryEx(data, size, WGX_MEMORY_BORROW, &s, &doc);
    if (opened != WGX_OK) {
        Require(opened == WGX_CANCELLED && doc == nullptr, "a limited open refused otherwise than the whole", opened);
        return;
    }
    WgxDocumentInfo info = {sizeof info};
    Require(WgxGetDocumentInfo(doc, &info) == WGX_OK, "limited document info refused");
    Require(info.frameCount <= whole.frameCount && info.frameCount <= s.maxFrames, "limits gave more frames", info.frameCount);
    Require(info.tailStatus == WGX_OVER_BUDGET ? info.budgetLimit >= WGX_LIMIT_CANVAS_PIXELS && info.budgetLimit <= WGX_LIMIT_DOCUMENT_CODES
                                               : info.budgetLimit == WGX_LIMIT_NONE,
            "an over-budget document without its limit", info.budgetLimit);
    Require(info.frameCount == whole.frameCount || info.tailStatus == WGX_OVER_BUDGET, "frames lost without a limit");
    const uint64_t area = static_cast<uint64_t>(info.canvasWidth) * info.canvasHeight;
    WgxRenderer *renderer = nullptr;
    if (info.frameCount && area <= kMaxCanvasPixels && WgxCreateRenderer(doc, &renderer) == WGX_OK) {
        const size_t bytes = static_cast<size_t>(area * 4);
        std::vector<uint8_t> pixels(bytes);
        // The frames before the last are the unlimited ones.
        for (unsigned k = 0; k + 1 < info.frameCount && k < digests.size(); ++k) {
            const WgxStatus rendered = WgxRenderFrame(renderer, k, pixels.data(), info.canvasWidth * 4, bytes);
            Require(rendered == WGX_OK || rendered == WGX_CANCELLED || rendered == WGX_OVER_BUDGET,
                    "limited render gave an undocumented status", rendered);
            if (rendered == WGX_OK) Require(Digest(pixels.data(), bytes) == digests[k], "a limited frame differs", k);
        }
        WgxDestroyRenderer(renderer);
    }
    WgxCloseDocument(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    WgxDocument *doc = nullptr;
    const WgxStatus opened = WgxOpenMemory(data, size, WGX_MEMORY_BORROW, &doc);
    if (opened != WGX_OK) {
        Require(opened == WGX_NOT_GIF || opened == WGX_TRUNCATED, "open refused with an undocumented status", opened);
        Require(doc == nullptr, "a refused open gave a document");
        return 0;
    }
    WgxDocumentInfo info = {sizeof info};
    Require(WgxGetDocumentInfo(doc, &info) == WGX_OK, "document info refused");
    Require(info.tailOffset <= size && info.tailOffset + info.bytesCut == size, "tail outside the input", (long)info.tailOffset);
    Require(info.canvasWidth >= info.screenWidth && info.canvasHeight >= info.screenHeight, "canvas smaller than the screen");

    const uint64_t area = static_cast<uint64_t>(info.canvasWidth) * info.canvasHeight;
    uint64_t budget = kPixelBudget;
    unsigned decodedFrames = 0;
    for (unsigned k = 0; k < info.frameCount; ++k) {
        WgxFrameInfo frame = {sizeof frame};
        Require(WgxGetFrameInfo(doc, k, &frame) == WGX_OK, "frame info refused", k);
        Require(frame.keyFrame <= k, "key frame after its frame", k);
        const uint64_t frameArea = static_cast<uint64_t>(frame.width) * frame.height;
        if (frameArea == 0 || frameArea > budget || decodedFrames == kIndexFrames) continue;
        ++decodedFrames;
        budget -= frameArea;
        std::vector<uint8_t> indices(static_cast<size_t>(frameArea));
        const WgxStatus decoded = WgxDecodeFrameIndices(doc, k, indices.data(), frame.width, indices.size());
        Require(decoded == WGX_OK || decoded == WGX_TRUNCATED || decoded == WGX_BAD_LZW, "decode gave an undocumented status",
                decoded);
    }

    std::vector<uint64_t> digests;
    if (info.frameCount && area <= kMaxCanvasPixels) {
        const size_t bytes = static_cast<size_t>(area * 4);
        std::vector<uint8_t> pixels(bytes);
        WgxRenderer *renderer = nullptr;
        Require(WgxCreateRenderer(doc, &renderer) == WGX_OK, "renderer refused");
        budget = kPixelBudget;
        for (unsigned k = 0; k < info.frameCount && budget >= area; ++k, budget -= area) {
            Require(WgxRenderFrame(renderer, k, pixels.data(), info.canvasWidth * 4, bytes) == WGX_OK, "render refused", k);
            const size_t stray = FirstStrayPixel(pixels.data(), bytes);
            Require(stray == bytes, "a pixel neither opaque nor transparent", static_cast<long>(stray));
            digests.push_back(Digest(pixels.data(), bytes));
        }
        // Jumps: the last frame played, then a middle one, from key frames.
        if (!digests.empty()) {
            const unsigned last = static_cast<unsigned>(digests.size() - 1);
            Require(WgxRenderDocumentFrame(doc, last, pixels.data(), info.canvasWidth * 4, bytes) == WGX_OK, "jump refused");
            Require(Digest(pixels.data(), bytes) == digests[last], "a jump differs from playing in order", last);
            Require(WgxRenderFrame(renderer, last / 2, pixels.data(), info.canvasWidth * 4, bytes) == WGX_OK, "jump refused");
            Require(Digest(pixels.data(), bytes) == digests[last / 2], "a jump back differs from playing in order", last / 2);
        }
        WgxDestroyRenderer(renderer);
        // Backwards through a renderer keeping checkpoints (room for two
        // canvases), as playing in order gave.
        Require(WgxCreateRenderer(doc, &renderer) == WGX_OK, "renderer refused");
        Require(WgxSetCheckpointBudget(renderer, 2 * bytes) == WGX_OK, "checkpoints refused");
        for (unsigned k = 0; k < digests.size(); ++k) WgxRenderFrame(renderer, k, pixels.data(), info.canvasWidth * 4, bytes);
        for (unsigned k = static_cast<unsigned>(digests.size()); k-- > 0;) {
            Require(WgxRenderFrame(renderer, k, pixels.data(), info.canvasWidth * 4, bytes) == WGX_OK, "step back refused", k);
            Require(Digest(pixels.data(), bytes) == digests[k], "a step back differs from playing in order", k);
        }
        WgxDestroyRenderer(renderer);
    }
    WgxCloseDocument(doc);
    CheckLimits(data, size, info, digests);
    return 0;
}
