// Huge and hostile inputs: an image that claims 65535 x 65535 pixels with
// little data decodes within a few rows' worth of memory; data without an
// end code, truncated data and absurd code sizes end when the data ends
// with a documented code; no open or decode reads more often than the
// file has bytes (a loop that consumes nothing would), and every call
// returns within a deadline.
#include <gtest/gtest.h>

#include "gif_builder.h"
#include "test_files.h"
#include "wingif.h"
#include "wingif_host.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WINGIF_HEAP_HOOKS 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <set>
#include <string>
#include <utility>

using testing_support::Bytes;
using testing_support::GifBuilder;
using testing_support::Widen;

namespace {

// ---- heap high-water mark (ASan's allocator hooks) ----------------------
std::atomic<bool> gTracking{false};
std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};
std::atomic<long long> gLargest{0};

#ifdef WINGIF_HEAP_HOOKS
void OnMalloc(const volatile void *, size_t size) {
    if (!gTracking) return;
    long long live = gLive += static_cast<long long>(size);
    long long peak = gPeak;
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {}
    long long largest = gLargest;
    while (static_cast<long long>(size) > largest && !gLargest.compare_exchange_weak(largest, size)) {}
}
void OnFree(const volatile void *p) {
    if (!gTracking) return;
    gLive -= static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void *>(p)));
}
const int kHooksInstalled = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
#endif

// Streams the builder's list form cannot express are packed code by code.
using Codes = testing_support::CodeWriter;

struct RowLog {
    int height = 0;
    int rows = 0;
    bool outOfRange = false;
    std::set<int> seen;
};

int WINAPI LogRow(BYTE *, int row, void *context) {
    auto *log = static_cast<RowLog *>(context);
    if (row < 0 || row >= log->height || !log->seen.insert(row).second) log->outOfRange = true;
    log->rows++;
    return 0;
}

// Runs f on a thread of its own and fails hard if it does not return in
// time: a hang must end the test program, not the CI job.
template <class F>
auto WithDeadline(const std::string &what, F f) -> decltype(f()) {
    auto task = std::async(std::launch::async, f);
    if (task.wait_for(std::chrono::seconds(300)) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not return within 300 s\n", what.c_str());
        std::_Exit(3);
    }
    return task.get();
}

std::string Save(const std::string &name, const Bytes &bytes) {
    std::string path = testing_support::TempPath(name);
    EXPECT_TRUE(testing_support::WriteFileBytes(path, bytes));
    return path;
}

struct DecodeResult {
    bool opened = false;
    int openCode = 0;
    int images = 0;
    bool decoded = false;
    int code = 0;
    RowLog log;
    long reads = 0;
};

// Opens the file and decodes image 0 (when there is one), counting the
// reads that the open and the decode make.
DecodeResult OpenAndDecode(const std::string &path) {
    DecodeResult r;
    long before = host::ReadCalls();
    HGLOBAL gif = OpenGifFileW(Widen(path).c_str(), GIF_OPEN_READ);
    r.opened = gif != nullptr;
    r.openCode = GifError();
    if (gif) {
        GifGlobalInfo g{};
        GetGifGlobalInfo(gif, &g);
        r.images = g.imageCount;
        GifLocalInfo l{};
        if (GetGifLocalInfo(gif, 0, &l)) {
            r.log.height = l.height;
            r.decoded = DecodeGifImage(gif, 0, &r.log, LogRow, 0) == TRUE;
            r.code = GifError();
        }
        CloseGifFile(gif);
    }
    r.reads = host::ReadCalls() - before;
    return r;
}

GifBuilder Screen(uint16_t w, uint16_t h) {
    GifBuilder b;
    b.Header("GIF89a", w, h, 8, std::vector<uint32_t>(256, 0x808080));
    return b;
}

}  // namespace

TEST(HostileInput, HugeImageWithLittleDataUsesAFewRowsOfMemory) {
#ifndef WINGIF_HEAP_HOOKS
    GTEST_SKIP() << "needs AddressSanitizer's allocator hooks";
#else
    ASSERT_NE(0, kHooksInstalled);
    constexpr int kSide = 65535;
    constexpr int kRows = 3;
    GifBuilder b = Screen(kSide, kSide);
    b.ImageDescriptor(0, 0, kSide, kSide);
    b.CompressedImage(8, Bytes(static_cast<size_t>(kSide) * kRows, 9));
    b.Trailer();
    ASSERT_LT(b.size(), 4096u) << "the point is little data";
    std::string path = Save("huge.gif", b.bytes());

    HGLOBAL gif = OpenGifFileW(Widen(path).c_str(), GIF_OPEN_READ);
    ASSERT_NE(nullptr, gif) << GifError();
    RowLog log;
    log.height = kSide;
    gLive = 0;
    gPeak = 0;
    gLargest = 0;
    gTracking = true;
    auto [ok, code] = WithDeadline("huge decode", [&] {
        BOOL decoded = DecodeGifImage(gif, 0, &log, LogRow, 0);
        return std::make_pair(decoded, GifError());
    });
    gTracking = false;
    CloseGifFile(gif);
    EXPECT_TRUE(ok) << code;
    EXPECT_EQ(kRows, log.rows);
    EXPECT_FALSE(log.outOfRange);
    const long long rowBytes = kSide;
    std::printf("65535 x 65535 image, %zu-byte file: peak heap during decode %lld bytes (%.2f rows), largest block %lld\n",
                b.size(), gPeak.load(), static_cast<double>(gPeak) / rowBytes, gLargest.load());
    // The coding block (one row, its spare, the data area) and the LZW
    // tables; nothing proportional to the image.
    EXPECT_LT(gPeak.load(), 3 * rowBytes + 64 * 1024);
#endif
}

TEST(HostileInput, StreamsEndWhenTheDataEnds) {
    // 4 x 4 image, 8-bit: clear 256, end 257, codes 9 bits wide.
    constexpr int kW = 4, kH = 4;
    auto image = [&](const Bytes &data, uint8_t minCodeSize = 8) {
        GifBuilder b = Screen(kW, kH);
        b.ImageDescriptor(0, 0, kW, kH);
        b.ImageData(minCodeSize, data);
        b.Trailer();
        return b.bytes();
    };
    Codes noEnd;
    noEnd.Put(256, 9);
    for (int i = 0; i < 9; ++i) noEnd.Put(7, 9);  // 9 pixels: two whole rows and one more pixel
    Codes onlyClears;
    for (int i = 0; i < 20000; ++i) onlyClears.Put(256, 9);
    Codes beyondNext;  // codes far above the next entry are expanded as the next one
    beyondNext.Put(256, 9);
    beyondNext.Put(1, 9);
    for (int i = 0; i < 6; ++i) beyondNext.Put(500, 9);
    Codes selfChain;  // every code the one being defined: strings grow by one each
    selfChain.Put(256, 9);
    selfChain.Put(3, 9);
    for (int code = 258, width = 9; code < 4096 && code < 258 + 200; ++code) {
        selfChain.Put(code, width);
        if (code + 1 > (1 << width) - 1 && width < 12) ++width;
    }
    Bytes truncated = image(testing_support::LzwCompress(8, Bytes(kW * kH, 1)));
    truncated.resize(truncated.size() - 4);  // inside the sub-block: no terminator, no trailer

    struct Case {
        const char *name;
        Bytes file;
        std::set<int> codes;  // decode outcomes allowed (0 = success)
        int minRows, maxRows;
    };
    const Case cases[] = {
        {"no end code", image(noEnd.Done()), {GIF_OK}, 2, 2},
        {"only clear codes", image(onlyClears.Done()), {GIF_OK}, 0, 0},
        {"empty data", image({}), {GIF_OK}, 0, 0},
        {"codes beyond the table", image(beyondNext.Done()), {GIF_OK, GIF_ERR_CODEC}, 0, kH},
        {"strings that grow every code", image(selfChain.Done()), {GIF_OK, GIF_ERR_CODEC}, 0, kH},
        {"file ends inside the data", truncated, {GIF_ERR_EOF, GIF_ERR_CODEC}, 0, kH},
        {"minimum code size 12", image(noEnd.Done(), 12), {GIF_ERR_CODEC}, 0, 0},
        {"minimum code size 255", image(noEnd.Done(), 255), {GIF_ERR_CODEC}, 0, 0},
        {"minimum code size 0", image(noEnd.Done(), 0), {GIF_OK, GIF_ERR_CODEC}, 0, kH},
        {"minimum code size 1", image(noEnd.Done(), 1), {GIF_OK, GIF_ERR_CODEC}, 0, kH},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Save("stream.gif", c.file);
        DecodeResult r = WithDeadline(c.name, [&] { return OpenAndDecode(path); });
        ASSERT_TRUE(r.opened) << r.openCode;
        ASSERT_EQ(1, r.images);
        EXPECT_EQ(r.decoded, r.code == GIF_OK);
        EXPECT_TRUE(c.codes.count(r.code)) << "code " << r.code;
        EXPECT_GE(r.log.rows, c.minRows);
        EXPECT_LE(r.log.rows, c.maxRows);
        EXPECT_FALSE(r.log.outOfRange);
        EXPECT_LE(r.reads, static_cast<long>(c.file.size()) + 2) << "more reads than bytes";
        EXPECT_EQ(0, host::OpenFiles());
        EXPECT_EQ(0, host::OutstandingLocks());
    }
}

TEST(HostileInput, BlockWalksEndWhenTheFileEnds) {
    const Bytes tiny = testing_support::LzwCompress(8, Bytes(4, 0));
    GifBuilder many = Screen(2, 2);
    for (int i = 0; i < 1100; ++i) {
        many.ImageDescriptor(0, 0, 2, 2);
        many.ImageData(8, tiny);
    }
    many.Trailer();
    GifBuilder extensionPastEnd = Screen(2, 2);
    extensionPastEnd.Raw({0x21, 0xF9, 0xFF, 1, 2, 3});  // a sub-block longer than the file
    GifBuilder dataPastEnd = Screen(2, 2);
    dataPastEnd.ImageDescriptor(0, 0, 2, 2);
    dataPastEnd.Raw({8, 0xFF, 1, 2});
    GifBuilder strayBytes = Screen(2, 2);
    strayBytes.Raw(Bytes(50000, 0x00));
    strayBytes.Raw(Bytes(50000, 0x77));
    GifBuilder zeroSizes = Screen(0, 0);
    zeroSizes.ImageDescriptor(0, 0, 0, 7);
    zeroSizes.CompressedImage(8, Bytes(16, 1));
    zeroSizes.ImageDescriptor(0, 0, 7, 0);
    zeroSizes.CompressedImage(8, Bytes(16, 1));
    GifBuilder shortDescriptor = Screen(2, 2);
    shortDescriptor.Raw({0x2C, 0, 0, 2});

    struct Case {
        const char *name;
        Bytes file;
        int maxImages;
    };
    const Case cases[] = {
        {"1100 images", many.bytes(), GIF_MAX_IMAGES},
        {"extension past the end", extensionPastEnd.bytes(), 0},
        {"image data past the end", dataPastEnd.bytes(), 1},
        {"100000 stray bytes", strayBytes.bytes(), 0},
        {"zero width, zero height", zeroSizes.bytes(), 2},
        {"short image descriptor", shortDescriptor.bytes(), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Save("walk.gif", c.file);
        long before = host::ReadCalls();
        // The error code is the calling thread's: read it where the call ran.
        auto [count, countCode] = WithDeadline(c.name, [&] {
            int n = GetNumberOfImagesInGifFileW(Widen(path).c_str());
            return std::make_pair(n, GifError());
        });
        EXPECT_LE(host::ReadCalls() - before, static_cast<long>(c.file.size()) + 2) << "more reads than bytes";
        if (count < 0) {
            EXPECT_TRUE(countCode == GIF_ERR_EOF || countCode == GIF_ERR_NO_MEMORY) << countCode;
        } else {
            EXPECT_LE(count, c.maxImages);
        }
        // Every indexed image decodes to a documented outcome.
        HGLOBAL gif = OpenGifFileW(Widen(path).c_str(), GIF_OPEN_READ);
        if (!gif) continue;
        GifGlobalInfo g{};
        GetGifGlobalInfo(gif, &g);
        for (int i = 0; i < g.imageCount; ++i) {
            GifLocalInfo l{};
            ASSERT_TRUE(GetGifLocalInfo(gif, i, &l));
            RowLog log;
            log.height = l.height;
            auto [ok, code] = WithDeadline(c.name, [&] {
                BOOL decoded = DecodeGifImage(gif, i, &log, LogRow, 0);
                return std::make_pair(decoded, GifError());
            });
            EXPECT_TRUE(ok ? code == GIF_OK : (code == GIF_ERR_EOF || code == GIF_ERR_CODEC)) << "image " << i << " code " << code;
            EXPECT_FALSE(log.outOfRange) << "image " << i;
        }
        CloseGifFile(gif);
        EXPECT_EQ(0, host::OpenFiles());
        EXPECT_EQ(0, host::OutstandingLocks());
    }
}

// The index is taken when the file is opened; the decode reads the file
// again. A file rewritten in between must not make a decode store more
// than its data area holds, nor loop: a documented code, no overflow.
TEST(HostileInput, FilesThatChangeAfterIndexing) {
    auto file = [](int subBlock, int blocks) {
        GifBuilder b = Screen(64, 64);
        b.ImageDescriptor(0, 0, 64, 64);
        Bytes data = testing_support::LzwCompress(8, Bytes(64 * 64, 5));
        data.resize(static_cast<size_t>(subBlock) * blocks, 0x55);
        b.ImageData(8, data, subBlock);
        b.Trailer();
        return b.bytes();
    };
    struct Case {
        const char *name;
        Bytes before, after;
    };
    const Case cases[] = {
        {"sub-blocks grow past the indexed length", file(4, 3), file(255, 200)},
        {"data shrinks to nothing", file(255, 20), [&] {
             Bytes cut = file(255, 20);
             cut.resize(40);
             return cut;
         }()},
        {"another kind of file", file(255, 4), Bytes(3000, 0xFF)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Save("changing.gif", c.before);
        HGLOBAL gif = OpenGifFileW(Widen(path).c_str(), GIF_OPEN_READ);
        ASSERT_NE(nullptr, gif);
        ASSERT_TRUE(testing_support::WriteFileBytes(path, c.after));
        RowLog log;
        log.height = 64;
        auto [ok, code] = WithDeadline(c.name, [&] {
            BOOL decoded = DecodeGifImage(gif, 0, &log, LogRow, 0);
            return std::make_pair(decoded, GifError());
        });
        EXPECT_TRUE(ok ? code == GIF_OK : (code == GIF_ERR_EOF || code == GIF_ERR_CODEC)) << code;
        EXPECT_FALSE(log.outOfRange);
        CloseGifFile(gif);
        EXPECT_EQ(0, host::OpenFiles());
        EXPECT_EQ(0, host::OutstandingLocks());
    }
}
