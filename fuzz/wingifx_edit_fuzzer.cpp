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
// result with no settings gives the result byte for byte. Some inputs
// optimise (the result no larger than the plain edit's, its frames the
// same), crop (the result's frames the crops of the source's, in order,
// those that change nothing left out), resize or re-encode at a quality,
// a colour limit and a byte budget (the result fits it, or the edit says
// WGX_OVER_BUDGET with nothing written; the frames' delays add up to the
// plan's, up to the most a frame holds).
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

// What the edit does besides the plain edit's values and frames.
enum Mode { kPlain, kOptimize, kCrop, kResize, kWriterSettings, kModes };

struct Edit {
    Mode mode = kPlain;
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

// The re-encoding settings of mode over a canvas of width x height.
void ReencodingFrom(FuzzedDataProvider &in, Mode mode, unsigned width, unsigned height, Edit *e) {
    e->mode = mode;
    WgxEditSettings &s = e->settings;
    switch (mode) {
    case kPlain: break;
    case kOptimize: s.flags |= WGX_EDIT_OPTIMIZE; break;
    case kCrop:
        s.cropLeft = in.ConsumeIntegralInRange(0u, width + 1);
        s.cropTop = in.ConsumeIntegralInRange(0u, height + 1);
        s.cropWidth = in.ConsumeIntegralInRange(0u, width + 1);
        s.cropHeight = in.ConsumeIntegralInRange(0u, height + 1);
        if (s.cropWidth ? s.cropHeight == 0 || s.cropLeft >= width || s.cropTop >= height ||
                              s.cropWidth > width - s.cropLeft || s.cropHeight > height - s.cropTop
                        : s.cropLeft || s.cropTop || s.cropHeight)
            e->valid = false;
        break;
    case kResize:
        s.width = in.ConsumeIntegralInRange(0u, 40u);
        s.height = in.ConsumeIntegralInRange(0u, 40u);
        break;
    case kWriterSettings:
        s.quality = in.ConsumeIntegralInRange(0u, 101u);
        s.maximumColours = in.ConsumeIntegralInRange(0u, 257u);
        s.threads = in.ConsumeIntegralInRange(0u, 3u);
        if (in.ConsumeBool()) s.maximumBytes = in.ConsumeIntegralInRange(1u, 5000u);
        if (s.quality > 100 || s.maximumColours == 1 || s.maximumColours > 256) e->valid = false;
        break;
    case kModes: break;
    }
}

// The sum of the first count frames' delays of doc.
uint64_t DelaySum(const WgxDocument *doc, unsigned count) {
    uint64_t sum = 0;
    for (unsigned k = 0; k < count; ++k) sum += FrameOf(doc, k).delayCs;
    return sum;
}

// Whether each frame of shown is the crop (left, top, width x height) of
// a frame of source, in order: frames are left out, never reordered.
WGX_FUZZ_UNTRACED bool CropsInOrder(const std::vector<Canvas> &shown, const std::vector<Canvas> &source,
                                    unsigned sourceWidth, const WgxEditSettings &s) {
    size_t next = 0;
    for (const Canvas &frame : shown) {
        bool found = false;
        for (; next < source.size() && !found; ++next) {
            found = true;
            for (unsigned y = 0; y < s.cropHeight && found; ++y)
                found = std::equal(frame.begin() + y * s.cropWidth, frame.begin() + (y + 1) * s.cropWidth,
                                   source[next].begin() + (s.cropTop + y) * sourceWidth + s.cropLeft);
        }
        if (!found) return false;
    }
    return true;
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
    ReencodingFrom(editIn, static_cast<Mode>((sourceBits >> 2) % kModes), info.canvasWidth, info.canvasHeight, &e);
    const bool reencoded = !noSettings && e.mode >= kCrop;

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
    // A canvas of no pixels has nothing the writer can re-encode.
    const bool nothingToWrite = reencoded && status == WGX_BAD_ARGUMENT &&
                                static_cast<uint64_t>(info.canvasWidth) * info.canvasHeight == 0;
    if (tooLarge || nothingToWrite) {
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
    } else if (e.mode == kResize) {
        // (A size whose aspect rounds to 0, or past 65535, is refused.)
        Require(status == WGX_OK || status == WGX_BAD_ARGUMENT || status == WGX_BAD_FRAME || callbackFailed,
                "an undocumented status of a resize", status);
    } else if (e.settings.maximumBytes) {
        Require(status == WGX_OK || status == WGX_OVER_BUDGET || status == WGX_BAD_FRAME || callbackFailed,
                "an undocumented status under a budget", status);
        Require(status != WGX_OVER_BUDGET || out.bytes.empty(), "bytes written over the budget",
                static_cast<long>(out.bytes.size()));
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
    const bool given = !noSettings && e.settings.frames;
    std::vector<WgxEditFrame> plan = given ? e.frames : std::vector<WgxEditFrame>();
    if (!given)
        for (unsigned k = 0; k < info.frameCount; ++k) plan.push_back(WgxEditFrame{k, 0, 0, 0});
    if (reencoded) {
        Require(!e.settings.maximumBytes || out.bytes.size() <= e.settings.maximumBytes, "past the byte budget",
                static_cast<long>(out.bytes.size()));
        Require(got.frameCount >= 1 && got.frameCount <= plan.size(), "re-encoded frame count",
                static_cast<long>(got.frameCount));
        uint64_t planned = 0;
        for (const WgxEditFrame &f : plan)
            planned += (f.flags & WGX_EDIT_SET_DELAY) ? f.delayCs : FrameOf(doc, f.sourceFrame).delayCs;
        // (A joined delay stops at the 65535 a frame can say.)
        const uint64_t delays = DelaySum(edited, got.frameCount);
        bool saturated = false;
        for (unsigned k = 0; k < got.frameCount; ++k) saturated = saturated || FrameOf(edited, k).delayCs == 65535;
        Require(delays == planned || (delays < planned && saturated), "delays lost in a re-encoding");
        if (e.mode == kCrop && e.settings.cropWidth) {
            Require(got.canvasWidth == e.settings.cropWidth && got.canvasHeight == e.settings.cropHeight, "crop size");
            // Exact when no frame asked for has more than 255 colours.
            const std::vector<Canvas> source = Play(doc, info.frameCount, info);
            std::vector<Canvas> planned;
            bool exact = true;
            for (const WgxEditFrame &f : plan) {
                planned.push_back(source[f.sourceFrame]);
                exact = exact && DistinctColours(source[f.sourceFrame]) <= 255;
            }
            if (exact && !(e.settings.flags & WGX_WRITE_DITHER))
                Require(CropsInOrder(Play(edited, got.frameCount, got), planned, info.canvasWidth, e.settings),
                        "a cropped frame shows otherwise than its source");
        }
        WgxCloseDocument(edited);
        WgxCloseDocument(doc);
        return 0;
    }
    // (A canvas of no pixels may grow to hold a frame of one.)
    if (static_cast<uint64_t>(info.canvasWidth) * info.canvasHeight == 0) {
        WgxCloseDocument(edited);
        WgxCloseDocument(doc);
        return 0;
    }
    Require(got.canvasWidth == info.canvasWidth && got.canvasHeight == info.canvasHeight, "canvas changed");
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
        if ((plan[k].flags & WGX_EDIT_SET_DISPOSAL) && e.mode != kOptimize)
            Require(to.disposal == plan[k].disposal, "disposal", static_cast<long>(k));
        const Canvas &want = source[plan[k].sourceFrame];
        const size_t at = FirstMismatch(shown[k], want, DistinctColours(want) <= 255);
        Require(at == want.size(), "a frame shows otherwise than its source", static_cast<long>(k));
    }

    // Optimised: never larger than the plain edit.
    if (!noSettings && e.mode == kOptimize) {
        WgxEditSettings plain = e.settings;
        plain.flags &= ~WGX_EDIT_OPTIMIZE;
        Output unoptimised;
        Require(WgxEditToCallback(doc, &plain, Collect, &unoptimised, nullptr) == WGX_OK, "the plain edit refused");
        Require(out.bytes.size() <= unoptimised.bytes.size(), "optimised larger than the plain edit",
                static_cast<long>(out.bytes.size() - unoptimised.bytes.size()));
    }

    // The result is a clean file: copied as it is, it stays the same.
    Output again;
    Require(WgxEditToCallback(edited, nullptr, Collect, &again, &callbackError) == WGX_OK, "copy of the result refused");
    Require(again.bytes == out.bytes, "copy of the result differs");
    WgxCloseDocument(edited);
    WgxCloseDocument(doc);
    return 0;
}
