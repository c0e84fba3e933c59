// The exports of open settings, incremental documents, scaled renders,
// the writer's settings and editing against a hostile caller: null
// pointers, sizes of 0 and past any buffer, settings structs whose size
// is too small, too large or garbage, strides that wrap, budgets of 0 and
// 1, cancel flags set mid-call, appends after the finish, 1000 threads.
// Each case names the call, what it is given and the documented answer;
// ASan and UBSan watch that nothing is read or written outside the
// caller's buffers.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <limits>
#include <vector>

#include "animation_builder.h"
#include "wingifx.h"

namespace {

using testing_support::FrameAt;

// Two 2 x 2 frames, the second over the first: 60 bytes or so.
std::vector<uint8_t> TwoFrames() {
    return testing_support::Animation(2, 2, {FrameAt(0, 0, 2, 2, "0123"), FrameAt(0, 0, 1, 1, "3")});
}

WgxDocument *Open(const std::vector<uint8_t> &bytes, const WgxOpenSettings *settings = nullptr) {
    WgxDocument *doc = nullptr;
    EXPECT_EQ(WgxOpenMemoryEx(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, settings, &doc), WGX_OK);
    return doc;
}

WgxOpenSettings OpenSettings() {
    WgxOpenSettings s = {};
    s.structSize = sizeof s;
    return s;
}

// Open settings smaller than the struct are refused (and say so: no
// document); a larger size is a later version's, its fields past this
// struct unread; a NULL pointer, or every limit at 0, takes the defaults.
TEST(WingifxHostileCalls, OpenSettingsOfEverySize) {
    const std::vector<uint8_t> bytes = TwoFrames();
    struct Case {
        unsigned structSize;
        WgxStatus want;
    };
    const Case cases[] = {{0, WGX_BAD_ARGUMENT},
                          {4, WGX_BAD_ARGUMENT},
                          {sizeof(WgxOpenSettings) - 1, WGX_BAD_ARGUMENT},
                          {sizeof(WgxOpenSettings), WGX_OK},
                          {sizeof(WgxOpenSettings) + 8, WGX_OK},
                          {0xFFFFFFFFu, WGX_OK}};
    for (const Case &c : cases) {
        // The caller's struct is never as large as a larger size says:
        // nothing past sizeof may be read (ASan watches).
        WgxOpenSettings s = OpenSettings();
        s.structSize = c.structSize;
        WgxDocument *doc = reinterpret_cast<WgxDocument *>(1);
        EXPECT_EQ(WgxOpenMemoryEx(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &s, &doc), c.want) << c.structSize;
        EXPECT_EQ(doc == nullptr, c.want != WGX_OK) << c.structSize;
        WgxCloseDocument(c.want == WGX_OK ? doc : nullptr);
        WgxDocument *incremental = reinterpret_cast<WgxDocument *>(1);
        EXPECT_EQ(WgxCreateIncrementalDocument(&s, &incremental), c.want) << c.structSize;
        EXPECT_EQ(incremental == nullptr, c.want != WGX_OK) << c.structSize;
        WgxCloseDocument(c.want == WGX_OK ? incremental : nullptr);
    }
    EXPECT_EQ(WgxOpenMemoryEx(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, nullptr, nullptr), WGX_BAD_ARGUMENT);
    WgxDocument *doc = nullptr;
    EXPECT_EQ(WgxOpenMemoryEx(nullptr, 5, WGX_MEMORY_BORROW, nullptr, &doc), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxOpenMemoryEx(bytes.data(), std::numeric_limits<size_t>::max(), WGX_MEMORY_BORROW, nullptr, &doc),
              WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxOpenMemoryEx(bytes.data(), bytes.size(), 7u, nullptr, &doc), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxCreateIncrementalDocument(nullptr, nullptr), WGX_BAD_ARGUMENT);
}

// Limits of 1 (the least a field can say) give the frames that fit, with
// the limit named; a cancel flag already set gives no document or a
// whole one.
TEST(WingifxHostileCalls, BudgetsOfOne) {
    const std::vector<uint8_t> bytes = TwoFrames();
    struct Case {
        unsigned maxFrames;
        WgxOffset canvas, render, frameCodes, documentCodes;
        unsigned frames, limit;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0, 1, WGX_LIMIT_FRAMES},
        {0, 1, 0, 0, 0, 0, WGX_LIMIT_CANVAS_PIXELS},
        {0, 0, 0, 1, 0, 1, WGX_LIMIT_FRAME_CODES},
        {0, 0, 0, 0, 1, 1, WGX_LIMIT_DOCUMENT_CODES},
    };
    for (const Case &c : cases) {
        WgxOpenSettings s = OpenSettings();
        s.maxFrames = c.maxFrames;
        s.maxCanvasPixels = c.canvas;
        s.maxRenderBytes = c.render;
        s.maxFrameCodes = c.frameCodes;
        s.maxDocumentCodes = c.documentCodes;
        WgxDocument *doc = Open(bytes, &s);
        ASSERT_NE(doc, nullptr);
        WgxDocumentInfo info = {};
        info.structSize = sizeof info;
        ASSERT_EQ(WgxGetDocumentInfo(doc, &info), WGX_OK);
        EXPECT_EQ(info.tailStatus, WGX_OVER_BUDGET) << c.limit;
        EXPECT_EQ(info.budgetLimit, c.limit);
        EXPECT_LE(info.frameCount, c.frames) << c.limit;
        // Whatever opened renders, or says why not.
        WgxRenderer *renderer = nullptr;
        ASSERT_EQ(WgxCreateRenderer(doc, &renderer), WGX_OK);
        uint32_t pixels[4];
        const WgxStatus rendered = WgxRenderFrame(renderer, 0, pixels, 8, sizeof pixels);
        EXPECT_TRUE(rendered == WGX_OK || (info.frameCount == 0 && rendered == WGX_NO_FRAMES)) << rendered;
        WgxDestroyRenderer(renderer);
        WgxCloseDocument(doc);
    }
    // A render past maxRenderBytes = 1, and the renderer still usable.
    WgxOpenSettings s = OpenSettings();
    s.maxRenderBytes = 1;
    WgxDocument *doc = Open(bytes, &s);
    ASSERT_NE(doc, nullptr);
    WgxRenderer *renderer = nullptr;
    ASSERT_EQ(WgxCreateRenderer(doc, &renderer), WGX_OK);
    uint32_t pixels[4];
    EXPECT_EQ(WgxRenderFrame(renderer, 1, pixels, 8, sizeof pixels), WGX_OVER_BUDGET);
    EXPECT_EQ(WgxRenderFrameScaled(renderer, 0, 1, 1, 0, pixels, 4, 4), WGX_OVER_BUDGET);
    EXPECT_EQ(WgxRenderDocumentFrame(doc, 0, pixels, 8, sizeof pixels), WGX_OVER_BUDGET);
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(doc);

    int stop = 1;
    s = OpenSettings();
    s.cancelFlag = &stop;
    doc = reinterpret_cast<WgxDocument *>(1);
    const WgxStatus opened = WgxOpenMemoryEx(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &s, &doc);
    EXPECT_TRUE(opened == WGX_CANCELLED || opened == WGX_OK) << opened;
    EXPECT_EQ(doc == nullptr, opened == WGX_CANCELLED);
    WgxCloseDocument(doc);
}

// A cancel callback that says stop after n polls, n counted down.
struct Countdown {
    int polls;
};
int WGX_API StopAfter(void *context) { return --static_cast<Countdown *>(context)->polls < 0; }

// A large frame (256 x 256 of one colour over a 256 x 256 screen) whose
// render polls the cancel many times: cancelled mid-render, the renderer
// then renders the frame whole once the flag is down.
TEST(WingifxHostileCalls, CancelFlippedMidRender) {
    const std::vector<uint8_t> bytes =
        testing_support::Animation(256, 256, {FrameAt(0, 0, 256, 256, std::string(256 * 256, '1')),
                                              FrameAt(0, 0, 256, 256, std::string(256 * 256, '2'))});
    for (int polls = 0; polls < 40; polls += 3) {
        Countdown countdown = {1 << 30};
        WgxOpenSettings s = OpenSettings();
        s.cancel = StopAfter;
        s.cancelContext = &countdown;
        WgxDocument *doc = Open(bytes, &s);
        ASSERT_NE(doc, nullptr);
        WgxRenderer *renderer = nullptr;
        ASSERT_EQ(WgxCreateRenderer(doc, &renderer), WGX_OK);
        std::vector<uint32_t> pixels(256 * 256), scaled(16 * 16);
        countdown.polls = polls;
        const WgxStatus first = WgxRenderFrame(renderer, 1, pixels.data(), 1024, pixels.size() * 4);
        EXPECT_TRUE(first == WGX_CANCELLED || first == WGX_OK) << polls;
        countdown.polls = polls;
        const WgxStatus small = WgxRenderFrameScaled(renderer, 1, 16, 16, 0, scaled.data(), 64, scaled.size() * 4);
        EXPECT_TRUE(small == WGX_CANCELLED || small == WGX_OK) << polls;
        countdown.polls = 1 << 30;
        ASSERT_EQ(WgxRenderFrame(renderer, 1, pixels.data(), 1024, pixels.size() * 4), WGX_OK) << polls;
        for (uint32_t p : pixels) ASSERT_EQ(p, 0xFF0000FFu) << polls;   // blue (index 2), opaque
        ASSERT_EQ(WgxRenderFrameScaled(renderer, 1, 16, 16, 0, scaled.data(), 64, scaled.size() * 4), WGX_OK);
        for (uint32_t p : scaled) ASSERT_EQ(p, 0xFF0000FFu) << polls;
        // And frame 0 after a cancelled jump back.
        countdown.polls = polls;
        WgxRenderFrame(renderer, 0, pixels.data(), 1024, pixels.size() * 4);
        countdown.polls = 1 << 30;
        ASSERT_EQ(WgxRenderFrame(renderer, 0, pixels.data(), 1024, pixels.size() * 4), WGX_OK);
        for (uint32_t p : pixels) ASSERT_EQ(p, 0xFF00FF00u) << polls;   // green (index 1)
        WgxDestroyRenderer(renderer);
        WgxCloseDocument(doc);
    }
}

// Scaled renders: sizes 0 and past 65535, flags of no meaning, buffers
// too small, strides that wrap, and 65535 x 65535 into a buffer that
// cannot hold it: refused before anything is allocated.
TEST(WingifxHostileCalls, ScaledRenderArguments) {
    const std::vector<uint8_t> bytes = TwoFrames();
    WgxDocument *doc = Open(bytes);
    WgxRenderer *renderer = nullptr;
    ASSERT_EQ(WgxCreateRenderer(doc, &renderer), WGX_OK);
    static uint32_t buffer[64];
    const ptrdiff_t kMin = std::numeric_limits<ptrdiff_t>::min();
    const ptrdiff_t kMax = std::numeric_limits<ptrdiff_t>::max();
    struct Case {
        unsigned frame, width, height, flags;
        void *pixels;
        ptrdiff_t stride;
        size_t size;
        WgxStatus want;
    };
    const Case cases[] = {
        {0, 0, 0, 0, buffer, 0, sizeof buffer, WGX_BAD_ARGUMENT},
        {0, 0, 4, 0, buffer, 16, sizeof buffer, WGX_BAD_ARGUMENT},
        {0, 65536, 1, 0, buffer, 65536 * 4, sizeof buffer, WGX_BAD_ARGUMENT},
        {0, 4, 4, 0x2, buffer, 16, sizeof buffer, WGX_BAD_ARGUMENT},
        {0, 4, 4, 0, nullptr, 16, sizeof buffer, WGX_BAD_ARGUMENT},
        {0, 4, 4, 0, buffer, 15, sizeof buffer, WGX_BAD_ARGUMENT},
        {0, 4, 4, 0, buffer, 16, 63, WGX_BAD_ARGUMENT},
        {0, 4, 4, 0, buffer, kMin, sizeof buffer, WGX_BAD_ARGUMENT},
        {0, 4, 4, 0, buffer, kMax, sizeof buffer, WGX_BAD_ARGUMENT},
        {0, 4, 2, 0, buffer + 4, -16, 31, WGX_BAD_ARGUMENT},   // bottom-up: the size counts from the last row
        {0, 65535, 65535, 0, buffer, 65535 * 4, sizeof buffer, WGX_BAD_ARGUMENT},
        {2, 4, 4, 0, buffer, 16, sizeof buffer, WGX_FRAME_OUT_OF_RANGE},
        {0xFFFFFFFFu, 4, 4, 0, buffer, 16, sizeof buffer, WGX_FRAME_OUT_OF_RANGE},
        {1, 8, 8, WGX_SCALED_STRAIGHT_ALPHA, buffer, 32, sizeof buffer, WGX_OK},
        {0, 4, 2, 0, buffer + 4, -16, 32, WGX_OK},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WgxRenderFrameScaled(renderer, c.frame, c.width, c.height, c.flags, c.pixels, c.stride, c.size), c.want)
            << c.width << "x" << c.height << " stride " << c.stride << " size " << c.size;
    }
    EXPECT_EQ(WgxRenderFrameScaled(nullptr, 0, 4, 4, 0, buffer, 16, sizeof buffer), WGX_BAD_ARGUMENT);
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(doc);

    // A canvas of no pixels (a 0 x 5 screen, a 0 x 0 frame) scales to a
    // transparent output of any size.
    const std::vector<uint8_t> empty = testing_support::Animation(0, 5, {FrameAt(0, 0, 0, 0, "")});
    doc = Open(empty);
    ASSERT_EQ(WgxCreateRenderer(doc, &renderer), WGX_OK);
    for (uint32_t &p : buffer) p = 0xDEADBEEFu;
    EXPECT_EQ(WgxRenderFrameScaled(renderer, 0, 8, 8, WGX_SCALED_STRAIGHT_ALPHA, buffer, 32, sizeof buffer), WGX_OK);
    for (uint32_t p : buffer) EXPECT_EQ(p, 0u);
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(doc);
}

// 65535 x 65535 with no render limit and a buffer that claims to be large
// enough (the caller lies): the 16 GiB output is refused, not allocated,
// on any build (WGX_OVER_BUDGET under the default limit, WGX_TOO_LARGE or
// WGX_NO_MEMORY past it), and the renderer stays usable.
TEST(WingifxHostileCalls, ScaledRenderOfSixteenGibibytes) {
    const std::vector<uint8_t> bytes = TwoFrames();
    WgxDocument *doc = Open(bytes);
    WgxRenderer *renderer = nullptr;
    ASSERT_EQ(WgxCreateRenderer(doc, &renderer), WGX_OK);
    static uint32_t buffer[64];
    const size_t claimed = std::numeric_limits<size_t>::max() / 2;
    EXPECT_EQ(WgxRenderFrameScaled(renderer, 0, 65535, 65535, 0, buffer, 65535 * 4, claimed), WGX_OVER_BUDGET);
    EXPECT_EQ(WgxRenderFrameScaled(renderer, 0, 4, 4, 0, buffer, 16, sizeof buffer), WGX_OK);
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(doc);
}

// A 40 x 30 animation of eight frames with every disposal, transparency
// and an interlaced frame, the first of a few sub-blocks: what a
// playback's state (checkpoints, the scaled output kept, a frame still
// arriving) could get wrong.
constexpr unsigned kMixedWidth = 40, kMixedHeight = 30, kMixedPixels = kMixedWidth * kMixedHeight;

std::vector<uint8_t> Mixed() {
    std::vector<testing_support::FixtureFrame> frames;
    for (int k = 0; k < 8; ++k) {
        const uint16_t w = static_cast<uint16_t>(3 + k % 5), h = static_cast<uint16_t>(2 + k % 4);
        std::string pixels;
        for (int i = 0; i < w * h; ++i) pixels += static_cast<char>('0' + (i * 7 + k) % 4);
        testing_support::FixtureFrame f = FrameAt(static_cast<uint16_t>(k % 7), static_cast<uint16_t>(k % 6), w, h,
                                                  pixels, k % 4, k % 3 == 1 ? k % 4 : -1);
        f.interlaced = k == 5;
        frames.push_back(f);
    }
    std::string first;
    for (unsigned i = 0; i < kMixedPixels; ++i) first += static_cast<char>('0' + (i * i * 31 + i / 7) % 4);
    frames[0] = FrameAt(0, 0, kMixedWidth, kMixedHeight, first, 1);
    return testing_support::Animation(kMixedWidth, kMixedHeight, frames);
}

std::vector<uint32_t> Scaled(WgxRenderer *renderer, unsigned frame, unsigned width, unsigned height) {
    std::vector<uint32_t> out(static_cast<size_t>(width) * height, 0xDEADBEEFu);
    const WgxStatus status = WgxRenderFrameScaled(renderer, frame, width, height, 0, out.data(), width * 4, out.size() * 4);
    EXPECT_EQ(status, WGX_OK) << frame;
    return out;
}

// One renderer playing in any order, with checkpoints of every budget
// (none, one canvas, all), full size and scaled: each frame as a fresh
// renderer shows it.
TEST(WingifxHostileCalls, PlaybackStateAgreesWithAFreshRenderer) {
    const std::vector<uint8_t> bytes = Mixed();
    WgxDocument *doc = Open(bytes);
    const unsigned order[] = {7, 2, 3, 0, 6, 6, 1, 5, 4, 7, 0, 3};
    for (WgxOffset budget : {WgxOffset{0}, WgxOffset{kMixedPixels * 4}, WgxOffset{kMixedPixels * 9}, WGX_NO_LIMIT}) {
        WgxRenderer *playing = nullptr;
        ASSERT_EQ(WgxCreateRenderer(doc, &playing), WGX_OK);
        ASSERT_EQ(WgxSetCheckpointBudget(playing, budget), WGX_OK);
        for (unsigned frame : order) {
            WgxRenderer *fresh = nullptr;
            ASSERT_EQ(WgxCreateRenderer(doc, &fresh), WGX_OK);
            std::vector<uint32_t> a(kMixedPixels), b(kMixedPixels);
            ASSERT_EQ(WgxRenderFrame(playing, frame, a.data(), kMixedWidth * 4, kMixedPixels * 4), WGX_OK);
            ASSERT_EQ(WgxRenderFrame(fresh, frame, b.data(), kMixedWidth * 4, kMixedPixels * 4), WGX_OK);
            EXPECT_EQ(a, b) << "frame " << frame << " budget " << budget;
            EXPECT_EQ(Scaled(playing, frame, 5, 3), Scaled(fresh, frame, 5, 3)) << "frame " << frame;
            EXPECT_EQ(Scaled(playing, frame, 31, 17), Scaled(fresh, frame, 31, 17)) << "frame " << frame;
            WgxDestroyRenderer(fresh);
        }
        WgxDestroyRenderer(playing);
    }
    WgxCloseDocument(doc);
}

// A render limit that holds the canvas and a restore area: checkpoints
// (asked for without a limit of their own) take what is left, never what
// a frame needs. Every frame renders, as without checkpoints.
TEST(WingifxHostileCalls, CheckpointsWithinATightRenderLimit) {
    const std::vector<uint8_t> bytes = Mixed();
    WgxOpenSettings s = OpenSettings();
    s.maxRenderBytes = 2 * kMixedPixels * 4;
    WgxDocument *doc = Open(bytes, &s);
    WgxRenderer *plain = nullptr, *kept = nullptr;
    ASSERT_EQ(WgxCreateRenderer(doc, &plain), WGX_OK);
    ASSERT_EQ(WgxCreateRenderer(doc, &kept), WGX_OK);
    ASSERT_EQ(WgxSetCheckpointBudget(kept, WGX_NO_LIMIT), WGX_OK);
    for (unsigned frame : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 2u, 7u, 3u, 0u}) {
        std::vector<uint32_t> a(kMixedPixels), b(kMixedPixels);
        ASSERT_EQ(WgxRenderFrame(plain, frame, a.data(), kMixedWidth * 4, kMixedPixels * 4), WGX_OK) << frame;
        ASSERT_EQ(WgxRenderFrame(kept, frame, b.data(), kMixedWidth * 4, kMixedPixels * 4), WGX_OK) << frame;
        EXPECT_EQ(a, b) << frame;
    }
    WgxDestroyRenderer(kept);
    WgxDestroyRenderer(plain);
    WgxCloseDocument(doc);
}

// The same bytes arriving one piece at a time: after each append, the
// renderer kept since the start shows the last frame (whole or still
// arriving), full size and scaled, as a renderer of a new document fed
// the same bytes does.
TEST(WingifxHostileCalls, ArrivingFrameAgreesWithAFreshDocument) {
    const std::vector<uint8_t> bytes = Mixed();
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxCreateIncrementalDocument(nullptr, &doc), WGX_OK);
    WgxRenderer *playing = nullptr;
    ASSERT_EQ(WgxCreateRenderer(doc, &playing), WGX_OK);
    ASSERT_EQ(WgxSetCheckpointBudget(playing, WGX_NO_LIMIT), WGX_OK);
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = at % 3 + 1 < bytes.size() - at ? at % 3 + 1 : bytes.size() - at;
        ASSERT_EQ(WgxAppendData(doc, bytes.data() + at, n), WGX_OK);
        at += n;
        WgxDocumentInfo info = {};
        info.structSize = sizeof info;
        ASSERT_EQ(WgxGetDocumentInfo(doc, &info), WGX_OK);
        if (info.frameCount == 0) continue;
        WgxDocument *again = nullptr;
        ASSERT_EQ(WgxCreateIncrementalDocument(nullptr, &again), WGX_OK);
        ASSERT_EQ(WgxAppendData(again, bytes.data(), at), WGX_OK);
        WgxRenderer *fresh = nullptr;
        ASSERT_EQ(WgxCreateRenderer(again, &fresh), WGX_OK);
        const unsigned last = info.frameCount - 1;
        // The indices of the frame still arriving, into a buffer of exactly
        // its size: the rows so far, and WGX_OK once they are all there
        // (its terminator may come later).
        WgxFrameInfo f = {};
        f.structSize = sizeof f;
        ASSERT_EQ(WgxGetFrameInfo(doc, last, &f), WGX_OK);
        std::vector<unsigned char> indices(static_cast<size_t>(f.width) * f.height);
        const WgxStatus decoded = WgxDecodeFrameIndices(doc, last, indices.data(), f.width, indices.size());
        EXPECT_TRUE(decoded == WGX_OK || decoded == WGX_TRUNCATED) << decoded << " after " << at;
        EXPECT_EQ(decoded == WGX_OK, f.rowsWithData == f.height) << "after " << at;
        for (unsigned frame : {last, last / 2, last}) {
            std::vector<uint32_t> a(kMixedPixels), b(kMixedPixels);
            ASSERT_EQ(WgxRenderFrame(playing, frame, a.data(), kMixedWidth * 4, kMixedPixels * 4), WGX_OK);
            ASSERT_EQ(WgxRenderFrame(fresh, frame, b.data(), kMixedWidth * 4, kMixedPixels * 4), WGX_OK);
            EXPECT_EQ(a, b) << "frame " << frame << " after " << at << " bytes";
            EXPECT_EQ(Scaled(playing, frame, 7, 4), Scaled(fresh, frame, 7, 4)) << "frame " << frame << " after " << at;
        }
        WgxDestroyRenderer(fresh);
        WgxCloseDocument(again);
    }
    ASSERT_EQ(WgxFinishData(doc), WGX_OK);
    WgxDestroyRenderer(playing);
    WgxCloseDocument(doc);
}

// Limits on a document whose bytes arrive in pieces: after the finish it
// is what a whole open under the same limits gives (frames, the limit
// named, the bytes cut), and renders as that one does.
TEST(WingifxHostileCalls, IncrementalUnderEveryLimit) {
    const std::vector<uint8_t> bytes = Mixed();
    struct Case {
        unsigned maxFrames;
        WgxOffset canvas, frameCodes, documentCodes;
    };
    const Case cases[] = {{1, 0, 0, 0}, {3, 0, 0, 0}, {0, 1199, 0, 0}, {0, 0, 40, 0}, {0, 0, 0, 300}, {0, 0, 0, 1}};
    for (const Case &c : cases) {
        WgxOpenSettings s = OpenSettings();
        s.maxFrames = c.maxFrames;
        s.maxCanvasPixels = c.canvas;
        s.maxFrameCodes = c.frameCodes;
        s.maxDocumentCodes = c.documentCodes;
        WgxDocument *whole = Open(bytes, &s), *doc = nullptr;
        ASSERT_EQ(WgxCreateIncrementalDocument(&s, &doc), WGX_OK);
        for (size_t at = 0; at < bytes.size(); at += 5) {
            const WgxStatus appended = WgxAppendData(doc, bytes.data() + at, bytes.size() - at < 5 ? bytes.size() - at : 5);
            ASSERT_EQ(appended, WGX_OK) << at;
        }
        ASSERT_EQ(WgxFinishData(doc), WGX_OK);
        WgxDocumentInfo a = {}, b = {};
        a.structSize = b.structSize = sizeof a;
        ASSERT_EQ(WgxGetDocumentInfo(doc, &a), WGX_OK);
        ASSERT_EQ(WgxGetDocumentInfo(whole, &b), WGX_OK);
        EXPECT_EQ(a.frameCount, b.frameCount) << c.maxFrames << " " << c.frameCodes << " " << c.documentCodes;
        EXPECT_EQ(a.tailStatus, b.tailStatus);
        EXPECT_EQ(a.budgetLimit, b.budgetLimit);
        EXPECT_EQ(a.bytesCut, b.bytesCut);
        EXPECT_EQ(a.tailOffset, b.tailOffset);
        EXPECT_EQ(b.tailStatus, WGX_OVER_BUDGET);
        WgxRenderer *r1 = nullptr, *r2 = nullptr;
        ASSERT_EQ(WgxCreateRenderer(doc, &r1), WGX_OK);
        ASSERT_EQ(WgxCreateRenderer(whole, &r2), WGX_OK);
        for (unsigned k = 0; k < a.frameCount && k < b.frameCount; ++k) {
            std::vector<uint32_t> p1(kMixedPixels), p2(kMixedPixels);
            const WgxStatus s1 = WgxRenderFrame(r1, k, p1.data(), kMixedWidth * 4, kMixedPixels * 4);
            EXPECT_EQ(s1, WgxRenderFrame(r2, k, p2.data(), kMixedWidth * 4, kMixedPixels * 4)) << k;
            EXPECT_EQ(p1, p2) << k;
        }
        WgxDestroyRenderer(r1);
        WgxDestroyRenderer(r2);
        WgxCloseDocument(doc);
        WgxCloseDocument(whole);
    }
}

// An append cancelled part way keeps its bytes: the rest appended and
// finished, the document is the whole file's, and renders as it does.
TEST(WingifxHostileCalls, IncrementalGoesOnAfterACancel) {
    // Two 256 x 256 frames: an append polls many times.
    std::string pixels;
    for (int i = 0; i < 256 * 256; ++i) pixels += static_cast<char>('0' + (i * 7 + i / 256) % 4);
    const std::vector<uint8_t> bytes = testing_support::Animation(
        256, 256, {FrameAt(0, 0, 256, 256, pixels), FrameAt(0, 0, 256, 256, std::string(256 * 256, '2'))});
    WgxDocument *whole = Open(bytes);
    WgxDocumentInfo want = {};
    want.structSize = sizeof want;
    ASSERT_EQ(WgxGetDocumentInfo(whole, &want), WGX_OK);
    int cancelled = 0;
    for (int polls = 0; polls < 12; polls += 2) {
        Countdown countdown = {1 << 30};
        WgxOpenSettings s = OpenSettings();
        s.cancel = StopAfter;
        s.cancelContext = &countdown;
        WgxDocument *doc = nullptr;
        ASSERT_EQ(WgxCreateIncrementalDocument(&s, &doc), WGX_OK);
        const size_t half = bytes.size() * 3 / 4;
        countdown.polls = polls;
        const WgxStatus first = WgxAppendData(doc, bytes.data(), half);
        EXPECT_TRUE(first == WGX_OK || first == WGX_CANCELLED) << polls;
        cancelled += first == WGX_CANCELLED;
        countdown.polls = 1 << 30;
        EXPECT_EQ(WgxAppendData(doc, bytes.data() + half, bytes.size() - half), WGX_OK) << polls;
        EXPECT_EQ(WgxFinishData(doc), WGX_OK) << polls;
        WgxDocumentInfo got = {};
        got.structSize = sizeof got;
        ASSERT_EQ(WgxGetDocumentInfo(doc, &got), WGX_OK);
        EXPECT_EQ(got.frameCount, want.frameCount) << polls << " " << first;
        EXPECT_EQ(got.tailStatus, want.tailStatus) << polls;
        EXPECT_EQ(got.bytesCut, want.bytesCut) << polls;
        for (unsigned k = 0; k < got.frameCount && k < want.frameCount; ++k) {
            std::vector<uint32_t> a(256 * 256), b(256 * 256);
            EXPECT_EQ(WgxRenderDocumentFrame(doc, k, a.data(), 1024, a.size() * 4), WGX_OK);
            EXPECT_EQ(WgxRenderDocumentFrame(whole, k, b.data(), 1024, b.size() * 4), WGX_OK);
            EXPECT_TRUE(a == b) << "frame " << k << " polls " << polls;
        }
        WgxCloseDocument(doc);
    }
    EXPECT_GT(cancelled, 0);
    WgxCloseDocument(whole);
}

// A cancel callback that calls in again: appends to the document being
// appended to, finishes it, renders with the renderer rendering. Each
// nested call is refused; the outer call goes on as if nothing happened.
struct Nesting {
    WgxDocument *doc = nullptr;
    WgxRenderer *renderer = nullptr;
    const std::vector<uint8_t> *bytes = nullptr;
    std::vector<WgxStatus> nested;
    int depth = 0;
};
int WGX_API NestAndGoOn(void *context) {
    auto *n = static_cast<Nesting *>(context);
    if (n->depth || n->nested.size() > 30) return 0;
    ++n->depth;
    uint32_t pixels[256];
    if (n->doc) {
        n->nested.push_back(WgxAppendData(n->doc, n->bytes->data(), 16));
        n->nested.push_back(WgxFinishData(n->doc));
    }
    if (n->renderer) n->nested.push_back(WgxRenderFrame(n->renderer, 0, pixels, 64, sizeof pixels));
    --n->depth;
    return 0;
}

TEST(WingifxHostileCalls, CancelCallbackCallingIn) {
    std::string pixels;
    for (int i = 0; i < 256 * 256; ++i) pixels += static_cast<char>('0' + (i * 7 + i / 256) % 4);
    const std::vector<uint8_t> bytes = testing_support::Animation(
        256, 256, {FrameAt(0, 0, 256, 256, pixels), FrameAt(0, 0, 256, 256, std::string(256 * 256, '2'))});
    Nesting n;
    n.bytes = &bytes;
    WgxOpenSettings s = OpenSettings();
    s.cancel = NestAndGoOn;
    s.cancelContext = &n;
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxCreateIncrementalDocument(&s, &doc), WGX_OK);
    n.doc = doc;
    EXPECT_EQ(WgxAppendData(doc, bytes.data(), bytes.size()), WGX_OK);
    n.doc = nullptr;
    EXPECT_EQ(WgxFinishData(doc), WGX_OK);
    WgxRenderer *renderer = nullptr;
    ASSERT_EQ(WgxCreateRenderer(doc, &renderer), WGX_OK);
    n.renderer = renderer;
    std::vector<uint32_t> out(256 * 256);
    EXPECT_EQ(WgxRenderFrame(renderer, 1, out.data(), 1024, out.size() * 4), WGX_OK);
    for (uint32_t p : out) ASSERT_EQ(p, 0xFF0000FFu);
    EXPECT_FALSE(n.nested.empty());
    for (WgxStatus nested : n.nested) EXPECT_EQ(nested, WGX_BAD_ARGUMENT);
    WgxDocumentInfo info = {};
    info.structSize = sizeof info;
    ASSERT_EQ(WgxGetDocumentInfo(doc, &info), WGX_OK);
    EXPECT_EQ(info.frameCount, 2u);
    EXPECT_EQ(info.tailStatus, WGX_OK);
    EXPECT_EQ(info.bytesCut, 0u);
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(doc);
}

// Incremental documents: appends of nothing, of NULL, after the finish,
// to a document that is not incremental, and of a size past any memory.
TEST(WingifxHostileCalls, IncrementalAppends) {
    const std::vector<uint8_t> bytes = TwoFrames();
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxCreateIncrementalDocument(nullptr, &doc), WGX_OK);
    EXPECT_EQ(WgxAppendData(doc, nullptr, 0), WGX_OK);
    EXPECT_EQ(WgxAppendData(doc, nullptr, 3), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxAppendData(nullptr, bytes.data(), 3), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxAppendData(doc, bytes.data(), 10), WGX_OK);
    // A size no buffer has (strlen("") - 1, say): refused, nothing read,
    // the bytes before kept.
    EXPECT_EQ(WgxAppendData(doc, bytes.data() + 10, std::numeric_limits<size_t>::max() - 4), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxAppendData(doc, bytes.data() + 10, bytes.size() - 10), WGX_OK);
    EXPECT_EQ(WgxFinishData(doc), WGX_OK);
    EXPECT_EQ(WgxAppendData(doc, bytes.data(), 1), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxFinishData(doc), WGX_BAD_ARGUMENT);   // said again
    WgxDocumentInfo info = {};
    info.structSize = sizeof info;
    ASSERT_EQ(WgxGetDocumentInfo(doc, &info), WGX_OK);
    EXPECT_EQ(info.frameCount, 2u);
    EXPECT_EQ(info.tailStatus, WGX_OK);
    EXPECT_EQ(info.bytesCut, 0u);
    WgxCloseDocument(doc);

    WgxDocument *whole = Open(bytes);
    EXPECT_EQ(WgxAppendData(whole, bytes.data(), 1), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxFinishData(whole), WGX_BAD_ARGUMENT);
    WgxCloseDocument(whole);
    EXPECT_EQ(WgxFinishData(nullptr), WGX_BAD_ARGUMENT);
}

// A cancel flag set while bytes arrive stops that append; the document
// says what the bytes before held, and its renderer still renders them.
TEST(WingifxHostileCalls, IncrementalCancelledMidAppend) {
    const std::vector<uint8_t> bytes =
        testing_support::Animation(64, 64, {FrameAt(0, 0, 64, 64, std::string(64 * 64, '1')),
                                            FrameAt(0, 0, 64, 64, std::string(64 * 64, '2'))});
    for (int polls = 0; polls < 8; ++polls) {
        Countdown countdown = {1 << 30};
        WgxOpenSettings s = OpenSettings();
        s.cancel = StopAfter;
        s.cancelContext = &countdown;
        WgxDocument *doc = nullptr;
        ASSERT_EQ(WgxCreateIncrementalDocument(&s, &doc), WGX_OK);
        WgxRenderer *renderer = nullptr;
        ASSERT_EQ(WgxCreateRenderer(doc, &renderer), WGX_OK);
        countdown.polls = polls;
        const WgxStatus appended = WgxAppendData(doc, bytes.data(), bytes.size());
        EXPECT_TRUE(appended == WGX_OK || appended == WGX_CANCELLED) << polls;
        countdown.polls = 1 << 30;
        WgxDocumentInfo info = {};
        info.structSize = sizeof info;
        ASSERT_EQ(WgxGetDocumentInfo(doc, &info), WGX_OK);
        std::vector<uint32_t> pixels(64 * 64);
        for (unsigned k = 0; k < info.frameCount; ++k)
            EXPECT_EQ(WgxRenderFrame(renderer, k, pixels.data(), 256, pixels.size() * 4), WGX_OK) << polls;
        // More bytes, or the finish, after a cancel: a documented answer.
        const WgxStatus more = WgxAppendData(doc, bytes.data(), 1);
        EXPECT_TRUE(more == WGX_OK || more == WGX_CANCELLED) << polls << " " << more;
        const WgxStatus finished = WgxFinishData(doc);
        EXPECT_TRUE(finished == WGX_OK || finished == WGX_CANCELLED) << polls << " " << finished;
        WgxDestroyRenderer(renderer);
        WgxCloseDocument(doc);
    }
}

int WGX_API Collect(void *context, const void *bytes, size_t size) {
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    out->insert(out->end(), static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + size);
    return 0;
}

WgxWriterSettings WriterSettings() {
    WgxWriterSettings s = {};
    s.structSize = sizeof s;
    s.width = 2;
    s.height = 2;
    return s;
}

// Writer settings of every size (either version's, or larger: a later
// one's) and values past their ranges; threads = 1000 (more than the
// writer runs: its most); a byte budget of 1 (nothing reaches the
// callback).
TEST(WingifxHostileCalls, WriterSettings) {
    struct Case {
        const char *what;
        WgxWriterSettings settings;
        WgxStatus want;
    };
    auto with = [](void (*change)(WgxWriterSettings *)) {
        WgxWriterSettings s = WriterSettings();
        change(&s);
        return s;
    };
    const Case cases[] = {
        {"size 0", with([](WgxWriterSettings *s) { s->structSize = 0; }), WGX_BAD_ARGUMENT},
        {"size 27", with([](WgxWriterSettings *s) { s->structSize = 27; }), WGX_BAD_ARGUMENT},
        {"size 29", with([](WgxWriterSettings *s) { s->structSize = 29; }), WGX_BAD_ARGUMENT},
        {"size - 1", with([](WgxWriterSettings *s) { s->structSize = sizeof *s - 1; }), WGX_BAD_ARGUMENT},
        {"size of a later version", with([](WgxWriterSettings *s) { s->structSize = 0xDEADBEEF; }), WGX_OK},
        {"quality 101", with([](WgxWriterSettings *s) { s->quality = 101; }), WGX_BAD_ARGUMENT},
        {"colours 1", with([](WgxWriterSettings *s) { s->maximumColours = 1; }), WGX_BAD_ARGUMENT},
        {"colours 257", with([](WgxWriterSettings *s) { s->maximumColours = 257; }), WGX_BAD_ARGUMENT},
        {"reserved", with([](WgxWriterSettings *s) { s->reserved = 1; }), WGX_BAD_ARGUMENT},
        {"both dithers", with([](WgxWriterSettings *s) { s->flags = WGX_WRITE_DITHER | WGX_WRITE_ORDERED_DITHER; }),
         WGX_OK},
        {"threads 64", with([](WgxWriterSettings *s) { s->threads = 64; }), WGX_OK},
        {"threads 1000", with([](WgxWriterSettings *s) { s->threads = 1000; }), WGX_OK},
        {"threads max", with([](WgxWriterSettings *s) { s->threads = 0xFFFFFFFFu; }), WGX_OK},
        {"first version", with([](WgxWriterSettings *s) { s->structSize = WGX_WRITER_SETTINGS_SIZE_1; }), WGX_OK},
        {"a budget of every byte", with([](WgxWriterSettings *s) { s->maximumBytes = ~WgxOffset{0}; }), WGX_OK},
    };
    std::vector<uint8_t> plain;   // the file of the first case of no flags
    const uint32_t frame[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    for (const Case &c : cases) {
        std::vector<uint8_t> out;
        WgxWriter *writer = reinterpret_cast<WgxWriter *>(1);
        EXPECT_EQ(WgxCreateWriterOnCallback(Collect, &out, &c.settings, &writer), c.want) << c.what;
        if (c.want != WGX_OK || writer == nullptr) {
            EXPECT_EQ(writer, nullptr) << c.what;
            WgxCloseWriter(writer);
            continue;
        }
        ASSERT_NE(writer, nullptr) << c.what;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(WgxAddFrameBgra(writer, frame, 2, 2, 8, nullptr), WGX_OK) << c.what;
        EXPECT_EQ(WgxFinishWriter(writer), WGX_OK) << c.what;
        WgxCloseWriter(writer);
        WgxDocument *doc = nullptr;
        EXPECT_EQ(WgxOpenMemory(out.data(), out.size(), WGX_MEMORY_BORROW, &doc), WGX_OK) << c.what;
        WgxCloseDocument(doc);
        // Threads and a budget that any file meets change no byte.
        if (plain.empty() && c.settings.flags == 0) plain = out;
        if (c.settings.flags == 0 && c.settings.structSize == sizeof c.settings) EXPECT_EQ(out, plain) << c.what;
    }

    for (WgxOffset budget : {WgxOffset{1}, WgxOffset{13}, WgxOffset{40}}) {
        WgxWriterSettings s = WriterSettings();
        s.maximumBytes = budget;
        std::vector<uint8_t> out;
        WgxWriter *writer = nullptr;
        ASSERT_EQ(WgxCreateWriterOnCallback(Collect, &out, &s, &writer), WGX_OK);
        for (int k = 0; k < 3; ++k) {
            const uint32_t changed[4] = {frame[k], frame[3 - k], frame[(k + 1) % 4], frame[(k + 2) % 4]};
            const WgxStatus added = WgxAddFrameBgra(writer, changed, 2, 2, 8, nullptr);
            EXPECT_TRUE(added == WGX_OK || added == WGX_OVER_BUDGET) << budget;
        }
        EXPECT_EQ(WgxFinishWriter(writer), WGX_OVER_BUDGET) << budget;
        EXPECT_TRUE(out.empty()) << budget << ": " << out.size() << " bytes reached the callback";
        EXPECT_EQ(WgxFinishWriter(writer), WGX_WRITER_FAILED);
        WgxCloseWriter(writer);
    }
}

// A write callback that calls the writer it writes for: each nested call
// is refused (the writer is busy), the outer one goes on, and the file
// is whole.
struct Reentering {
    WgxWriter *writer = nullptr;
    std::vector<uint8_t> out;
    std::vector<WgxStatus> nested;
    int depth = 0;
};
int WGX_API Reenter(void *context, const void *bytes, size_t size) {
    auto *r = static_cast<Reentering *>(context);
    const uint32_t pixels[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
    if (r->writer && r->depth == 0 && r->nested.size() < 8) {
        ++r->depth;   // (a writer that let the call in would recurse without end)
        r->nested.push_back(WgxAddFrameBgra(r->writer, pixels, 2, 2, 8, nullptr));
        r->nested.push_back(WgxAddFrameIndexed(r->writer, reinterpret_cast<const unsigned char *>(pixels), 2, 2, 2,
                                               reinterpret_cast<const unsigned char *>(pixels), 1, -1, nullptr));
        r->nested.push_back(WgxFinishWriter(r->writer));
        --r->depth;
    }
    Collect(&r->out, bytes, size);
    return 0;
}

TEST(WingifxHostileCalls, WriterCalledFromItsOwnCallback) {
    for (WgxOffset budget : {WgxOffset{0}, WgxOffset{100000}}) {
        Reentering r;
        WgxWriterSettings s = WriterSettings();
        s.maximumBytes = budget;
        ASSERT_EQ(WgxCreateWriterOnCallback(Reenter, &r, &s, &r.writer), WGX_OK);
        const uint32_t frame[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
        const uint32_t other[4] = {0xFFFFFFFFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF0000FFu};
        EXPECT_EQ(WgxAddFrameBgra(r.writer, frame, 2, 2, 8, nullptr), WGX_OK);
        EXPECT_EQ(WgxAddFrameBgra(r.writer, other, 2, 2, 8, nullptr), WGX_OK);
        EXPECT_EQ(WgxFinishWriter(r.writer), WGX_OK);
        WgxCloseWriter(r.writer);
        EXPECT_FALSE(r.nested.empty());
        for (WgxStatus nested : r.nested) EXPECT_EQ(nested, WGX_BAD_ARGUMENT) << budget;
        WgxDocument *doc = nullptr;
        ASSERT_EQ(WgxOpenMemory(r.out.data(), r.out.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
        WgxDocumentInfo info = {};
        info.structSize = sizeof info;
        ASSERT_EQ(WgxGetDocumentInfo(doc, &info), WGX_OK);
        EXPECT_EQ(info.frameCount, 2u) << budget;
        EXPECT_EQ(info.tailStatus, WGX_OK) << budget;
        WgxCloseDocument(doc);
    }
}

// Edit settings of every size, frames lists that lie, and edits of a
// document still loading.
TEST(WingifxHostileCalls, EditArguments) {
    const std::vector<uint8_t> bytes = TwoFrames();
    WgxDocument *doc = Open(bytes);
    const WgxEditFrame frames[2] = {{1, 0, 0, 0}, {0, 0, 0, 0}};
    struct Case {
        const char *what;
        unsigned structSize;
        const WgxEditFrame *frames;
        unsigned frameCount;
        const char *comment;
        size_t commentLength;
        WgxStatus want;
    };
    const Case cases[] = {
        {"size 0", 0, nullptr, 0, nullptr, 0, WGX_BAD_ARGUMENT},
        {"size - 1", sizeof(WgxEditSettings) - 1, nullptr, 0, nullptr, 0, WGX_BAD_ARGUMENT},
        {"size of a later version", 0xDEADBEEF, nullptr, 0, nullptr, 0, WGX_OK},
        {"frames, none counted", sizeof(WgxEditSettings), frames, 0, nullptr, 0, WGX_BAD_ARGUMENT},
        {"no frames, some counted", sizeof(WgxEditSettings), nullptr, 5, nullptr, 0, WGX_BAD_ARGUMENT},
        {"no comment, a length", sizeof(WgxEditSettings), nullptr, 0, nullptr, 7, WGX_BAD_ARGUMENT},
        {"a comment of strlen(\"\") - 1 bytes", sizeof(WgxEditSettings), nullptr, 0, "", static_cast<size_t>(-1),
         WGX_BAD_ARGUMENT},
        {"reordered", sizeof(WgxEditSettings), frames, 2, "x", 1, WGX_OK},
    };
    for (const Case &c : cases) {
        WgxEditSettings s = {};
        s.structSize = c.structSize;
        s.frames = c.frames;
        s.frameCount = c.frameCount;
        s.comment = c.comment;
        s.commentLength = c.commentLength;
        std::vector<uint8_t> out;
        unsigned long error = 99;
        EXPECT_EQ(WgxEditToCallback(doc, &s, Collect, &out, &error), c.want) << c.what;
        EXPECT_EQ(error, 0u) << c.what;
    }
    EXPECT_EQ(WgxEditToCallback(nullptr, nullptr, Collect, nullptr, nullptr), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxEditToCallback(doc, nullptr, nullptr, nullptr, nullptr), WGX_BAD_ARGUMENT);
    WgxCloseDocument(doc);

    // Still loading: half the bytes, then all but the trailer. The edit
    // of what has arrived opens whole, its frames those that arrived.
    for (size_t cut : {bytes.size() / 2, bytes.size() - 1}) {
        WgxDocument *loading = nullptr;
        ASSERT_EQ(WgxCreateIncrementalDocument(nullptr, &loading), WGX_OK);
        ASSERT_EQ(WgxAppendData(loading, bytes.data(), cut), WGX_OK);
        std::vector<uint8_t> out;
        const WgxStatus edited = WgxEditToCallback(loading, nullptr, Collect, &out, nullptr);
        EXPECT_TRUE(edited == WGX_OK || edited == WGX_NO_FRAMES) << cut << " " << edited;
        if (edited == WGX_OK) {
            WgxDocument *result = nullptr;
            EXPECT_EQ(WgxOpenMemory(out.data(), out.size(), WGX_MEMORY_BORROW, &result), WGX_OK) << cut;
            WgxDocumentInfo info = {};
            info.structSize = sizeof info;
            ASSERT_EQ(WgxGetDocumentInfo(result, &info), WGX_OK);
            EXPECT_EQ(info.tailStatus, WGX_OK) << cut;
            WgxCloseDocument(result);
        }
        WgxCloseDocument(loading);
    }
}

// The re-encoding settings of an edit past their ranges, a byte budget
// of 1 (nothing reaches the callback) and threads = 1000, on the 2 x 2
// canvas of TwoFrames.
TEST(WingifxHostileCalls, EditReencodingArguments) {
    const std::vector<uint8_t> bytes = TwoFrames();
    WgxDocument *doc = Open(bytes);
    struct Case {
        const char *what;
        unsigned cropLeft, cropTop, cropWidth, cropHeight, width, height, quality, colours, threads;
        WgxOffset maximumBytes;
        unsigned flags;
        WgxStatus want;
    };
    const Case cases[] = {
        {"crop past the right", 1, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, WGX_BAD_ARGUMENT},
        {"crop of wrapping width", 1, 0, 0xFFFFFFFFu, 1, 0, 0, 0, 0, 0, 0, 0, WGX_BAD_ARGUMENT},
        {"crop of no height", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, WGX_BAD_ARGUMENT},
        {"crop origin without a width", 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, WGX_BAD_ARGUMENT},
        {"width 65536", 0, 0, 0, 0, 65536, 1, 0, 0, 0, 0, 0, WGX_BAD_ARGUMENT},
        {"height past 65535 by aspect", 0, 0, 2, 1, 0, 65535, 0, 0, 0, 0, 0, WGX_BAD_ARGUMENT},
        {"quality 101", 0, 0, 0, 0, 0, 0, 101, 0, 0, 0, 0, WGX_BAD_ARGUMENT},
        {"colours 1", 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, WGX_BAD_ARGUMENT},
        {"colours 257", 0, 0, 0, 0, 0, 0, 0, 257, 0, 0, 0, WGX_BAD_ARGUMENT},
        {"a budget of 1", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, WGX_OVER_BUDGET},
        {"optimised to a budget of 1", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, WGX_EDIT_OPTIMIZE, WGX_OVER_BUDGET},
        {"threads 1000", 0, 0, 0, 0, 0, 0, 50, 0, 1000, 0, 0, WGX_OK},
        {"resized to 65535 x 1", 0, 0, 0, 0, 65535, 1, 0, 0, 0, 0, 0, WGX_OK},
        {"cropped to a pixel, resized up", 1, 1, 1, 1, 300, 0, 0, 0, 0, 0, 0, WGX_OK},
    };
    for (const Case &c : cases) {
        WgxEditSettings s = {};
        s.structSize = sizeof s;
        s.flags = c.flags;
        s.cropLeft = c.cropLeft, s.cropTop = c.cropTop, s.cropWidth = c.cropWidth, s.cropHeight = c.cropHeight;
        s.width = c.width, s.height = c.height;
        s.quality = c.quality, s.maximumColours = c.colours, s.threads = c.threads, s.maximumBytes = c.maximumBytes;
        std::vector<uint8_t> out;
        EXPECT_EQ(WgxEditToCallback(doc, &s, Collect, &out, nullptr), c.want) << c.what;
        if (c.want != WGX_OK) {
            EXPECT_TRUE(out.empty()) << c.what << ": " << out.size() << " bytes reached the callback";
            continue;
        }
        WgxDocument *result = nullptr;
        EXPECT_EQ(WgxOpenMemory(out.data(), out.size(), WGX_MEMORY_BORROW, &result), WGX_OK) << c.what;
        WgxCloseDocument(result);
    }
    WgxCloseDocument(doc);
}

// A first frame far right of a small screen makes a canvas wider than a
// screen descriptor holds (65535 + 2): an edit that must write the canvas
// as the screen gives WGX_TOO_LARGE.
TEST(WingifxHostileCalls, EditOfACanvasPastTheScreensRange) {
    const std::vector<uint8_t> bytes =
        testing_support::Animation(1, 1, {FrameAt(65535, 0, 2, 1, "01"), FrameAt(0, 0, 1, 1, "2")});
    WgxOpenSettings s = OpenSettings();
    s.maxCanvasPixels = WGX_NO_LIMIT;
    WgxDocument *doc = Open(bytes, &s);
    ASSERT_NE(doc, nullptr);
    const WgxEditFrame frames[1] = {{1, 0, 0, 0}};
    WgxEditSettings e = {};
    e.structSize = sizeof e;
    e.frames = frames;
    e.frameCount = 1;
    std::vector<uint8_t> out;
    const WgxStatus status = WgxEditToCallback(doc, &e, Collect, &out, nullptr);
    EXPECT_EQ(status, WGX_TOO_LARGE);
    EXPECT_TRUE(out.empty());
    // Its copy, frames unchanged, keeps the screen as written.
    out.clear();
    EXPECT_EQ(WgxEditToCallback(doc, nullptr, Collect, &out, nullptr), WGX_OK);
    WgxCloseDocument(doc);
}

}  // namespace
