// The golden table as the C++ tests read it: every frame that keeps its
// pixels digests to the digest Chromium's page wrote, so the C++ digest and
// the table reader mean what the page meant.
#include <gtest/gtest.h>

#include <cstdio>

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

// A table written for a round trip reads back as written, colours under
// alpha 0 zeroed as the digest sees them.
TEST(FrameTable, ReadsBackWhatWasWritten) {
    oracle::GoldenFile file;
    file.name = "written.gif";
    file.loop = "inf";
    oracle::GoldenFrame frame;
    frame.width = 2;
    frame.height = 2;
    frame.durationUs = 70000;
    frame.pixels = {1, 2, 3, 255, 9, 9, 9, 0, 0, 0, 0, 0, 250, 251, 252, 255};
    file.frames = {frame, frame};
    file.frames[1].complete = false;
    const std::string path = ::testing::TempDir() + "/frame_table_test.tsv";
    ASSERT_TRUE(oracle::WriteFrameTable(path, {file}));
    const std::vector<oracle::GoldenFile> back = oracle::ReadGoldenTable(path);
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ("written.gif", back[0].name);
    EXPECT_EQ("inf", back[0].loop);
    ASSERT_EQ(2u, back[0].frames.size());
    const std::vector<uint8_t> zeroed = {1, 2, 3, 255, 0, 0, 0, 0, 0, 0, 0, 0, 250, 251, 252, 255};
    for (const oracle::GoldenFrame &f : back[0].frames) {
        EXPECT_EQ(2u, f.width);
        EXPECT_EQ(70000u, f.durationUs);
        EXPECT_EQ(zeroed, f.pixels);
        EXPECT_EQ(oracle::FrameDigest(frame.pixels.data(), 2, 2, 8), f.digest);
    }
    EXPECT_TRUE(back[0].frames[0].complete);
    EXPECT_FALSE(back[0].frames[1].complete);
    std::remove(path.c_str());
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
