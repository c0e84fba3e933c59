// The limits of WgxOpenSettings on small generated files that would cost
// far more than their size: a 65535 x 65535 screen, 100000 one-pixel
// frames, an LZW stream that runs to 4 Gpixels onto a 1 x 1 canvas. Each
// is refused (or bounded) with at most 1 MiB allocated, counted through
// AddressSanitizer's allocator hooks; a cancel from another thread stops a
// long render. No timed checks: a hang fails by a generous deadline.
#include "gif_builder.h"
#include "wingifx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WINGIF_HEAP_HOOKS 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace {

using testing_support::CodeWriter;
using testing_support::GifBuilder;

// ---- heap high-water mark while tracking --------------------------------
std::atomic<bool> gTracking{false};
std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};

#ifdef WINGIF_HEAP_HOOKS
void OnMalloc(const volatile void *, size_t size) {
    if (!gTracking) return;
    const long long live = gLive += static_cast<long long>(size);
    long long peak = gPeak;
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {}
}
void OnFree(const volatile void *p) {
    if (!gTracking) return;
    gLive -= static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void *>(p)));
}
const int kHooksInstalled = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
#endif

constexpr long long kMiB = 1 << 20;

// Runs f with the heap tracked; the most it held at once beyond what was
// live before.
template <class F>
long long PeakBytes(F f) {
    gLive = 0;
    gPeak = 0;
    gTracking = true;
    f();
    gTracking = false;
    return gPeak;
}

// Runs f on a thread of its own; a hang fails the test program.
template <class F>
auto WithDeadline(F f) -> decltype(f()) {
    auto task = std::async(std::launch::async, f);
    if (task.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        fprintf(stderr, "hang: no result in 60 s\n");
        abort();
    }
    return task.get();
}

WgxOpenSettings Settings() {
    WgxOpenSettings s{};
    s.structSize = sizeof s;
    return s;
}

WgxDocumentInfo Info(const WgxDocument *doc) {
    WgxDocumentInfo info{};
    info.structSize = sizeof info;
    EXPECT_EQ(WgxGetDocumentInfo(doc, &info), WGX_OK);
    return info;
}

GifBuilder Screen(uint16_t width, uint16_t height) {
    GifBuilder gif;
    gif.Header("GIF89a", width, height, 1, {0x000000, 0xFFFFFF});
    return gif;
}

void OnePixelFrame(GifBuilder &gif, uint16_t left = 0) {
    gif.ImageDescriptor(left, 0, 1, 1);
    gif.CompressedImage(2, {1});
}

// A 1 x 1 canvas, then a 65535 x 65535 frame whose stream (1.5 MB) runs to
// 4 Gpixels: after a clear, each code the one about to be defined (strings
// of 2, 3, ... 4091 pixels), then the longest string again and again.
std::vector<uint8_t> FourGigapixelStream(bool interlaced) {
    CodeWriter w;
    int width = 3, next = 6;
    w.Put(4, width);
    w.Put(0, width);
    uint64_t pixels = 1, length = 1;
    while (pixels < (uint64_t{1} << 32)) {
        const int code = next < 4096 ? next : 4095;
        if (next < 4096) ++length;
        w.Put(code, width);
        pixels += length;
        if ((next >> width) == 0) {
            ++next;
            if ((next >> width) != 0 && width < 12) ++width;
        }
    }
    w.Put(5, width);
    GifBuilder gif = Screen(1, 1);
    OnePixelFrame(gif);
    gif.ImageDescriptor(0, 0, 65535, 65535, interlaced);
    gif.ImageData(2, w.Done());
    gif.Trailer();
    return gif.bytes();
}

TEST(Budget, ScreenPastTheCanvasLimit) {
    GifBuilder gif = Screen(65535, 65535);
    OnePixelFrame(gif);
    gif.Trailer();
    const auto &bytes = gif.bytes();
    WgxDocument *doc = nullptr;
    const long long peak = PeakBytes([&] {
        ASSERT_EQ(WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
        WgxRenderer *renderer = nullptr;
        ASSERT_EQ(WgxCreateRenderer(doc, &renderer), WGX_OK);
        const void *view = nullptr;
        ptrdiff_t stride = 0;
        EXPECT_EQ(WgxRenderFrameView(renderer, 0, &view, &stride), WGX_NO_FRAMES);
        WgxDestroyRenderer(renderer);
    });
    const WgxDocumentInfo info = Info(doc);
    EXPECT_EQ(info.tailStatus, WGX_OVER_BUDGET);
    EXPECT_EQ(info.budgetLimit, WGX_LIMIT_CANVAS_PIXELS);
    EXPECT_EQ(info.frameCount, 0u);
    EXPECT_EQ(info.canvasWidth, 65535u);   // said, so that a viewer can say why
    WgxCloseDocument(doc);
#ifdef WINGIF_HEAP_HOOKS
    EXPECT_LE(peak, kMiB);
#endif
}

TEST(Budget, FramesPastTheFrameLimit) {
    GifBuilder gif = Screen(1, 1);
    for (int i = 0; i < 100000; ++i) OnePixelFrame(gif);
    gif.Trailer();
    const auto &bytes = gif.bytes();
    // The default takes all 100000.
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
    EXPECT_EQ(Info(doc).frameCount, 100000u);
    EXPECT_EQ(Info(doc).tailStatus, WGX_OK);
    WgxCloseDocument(doc);

    WgxOpenSettings s = Settings();
    s.maxFrames = 1000;
    const long long peak = PeakBytes([&] {
        ASSERT_EQ(WgxOpenMemoryEx(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &s, &doc), WGX_OK);
    });
    WgxDocumentInfo info = Info(doc);
    EXPECT_EQ(info.frameCount, 1000u);
    EXPECT_EQ(info.tailStatus, WGX_OVER_BUDGET);
    EXPECT_EQ(info.budgetLimit, WGX_LIMIT_FRAMES);
    uint32_t pixel = 0;
    EXPECT_EQ(WgxRenderDocumentFrame(doc, 999, &pixel, 4, 4), WGX_OK);   // what fits stays usable
    WgxCloseDocument(doc);
#ifdef WINGIF_HEAP_HOOKS
    EXPECT_LE(peak, kMiB);
#endif

    // An incremental document stops at the same frame.
    ASSERT_EQ(WgxCreateIncrementalDocument(&s, &doc), WGX_OK);
    for (size_t at = 0; at < bytes.size(); at += 4096)
        ASSERT_EQ(WgxAppendData(doc, bytes.data() + at, bytes.size() - at < 4096 ? bytes.size() - at : 4096), WGX_OK);
    EXPECT_EQ(Info(doc).frameCount, 1000u);
    EXPECT_EQ(Info(doc).budgetLimit, WGX_LIMIT_FRAMES);
    ASSERT_EQ(WgxFinishData(doc), WGX_OK);
    EXPECT_EQ(Info(doc).frameCount, 1000u);
    WgxCloseDocument(doc);
}

TEST(Budget, FourGigapixelStreamOntoOnePixel) {
    const auto bytes = FourGigapixelStream(false);
    // By default the frame opens; its rendering stops at the canvas's
    // bottom (the first of its rows), so that it costs one row.
    WgxDocument *doc = nullptr;
    const long long peak = PeakBytes([&] {
        ASSERT_EQ(WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
        ASSERT_EQ(Info(doc).frameCount, 2u);
        uint32_t pixel = 0;
        EXPECT_EQ(WithDeadline([&] { return WgxRenderDocumentFrame(doc, 1, &pixel, 4, 4); }), WGX_OK);
        WgxCloseDocument(doc);
    });
#ifdef WINGIF_HEAP_HOOKS
    EXPECT_LE(peak, kMiB);
#endif
    // A limit of codes keeps the sub-blocks that fit, for the frame and
    // for the document.
    struct Limit {
        uint64_t frameCodes, documentCodes;
        unsigned expected;
    };
    for (const Limit limit : {Limit{1u << 16, 0, WGX_LIMIT_FRAME_CODES}, Limit{0, 1u << 16, WGX_LIMIT_DOCUMENT_CODES}}) {
        WgxOpenSettings s = Settings();
        s.maxFrameCodes = limit.frameCodes;
        s.maxDocumentCodes = limit.documentCodes;
        ASSERT_EQ(WgxOpenMemoryEx(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &s, &doc), WGX_OK);
        const WgxDocumentInfo info = Info(doc);
        EXPECT_EQ(info.tailStatus, WGX_OVER_BUDGET);
        EXPECT_EQ(info.budgetLimit, limit.expected);
        ASSERT_EQ(info.frameCount, 2u);
        WgxFrameInfo frame{};
        frame.structSize = sizeof frame;
        ASSERT_EQ(WgxGetFrameInfo(doc, 1, &frame), WGX_OK);
        EXPECT_EQ(frame.complete, 0);
        WgxCloseDocument(doc);
    }
}

TEST(Budget, RenderPastTheRenderLimit) {
    GifBuilder gif = Screen(4, 4);
    OnePixelFrame(gif);
    gif.Trailer();
    WgxOpenSettings s = Settings();
    s.maxRenderBytes = 4 * 4 * 4 - 1;
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenMemoryEx(gif.bytes().data(), gif.size(), WGX_MEMORY_BORROW, &s, &doc), WGX_OK);
    std::vector<uint32_t> canvas(16);
    EXPECT_EQ(WgxRenderDocumentFrame(doc, 0, canvas.data(), 16, 64), WGX_OVER_BUDGET);
    WgxCloseDocument(doc);
    s.structSize = 4;
    EXPECT_EQ(WgxOpenMemoryEx(gif.bytes().data(), gif.size(), WGX_MEMORY_BORROW, &s, &doc), WGX_BAD_ARGUMENT);
}

// An interlaced 4-Gpixel frame decodes whole (its passes reach the canvas
// to the last): the cancel flag, set from another thread once the render
// polls, stops it; the renderer stays usable.
TEST(Budget, CancelFromAnotherThreadStopsALongRender) {
    const auto bytes = FourGigapixelStream(true);
    struct Poll {
        std::atomic<int> polls{0};
        volatile int flag = 0;
    } poll;
    WgxOpenSettings s = Settings();
    s.cancelFlag = &poll.flag;
    s.cancelContext = &poll;
    s.cancel = [](void *context) -> int {
        static_cast<Poll *>(context)->polls++;
        return 0;
    };
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenMemoryEx(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &s, &doc), WGX_OK);
    WgxRenderer *renderer = nullptr;
    ASSERT_EQ(WgxCreateRenderer(doc, &renderer), WGX_OK);
    uint32_t pixel = 0;
    auto render = std::async(std::launch::async, [&] { return WgxRenderFrame(renderer, 1, &pixel, 4, 4); });
    // Once the decoding polls (a few rows in), cancel from here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (poll.polls < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_GE(poll.polls.load(), 3);
    __atomic_store_n(const_cast<int *>(&poll.flag), 1, __ATOMIC_RELAXED);
    ASSERT_EQ(render.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the render did not stop";
    EXPECT_EQ(render.get(), WGX_CANCELLED);
    __atomic_store_n(const_cast<int *>(&poll.flag), 0, __ATOMIC_RELAXED);
    EXPECT_EQ(WgxRenderFrame(renderer, 0, &pixel, 4, 4), WGX_OK);
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(doc);
}

// Codes that give no rows (2 MB of clear codes in a 1 x 1 frame) still
// reach the cancel poll: before each fill of the data area, at most
// 32 KiB of data apart.
TEST(Budget, CancelPolledBetweenCodesThatDrawNothing) {
    CodeWriter w;
    for (int i = 0; i < (2 << 20) * 8 / 3; ++i) w.Put(4, 3);
    GifBuilder gif = Screen(1, 1);
    gif.ImageDescriptor(0, 0, 1, 1);
    gif.ImageData(2, w.Done());
    gif.Trailer();
    struct Poll {
        int polls = 0;
        int cancelAt = 0;   // 0: never
    } poll;
    WgxOpenSettings s = Settings();
    s.cancelContext = &poll;
    s.cancel = [](void *context) -> int {
        Poll *p = static_cast<Poll *>(context);
        return ++p->polls == p->cancelAt;
    };
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenMemoryEx(gif.bytes().data(), gif.size(), WGX_MEMORY_BORROW, &s, &doc), WGX_OK);
    uint32_t pixel = 0;
    EXPECT_EQ(WgxRenderDocumentFrame(doc, 0, &pixel, 4, 4), WGX_OK);
    EXPECT_GE(poll.polls, (2 << 20) / (64 << 10));
    poll.polls = 0;
    poll.cancelAt = 10;
    EXPECT_EQ(WgxRenderDocumentFrame(doc, 0, &pixel, 4, 4), WGX_CANCELLED);
    EXPECT_EQ(poll.polls, 10);
    WgxCloseDocument(doc);
}

}  // namespace
