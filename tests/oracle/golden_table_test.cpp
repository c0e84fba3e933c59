// The golden table as the C++ tests read it: every frame that keeps its
// pixels digests to the digest Chromium's page wrote, so the C++ digest and
// the table reader mean what the page meant.
#include <gtest/gtest.h>

#include "frame_digest.h"
#include "golden_table.h"

namespace {

TEST(GoldenTable, SmallFramesDigestToTheirRecordedDigest) {
    const std::vector<oracle::GoldenFile> files = oracle::ReadGoldenTable(WINGIF_ORACLE_TABLE);
    ASSERT_FALSE(files.empty()) << "cannot read " << WINGIF_ORACLE_TABLE;
    size_t checked = 0;
    for (const oracle::GoldenFile &file : files) {
        for (size_t k = 0; k < file.frames.size(); ++k) {
            const oracle::GoldenFrame &frame = file.frames[k];
            if (!frame.error.empty()) continue;
            ASSERT_EQ(32u, frame.digest.size()) << file.name << " frame " << k;
            if (frame.pixels.empty()) continue;
            ASSERT_EQ(static_cast<size_t>(frame.width) * frame.height * 4, frame.pixels.size()) << file.name;
            EXPECT_EQ(frame.digest, oracle::FrameDigest(frame.pixels.data(), frame.width, frame.height,
                                                        static_cast<ptrdiff_t>(frame.width) * 4))
                << file.name << " frame " << k;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u) << "no frame keeps its pixels";
}

// Chromium's canvas cannot hold a colour under alpha 0; the digest must
// not see one either.
TEST(FrameDigest, IgnoresColourUnderZeroAlpha) {
    const uint8_t hidden[8] = {10, 20, 30, 0, 1, 2, 3, 255};
    const uint8_t zeroed[8] = {0, 0, 0, 0, 1, 2, 3, 255};
    const uint8_t shown[8] = {10, 20, 30, 255, 1, 2, 3, 255};
    EXPECT_EQ(oracle::FrameDigest(zeroed, 2, 1, 8), oracle::FrameDigest(hidden, 2, 1, 8));
    EXPECT_NE(oracle::FrameDigest(zeroed, 2, 1, 8), oracle::FrameDigest(shown, 2, 1, 8));
}

}  // namespace
