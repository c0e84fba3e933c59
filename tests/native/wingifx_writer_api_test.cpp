// The writing exports: settings and frames checked at the boundary, the
// statuses they map to, the loop count as the reader reports it.
#include "giflib_peer.h"
#include "giflib_render.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "wingif_host.h"
#include "wingifx.h"

namespace {

// The context is the test's own vector. A return of 0 tells the writer that the bytes were taken;
// any other number counts as a failed write, as Refuse shows.
int WGX_API Collect(void *context, const void *bytes, size_t size) {
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    out->insert(out->end(), static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + size);
    return 0;
}

// Fails with a number that BadFramesAndFailedWrites expects back from WgxWriterSystemError. The
// context is not touched, so it may be null.
int WGX_API Refuse(void *, const void *, size_t) { return 1234; }

// Braces zero the fields not set here, flags among them. structSize has to be filled in, since a
// wrong size is refused. With threshold 128, alpha 127 reads as clear and 128 as opaque.
WgxWriterSettings Settings(unsigned width, unsigned height, int repetitions) {
    WgxWriterSettings s{};
    s.structSize = sizeof s;
    s.width = width;
    s.height = height;
    s.repetitionCount = repetitions;
    s.alphaThreshold = 128;
    return s;
}

TEST(WriterApi, RefusesBadSettings) {
    std::vector<uint8_t> out;
    WgxWriter *writer = reinterpret_cast<WgxWriter *>(1);
    const WgxWriterSettings good = Settings(4, 4, 0);
    std::vector<WgxWriterSettings> bad(12, good);
    bad[0].structSize = 8;
    bad[1].width = 0;
    bad[2].height = 65536;
    bad[3].repetitionCount = -2;
    bad[4].repetitionCount = 65536;
    bad[5].alphaThreshold = 257;
    bad[6].flags = 0x100;
    bad[7].quality = 101;
    bad[8].maximumColours = 1;
    bad[9].maximumColours = 257;
    bad[10].reserved = 1;
    bad[11].structSize = WGX_WRITER_SETTINGS_SIZE_1 - 4;
    for (const WgxWriterSettings &s : bad) {
        EXPECT_EQ(WgxCreateWriterOnCallback(Collect, &out, &s, &writer), WGX_BAD_ARGUMENT);
        EXPECT_EQ(writer, nullptr);
    }
    EXPECT_EQ(WgxCreateWriterOnCallback(nullptr, &out, &good, &writer), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxCreateWriterOnCallback(Collect, &out, &good, nullptr), WGX_BAD_ARGUMENT);
    EXPECT_TRUE(out.empty());
}

// A photograph-like animation through the exports.
std::vector<uint8_t> WritePhoto(const WgxWriterSettings &s, unsigned frames = 4) {
    std::vector<uint8_t> out;
    WgxWriter *writer = nullptr;
    if (WgxCreateWriterOnCallback(Collect, &out, &s, &writer) != WGX_OK) return {};
    std::vector<uint32_t> pixels(s.width * s.height);
    for (unsigned f = 0; f < frames; ++f) {
        for (unsigned y = 0; y < s.height; ++y)
            for (unsigned x = 0; x < s.width; ++x)
                pixels[y * s.width + x] = 0xFF000000u | ((x * 5 + f * 3) & 0xFF) << 16 | ((y * 7 + x) & 0xFF) << 8 |
                                          ((x * y / 7 + f) & 0xFF);
        const WgxFrameSettings frame{sizeof frame, 4, WGX_DISPOSE_AUTO};
        if (WgxAddFrameBgra(writer, pixels.data(), s.width, s.height, s.width * 4, &frame) != WGX_OK) out.clear();
    }
    if (WgxFinishWriter(writer) != WGX_OK) out.clear();
    WgxCloseWriter(writer);
    return out;
}

// Settings of the first version's size (they end at flags) write what
// the whole struct writes with its defaults (quality 100), and quality 100
// is the default.
TEST(WriterApi, FirstVersionSettingsAndQuality100AreTheDefault) {
    WgxWriterSettings whole = Settings(64, 48, WGX_LOOP_FOREVER);
    WgxWriterSettings first = whole, hundred = whole;
    first.structSize = WGX_WRITER_SETTINGS_SIZE_1;
    first.quality = 7;   // past the first version's end: not read
    hundred.quality = 100;
    const std::vector<uint8_t> a = WritePhoto(whole), b = WritePhoto(first), c = WritePhoto(hundred);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
}

// Lower quality, smaller files, read the same by every reader; every
// index below the colour limit.
TEST(WriterApi, QualityAndColourLimit) {
    std::vector<size_t> sizes;
    for (unsigned quality : {100u, 80u, 40u, 101u}) {
        WgxWriterSettings s = Settings(64, 48, WGX_LOOP_FOREVER);
        s.quality = quality;
        if (quality == 101) s.quality = 100, s.flags = WGX_WRITE_ORDERED_DITHER;   // read back the same too
        const std::vector<uint8_t> file = WritePhoto(s);
        ASSERT_FALSE(file.empty()) << quality;
        sizes.push_back(file.size());
#ifdef WINGIF_HAVE_GIFLIB
        testing_support::RenderedAnimation ours, giflib;
        ASSERT_TRUE(testing_support::RenderWithGiflib(file.data(), file.size(), &giflib));
        WgxDocument *doc = nullptr;
        ASSERT_EQ(WgxOpenMemory(file.data(), file.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
        std::vector<uint32_t> frame(64 * 48);
        for (unsigned f = 0; f < 4; ++f) {
            ASSERT_EQ(WgxRenderDocumentFrame(doc, f, frame.data(), 64 * 4, frame.size() * 4), WGX_OK);
            EXPECT_EQ(frame, giflib.frames[f]) << "quality " << quality << " frame " << f;
        }
        WgxCloseDocument(doc);
#endif
    }
    EXPECT_LT(sizes[1], sizes[0]);
    EXPECT_LT(sizes[2], sizes[1]);
    for (unsigned colours : {2u, 16u, 200u}) {
        WgxWriterSettings s = Settings(64, 48, WGX_LOOP_FOREVER);
        s.maximumColours = colours;
        const std::vector<uint8_t> file = WritePhoto(s);
        ASSERT_FALSE(file.empty()) << colours;
        WgxDocument *doc = nullptr;
        ASSERT_EQ(WgxOpenMemory(file.data(), file.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
        for (unsigned f = 0; f < 4; ++f) {
            WgxFrameInfo info{};
            info.structSize = sizeof info;
            ASSERT_EQ(WgxGetFrameInfo(doc, f, &info), WGX_OK);
            std::vector<uint8_t> indices(info.width * info.height);
            ASSERT_EQ(WgxDecodeFrameIndices(doc, f, indices.data(), info.width, indices.size()), WGX_OK);
            EXPECT_LT(*std::max_element(indices.begin(), indices.end()), colours) << colours << " frame " << f;
        }
        WgxCloseDocument(doc);
    }
}

// The file is the same for any number of threads: a square moving over a
// photograph with a transparent hole (every way of coding the pixels left
// as shown is tried, on the threads), exact and lossy.
TEST(WriterApi, SameFileForAnyThreadCount) {
    const unsigned w = 96, h = 64;
    for (unsigned quality : {100u, 70u}) {
        std::vector<std::vector<uint8_t>> files;
        for (unsigned threads : {1u, 2u, 4u, 8u}) {
            WgxWriterSettings s = Settings(w, h, WGX_LOOP_FOREVER);
            s.quality = quality;
            s.threads = threads;
            std::vector<uint8_t> out;
            WgxWriter *writer = nullptr;
            ASSERT_EQ(WgxCreateWriterOnCallback(Collect, &out, &s, &writer), WGX_OK);
            std::vector<uint32_t> pixels(w * h);
            for (unsigned f = 0; f < 6; ++f) {
                for (unsigned y = 0; y < h; ++y)
                    for (unsigned x = 0; x < w; ++x) {
                        uint32_t c = 0xFF000000u | ((x * 5) & 0xFF) << 16 | ((y * 7 + x) & 0xFF) << 8 | ((x * y / 7) & 0xFF);
                        if (x >= 8 + f * 12 && x < 20 + f * 12 && y >= 20 && y < 32) c = 0xFF10E010u;
                        if (f % 2 && x < 6 && y < 6) c = 0;
                        pixels[y * w + x] = c;
                    }
                const WgxFrameSettings frame{sizeof frame, 4, WGX_DISPOSE_AUTO};
                ASSERT_EQ(WgxAddFrameBgra(writer, pixels.data(), w, h, w * 4, &frame), WGX_OK);
            }
            ASSERT_EQ(WgxFinishWriter(writer), WGX_OK);
            WgxCloseWriter(writer);
            files.push_back(out);
        }
        for (size_t i = 1; i < files.size(); ++i) EXPECT_EQ(files[i], files[0]) << "quality " << quality << ", run " << i;
    }
}

// The reader's repetition count comes back as it was written: forever,
// once (no extension) or n more plays.
TEST(WriterApi, RepetitionCountsAndFrames) {
#ifdef WINGIF_HAVE_GIFLIB
    const uint32_t pixels[2][4] = {{0xFF0000FFu, 0xFF00FF00u, 0x00000000u, 0xFFFF0000u},
                                   {0xFF0000FFu, 0x10FFFFFFu, 0xFF000000u, 0xFFFF0000u}};
    for (int repetitions : {WGX_LOOP_FOREVER, 0, 1, 65535}) {
        std::vector<uint8_t> out;
        WgxWriter *writer = nullptr;
        const WgxWriterSettings s = Settings(2, 2, repetitions);
        ASSERT_EQ(WgxCreateWriterOnCallback(Collect, &out, &s, &writer), WGX_OK);
        WgxFrameSettings frame{sizeof frame, 7, WGX_DISPOSE_AUTO};
        EXPECT_EQ(WgxAddFrameBgra(writer, pixels[0], 2, 2, 8, &frame), WGX_OK);
        // Bottom-up memory: the second row first in memory.
        std::vector<uint32_t> flipped = {pixels[1][2], pixels[1][3], pixels[1][0], pixels[1][1]};
        EXPECT_EQ(WgxAddFrameBgra(writer, flipped.data() + 2, 2, 2, -8, nullptr), WGX_OK);
        EXPECT_EQ(WgxFinishWriter(writer), WGX_OK);
        EXPECT_EQ(WgxFinishWriter(writer), WGX_BAD_ARGUMENT);
        WgxCloseWriter(writer);
        testing_support::RenderedAnimation r;
        ASSERT_TRUE(testing_support::RenderWithGiflib(out.data(), out.size(), &r));
        EXPECT_EQ(r.repetitions, repetitions);
        ASSERT_EQ(r.frames.size(), 2u);
        EXPECT_EQ(r.delays[0], 7);
        EXPECT_EQ(r.delays[1], 0);
        for (int f = 0; f < 2; ++f)
            for (int i = 0; i < 4; ++i) {
                const uint32_t want = (pixels[f][i] >> 24) < 128 ? 0 : pixels[f][i] | 0xFF000000u;
                EXPECT_EQ(r.frames[f][i], want) << f << " " << i;
            }
    }
#else
    GTEST_SKIP() << "giflib is not installed";
#endif
}

TEST(WriterApi, BadFramesAndFailedWrites) {
    std::vector<uint8_t> out;
    WgxWriter *writer = nullptr;
    const WgxWriterSettings s = Settings(3, 2, 0);
    ASSERT_EQ(WgxCreateWriterOnCallback(Collect, &out, &s, &writer), WGX_OK);
    const uint32_t pixels[6] = {};
    const unsigned char indices[6] = {0, 1, 2, 0, 1, 2};
    const unsigned char table[8] = {};
    WgxFrameSettings badDelay{sizeof badDelay, 65536, WGX_DISPOSE_AUTO};
    WgxFrameSettings badDisposal{sizeof badDisposal, 0, 4};
    EXPECT_EQ(WgxAddFrameBgra(writer, nullptr, 3, 2, 12, nullptr), WGX_BAD_FRAME);
    EXPECT_EQ(WgxAddFrameBgra(writer, pixels, 3, 3, 12, nullptr), WGX_BAD_FRAME);
    EXPECT_EQ(WgxAddFrameBgra(writer, pixels, 3, 2, -11, nullptr), WGX_BAD_FRAME);
    EXPECT_EQ(WgxAddFrameBgra(writer, pixels, 3, 2, 12, &badDelay), WGX_BAD_FRAME);
    EXPECT_EQ(WgxAddFrameBgra(writer, pixels, 3, 2, 12, &badDisposal), WGX_BAD_FRAME);
    EXPECT_EQ(WgxAddFrameIndexed(writer, indices, 3, 2, 3, table, 2, -1, nullptr), WGX_BAD_FRAME);
    EXPECT_EQ(WgxAddFrameIndexed(writer, indices, 3, 2, 3, nullptr, 2, -1, nullptr), WGX_BAD_FRAME);
    EXPECT_EQ(WgxAddFrameBgra(nullptr, pixels, 3, 2, 12, nullptr), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxFinishWriter(writer), WGX_BAD_ARGUMENT) << "no frame yet";
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(WgxWriterSystemError(writer), 0u);
    WgxCloseWriter(writer);

    // The callback's error ends the writing and comes back.
    ASSERT_EQ(WgxCreateWriterOnCallback(Refuse, nullptr, &s, &writer), WGX_OK);
    EXPECT_EQ(WgxAddFrameBgra(writer, pixels, 3, 2, 12, nullptr), WGX_OK);
    EXPECT_EQ(WgxFinishWriter(writer), WGX_IO_ERROR);
    EXPECT_EQ(WgxWriterSystemError(writer), 1234u);
    EXPECT_EQ(WgxAddFrameBgra(writer, pixels, 3, 2, 12, nullptr), WGX_WRITER_FAILED);
    WgxCloseWriter(writer);
    WgxCloseWriter(nullptr);
}

// Rows no address space holds: the span |stride| x (height - 1) + the
// row's bytes overflows, passes PTRDIFF_MAX, or runs past either end of
// the addresses. Refused before a pixel is read, in both forms.
TEST(WriterApi, RowsThatCannotBeAddressed) {
    struct Case {
        const char *what;
        uintptr_t base;   // 0: a real buffer
        ptrdiff_t stride;
    };
    std::vector<Case> cases = {
        {"PTRDIFF_MIN + 1", 0, PTRDIFF_MIN + 1},
        {"PTRDIFF_MIN", 0, PTRDIFF_MIN},
        {"PTRDIFF_MAX", 0, PTRDIFF_MAX},
        {"below address 0", 0x1000, -0x2000},
        {"past the last address", UINTPTR_MAX - 0xFFF, 0x2000},
    };
    // On x86 INT_MIN is PTRDIFF_MIN; on x64 its span is addressable.
    if (sizeof(ptrdiff_t) == 4) cases.push_back({"INT_MIN", 0, static_cast<ptrdiff_t>(INT_MIN)});
    const WgxWriterSettings s = Settings(2, 3, 0);
    const uint32_t pixels[6] = {};
    const unsigned char table[8] = {};
    std::vector<uint8_t> out;
    for (const Case &c : cases) {
        const void *base = c.base ? reinterpret_cast<const void *>(c.base) : pixels;
        WgxWriter *writer = nullptr;
        ASSERT_EQ(WgxCreateWriterOnCallback(Collect, &out, &s, &writer), WGX_OK);
        EXPECT_EQ(WgxAddFrameBgra(writer, base, 2, 3, c.stride, nullptr), WGX_BAD_FRAME) << c.what;
        EXPECT_EQ(WgxAddFrameIndexed(writer, static_cast<const unsigned char *>(base), 2, 3, c.stride, table, 2, -1,
                                     nullptr),
                  WGX_BAD_FRAME)
            << c.what;
        // Nothing changed: a good frame still makes the animation.
        EXPECT_EQ(WgxAddFrameBgra(writer, pixels, 2, 3, 8, nullptr), WGX_OK) << c.what;
        EXPECT_EQ(WgxFinishWriter(writer), WGX_OK) << c.what;
        WgxCloseWriter(writer);
    }
}

// A writer whose write failed keeps the failure's kind: the call that met
// it says what it was (a callback's code, 8 included, is an I/O error with
// the code kept; no memory is no memory), every later call says the writer
// failed earlier, and the first error's code stays.
struct FailingCallback {
    int failAt;   // the call that fails, from 1
    int code;
    int calls = 0;
};

int WGX_API FailOnce(void *context, const void *, size_t) {
    auto *f = static_cast<FailingCallback *>(context);
    return ++f->calls >= f->failAt ? f->code : 0;
}

TEST(WriterApi, FailuresKeepTheirKind) {
    const WgxWriterSettings s = Settings(3, 2, 0);
    uint32_t frames[2][6] = {};
    for (int i = 0; i < 6; ++i) frames[0][i] = 0xFF000000u | (i * 40u), frames[1][i] = 0xFF00FF00u | i;
    struct Case {
        const char *what;
        int failAt, code;         // a failing callback, or code 0: the first allocation of the write fails
        WgxStatus first;
        unsigned long systemError;
    };
    const Case cases[] = {
        {"callback code 8 on the first write", 1, 8, WGX_IO_ERROR, 8},
        {"callback HRESULT on a later write", 3, static_cast<int>(0x80070070u), WGX_IO_ERROR, 0x80070070u},
        {"no memory", 0, 0, WGX_NO_MEMORY, 0},
    };
    for (const Case &c : cases) {
        FailingCallback callback{c.failAt, c.code};
        std::vector<uint8_t> out;
        WgxWriter *writer = nullptr;
        if (c.code) ASSERT_EQ(WgxCreateWriterOnCallback(FailOnce, &callback, &s, &writer), WGX_OK);
        else ASSERT_EQ(WgxCreateWriterOnCallback(Collect, &out, &s, &writer), WGX_OK);
        ASSERT_EQ(WgxAddFrameBgra(writer, frames[0], 3, 2, 12, nullptr), WGX_OK) << c.what;
        // The first frame is written when the second comes.
        if (!c.code) host::FailAllocation(1);
        EXPECT_EQ(WgxAddFrameBgra(writer, frames[1], 3, 2, 12, nullptr), c.first) << c.what;
        host::ClearFaults();
        EXPECT_EQ(WgxWriterSystemError(writer), c.systemError) << c.what;
        EXPECT_EQ(WgxAddFrameBgra(writer, frames[0], 3, 2, 12, nullptr), WGX_WRITER_FAILED) << c.what;
        EXPECT_EQ(WgxAddFrameIndexed(writer, reinterpret_cast<const unsigned char *>(frames[0]), 3, 2, 12,
                                     reinterpret_cast<const unsigned char *>(frames[1]), 6, -1, nullptr),
                  WGX_WRITER_FAILED)
            << c.what;
        EXPECT_EQ(WgxFinishWriter(writer), WGX_WRITER_FAILED) << c.what;
        EXPECT_EQ(WgxWriterSystemError(writer), c.systemError) << c.what;
        WgxCloseWriter(writer);
    }
    EXPECT_STRNE(WgxStatusMessage(WGX_WRITER_FAILED), WgxStatusMessage(static_cast<WgxStatus>(99)));
}

}  // namespace
