// The writing exports: settings and frames checked at the boundary, the
// statuses they map to, the loop count as the reader reports it.
#include "giflib_peer.h"
#include "giflib_render.h"

#include <gtest/gtest.h>

#include <vector>

#include "wingifx.h"

namespace {

int WGX_API Collect(void *context, const void *bytes, size_t size) {
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    out->insert(out->end(), static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + size);
    return 0;
}

int WGX_API Refuse(void *, const void *, size_t) { return 1234; }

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
    std::vector<WgxWriterSettings> bad(7, good);
    bad[0].structSize = 8;
    bad[1].width = 0;
    bad[2].height = 65536;
    bad[3].repetitionCount = -2;
    bad[4].repetitionCount = 65536;
    bad[5].alphaThreshold = 257;
    bad[6].flags = 0x100;
    for (const WgxWriterSettings &s : bad) {
        EXPECT_EQ(WgxCreateWriterOnCallback(Collect, &out, &s, &writer), WGX_BAD_ARGUMENT);
        EXPECT_EQ(writer, nullptr);
    }
    EXPECT_EQ(WgxCreateWriterOnCallback(nullptr, &out, &good, &writer), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxCreateWriterOnCallback(Collect, &out, &good, nullptr), WGX_BAD_ARGUMENT);
    EXPECT_TRUE(out.empty());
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
    EXPECT_EQ(WgxAddFrameBgra(writer, pixels, 3, 2, 12, nullptr), WGX_IO_ERROR);
    WgxCloseWriter(writer);
    WgxCloseWriter(nullptr);
}

}  // namespace
