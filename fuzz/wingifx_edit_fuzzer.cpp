// Arbitrary GIF bytes edited by arbitrary settings: the edit's settings
// (loop count, comments, application extensions, and a list of frames
// dropped, picked, reordered and repeated with delays and disposals of
// their own) come from the input's last bytes, the file is the rest. The
// edit must give a documented status (an error only for settings out of
// range, a frame the document lacks, frames that cannot be shown in that
// order, or the callback's failure, with its code kept); an edit that
// succeeds must open as a whole file (a trailer, nothing cut) holding the
// frames asked for, each with the delay it was given or its source's,
// the loop count asked for, and each frame showing on screen what its
// source frame showed (exactly where that canvas has at most 255
// colours, else with the same pixels transparent). An edit of the
// result with no settings gives the result byte for byte.
#include "wingifx.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Require(bool ok, const char *what, long value = 0) {
    if (ok) return;
    std::fprintf(stderr, "wingifx_edit_fuzzer: %s (%ld)\n", what, value);
    std::abort();
}

// Bounds the time of one input: canvases up to 256 x 256, the source's
// first 32 frames, edits of up to 24 frames.
constexpr uint64_t kMaxCanvasPixels = 1u << 16;
constexpr unsigned kMaxSourceFrames = 32;
constexpr unsigned kMaxEditFrames = 24;

// The checks of every pixel stay out of the coverage the fuzzer follows.
#define WGX_FUZZ_UNTRACED __attribute__((no_sanitize("coverage"), noinline))

using Canvas = std::vector<uint32_t>;

struct Output {
    std::vector<uint8_t> bytes;
    size_t failAt = SIZE_MAX;   // the callback fails once this many bytes came
    int code = 0;
};

int WGX_API Collect(void *context, const void *bytes, size_t size) {
    auto *out = static_cast<Output *>(context);
    if (out->bytes.size() + size > out->failAt) return out->code;
    out->bytes.insert(out->bytes.end(), static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + size);
    return 0;
}

WgxDocumentInfo InfoOf(const WgxDocument *doc) {
    WgxDocumentInfo info = {};
    info.structSize = sizeof info;
    Require(WgxGetDocumentInfo(doc, &info) == WGX_OK, "document info refused");
    return info;
}

WgxFrameInfo FrameOf(const WgxDocument *doc, unsigned k) {
    WgxFrameInfo f = {};
    f.structSize = sizeof f;
    Require(WgxGetFrameInfo(doc, k, &f) == WGX_OK, "frame info refused", k);
    return f;
}

// The first count frames of doc as played in order.
std::vector<Canvas> Play(const WgxDocument *doc, unsigned count, const WgxDocumentInfo &info) {
    std::vector<Canvas> frames;
    WgxRenderer *renderer = nullptr;
    Require(WgxCreateRenderer(doc, &renderer) == WGX_OK, "renderer refused");
    const size_t pixels = static_cast<size_t>(info.canvasWidth) * info.canvasHeight;
    for (unsigned k = 0; k < count; ++k) {
        Canvas canvas(pixels);
        const WgxStatus status =
            WgxRenderFrame(renderer, k, canvas.data(), static_cast<ptrdiff_t>(info.canvasWidth) * 4, pixels * 4);
        Require(status == WGX_OK, "render refused", status);
        frames.push_back(std::move(canvas));
    }
    WgxDestroyRenderer(renderer);
    return frames;
}

WGX_FUZZ_UNTRACED size_t DistinctColours(const Canvas &canvas) {
    Canvas sorted(canvas);
    std::sort(sorted.begin(), sorted.end());
    return static_cast<size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

// The first pixel where got does not show want (exactly, or only as
// transparent or not), or the canvas's size.
WGX_FUZZ_UNTRACED size_t FirstMismatch(const Canvas &got, const Canvas &want, bool exact) {
    for (size_t i = 0; i < want.size(); ++i)
        if (exact ? got[i] != want[i] : (got[i] == 0) != (want[i] == 0)) return i;
    return want.size();
}

struct Edit {
    WgxEditSettings settings = {};
    std::vector<WgxEditFrame> frames;
    std::vector<char> comment;
    bool valid = true;        // settings in range
    bool framesExist = true;  // every frame named is the document's
};

Edit EditFrom(FuzzedDataProvider &in, unsigned sourceFrames) {
    Edit e;
    e.settings.structSize = sizeof e.settings;
    const uint8_t flags = in.ConsumeIntegral<uint8_t>();
    if (flags & 1) e.settings.flags |= WGX_EDIT_SET_LOOP;
    if (flags & 2) e.settings.flags |= WGX_EDIT_REMOVE_COMMENTS;
    if (flags & 4) e.settings.flags |= WGX_EDIT_DROP_APPLICATIONS;
    if (flags & 8) e.settings.flags |= WGX_WRITE_DITHER;
    if ((flags & 0xF0) == 0xF0) {
        e.settings.flags |= 0x10000u;   // a flag of no meaning
        e.valid = false;
    }
    e.settings.repetitionCount = in.ConsumeIntegralInRange(-2, 65536);
    if ((flags & 1) && (e.settings.repetitionCount < -1 || e.settings.repetitionCount > 65535)) e.valid = false;
    if (in.ConsumeBool()) {
        e.comment = in.ConsumeBytes<char>(in.ConsumeIntegralInRange(0, 300));
        e.settings.comment = e.comment.data() ? e.comment.data() : "";
        e.settings.commentLength = e.comment.size();
    }
    if (in.ConsumeBool()) {
        // (A count of 0 with no frames says nothing: the document's frames.)
        const unsigned count = in.ConsumeIntegralInRange<unsigned>(0, kMaxEditFrames);
        for (unsigned k = 0; k < count; ++k) {
            WgxEditFrame f = {};
            // Mostly frames of the document, in order, some repeated or left out.
            const uint8_t how = in.ConsumeIntegral<uint8_t>();
            f.sourceFrame = how < 200 ? (how < 120 ? k : how) % (sourceFrames ? sourceFrames : 1) : how;
            if (f.sourceFrame >= sourceFrames) e.framesExist = false;
            const uint8_t set = in.ConsumeIntegral<uint8_t>();
            if (set & 1) {
                f.flags |= WGX_EDIT_SET_DELAY;
                f.delayCs = set & 0x80 ? 65535u + (set & 2) : in.ConsumeIntegral<uint16_t>();
                if (f.delayCs > 65535) e.valid = false;
            }
            if (set & 4) {
                f.flags |= WGX_EDIT_SET_DISPOSAL;
                f.disposal = (set >> 3) & 7;
                if (f.disposal > 3) e.valid = false;
            }
            e.frames.push_back(f);
        }
        e.settings.frames = count ? e.frames.data() : nullptr;
        e.settings.frameCount = count;
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The settings come from the input's last bytes (FuzzedDataProvider
    // takes integers from the end), so that a corpus file keeps its start.
    const uint8_t sourceBits = in.ConsumeIntegral<uint8_t>();
    const uint8_t failBits = in.ConsumeIntegral<uint8_t>();
    std::vector<uint8_t> editBytes(in.ConsumeIntegralInRange(0, 96));
    for (uint8_t &b : editBytes) b = in.ConsumeIntegral<uint8_t>();
    const std::vector<uint8_t> file = in.ConsumeRemainingBytes<uint8_t>();

    WgxDocument *doc = nullptr;
    if (WgxOpenMemory(file.data(), file.size(), sourceBits & 1 ? WGX_MEMORY_COPY : WGX_MEMORY_BORROW, &doc) != WGX_OK)
        return 0;
    const WgxDocumentInfo info = InfoOf(doc);
    if (static_cast<uint64_t>(info.canvasWidth) * info.canvasHeight > kMaxCanvasPixels ||
        info.frameCount > kMaxSourceFrames) {
        WgxCloseDocument(doc);
        return 0;
    }
    FuzzedDataProvider editIn(editBytes.data(), editBytes.size());
    Edit e = EditFrom(editIn, info.frameCount);
    const bool noSettings = sourceBits & 2;

    Output out;
    if (failBits & 0x80) {
        out.failAt = (failBits & 0x7F) * 7u;
        out.code = failBits & 1 ? 8 : -3;
    }
    unsigned long callbackError = 12345;
    const WgxStatus status = WgxEditToCallback(doc, noSettings ? nullptr : &e.settings, Collect, &out, &callbackError);
    const bool callbackFailed = out.failAt != SIZE_MAX && status == WGX_IO_ERROR;
    // (The code as Windows' 32-bit unsigned long keeps it.)
    Require(callbackError == (callbackFailed ? static_cast<uint32_t>(out.code) : 0u), "callback error not kept",
            static_cast<long>(callbackError));
    // Frames re-encoded on a canvas no screen descriptor can say.
    const bool tooLarge = status == WGX_TOO_LARGE && (info.canvasWidth > 65535 || info.canvasHeight > 65535);
    if (tooLarge) {
        // Documented for any settings.
    } else if (noSettings) {
        Require(status == WGX_OK || status == WGX_NO_FRAMES || callbackFailed, "a copy refused", status);
        Require(status != WGX_NO_FRAMES || info.frameCount == 0, "frames said missing", status);
    } else if (info.frameCount == 0) {
        Require(status == WGX_NO_FRAMES || (!e.valid && status == WGX_BAD_ARGUMENT), "an edit of no frames", status);
    } else if (!e.valid) {
        Require(status == WGX_BAD_ARGUMENT || (!e.framesExist && status == WGX_FRAME_OUT_OF_RANGE),
                "settings out of range taken", status);
    } else if (!e.framesExist) {
        Require(status == WGX_FRAME_OUT_OF_RANGE, "a frame the document lacks taken", status);
    } else {
        Require(status == WGX_OK || status == WGX_BAD_FRAME || callbackFailed, "an undocumented status", status);
    }
    if (status != WGX_OK) {
        WgxCloseDocument(doc);
        return 0;
    }
    Require(out.failAt == SIZE_MAX || out.bytes.size() <= out.failAt, "bytes past a failed callback");

    // The result opens as a whole file of the frames asked for.
    WgxDocument *edited = nullptr;
    Require(WgxOpenMemory(out.bytes.data(), out.bytes.size(), WGX_MEMORY_BORROW, &edited) == WGX_OK, "result does not open");
    const WgxDocumentInfo got = InfoOf(edited);
    Require(got.tailStatus == WGX_OK && got.bytesCut == 0 && !got.lastFrameCut, "result damaged", got.tailStatus);
    // (A canvas of no pixels may grow to hold a frame of one.)
    if (static_cast<uint64_t>(info.canvasWidth) * info.canvasHeight == 0) {
        WgxCloseDocument(edited);
        WgxCloseDocument(doc);
        return 0;
    }
    Require(got.canvasWidth == info.canvasWidth && got.canvasHeight == info.canvasHeight, "canvas changed");
    const bool given = !noSettings && e.settings.frames;
    std::vector<WgxEditFrame> plan = given ? e.frames : std::vector<WgxEditFrame>();
    if (!given)
        for (unsigned k = 0; k < info.frameCount; ++k) plan.push_back(WgxEditFrame{k, 0, 0, 0});
    Require(got.frameCount == plan.size(), "frame count", static_cast<long>(got.frameCount));
    const bool setLoop = !noSettings && (e.settings.flags & WGX_EDIT_SET_LOOP);
    Require(got.repetitionCount == (setLoop ? e.settings.repetitionCount : info.repetitionCount), "loop count",
            got.repetitionCount);
    if (!noSettings && (e.settings.flags & WGX_EDIT_REMOVE_COMMENTS))
        Require(got.commentCount == (e.settings.comment ? 1u : 0u), "comments left", static_cast<long>(got.commentCount));
    if (!noSettings && e.settings.comment) {
        std::vector<char> text(e.comment.size() + 1);
        size_t length = 0;
        Require(WgxGetComment(edited, 0, text.data(), text.size(), &length) == WGX_OK, "added comment missing");
        Require(length == e.comment.size() && std::equal(e.comment.begin(), e.comment.end(), text.begin()),
                "added comment differs");
    }

    // Every frame shows what its source showed, with its delay.
    const std::vector<Canvas> source = Play(doc, info.frameCount, info);
    const std::vector<Canvas> shown = Play(edited, got.frameCount, got);
    for (size_t k = 0; k < plan.size(); ++k) {
        const WgxFrameInfo from = FrameOf(doc, plan[k].sourceFrame), to = FrameOf(edited, static_cast<unsigned>(k));
        const unsigned delay = (plan[k].flags & WGX_EDIT_SET_DELAY) ? plan[k].delayCs : from.delayCs;
        Require(to.delayCs == delay, "delay", static_cast<long>(k));
        if (plan[k].flags & WGX_EDIT_SET_DISPOSAL)
            Require(to.disposal == plan[k].disposal, "disposal", static_cast<long>(k));
        const Canvas &want = source[plan[k].sourceFrame];
        const size_t at = FirstMismatch(shown[k], want, DistinctColours(want) <= 255);
        Require(at == want.size(), "a frame shows otherwise than its source", static_cast<long>(k));
    }

    // The result is a clean file: copied as it is, it stays the same.
    Output again;
    Require(WgxEditToCallback(edited, nullptr, Collect, &again, &callbackError) == WGX_OK, "copy of the result refused");
    Require(again.bytes == out.bytes, "copy of the result differs");
    WgxCloseDocument(edited);
    WgxCloseDocument(doc);
    return 0;
}
