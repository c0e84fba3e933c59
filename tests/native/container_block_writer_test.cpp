// The block serialiser's pieces that the round trips do not reach on
// their own: data sub-blocks cut at 255 bytes (and a comment made of
// them) at the lengths around the cut, and a block that would overflow
// its buffer.
#include <gtest/gtest.h>

#include <vector>

#include "container/block_writer.h"

namespace {

using namespace wingif::blocks;

bool Collect(void *context, const void *bytes, uint32_t size) {
    auto *to = static_cast<std::vector<uint8_t> *>(context);
    to->insert(to->end(), static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + size);
    return true;
}

bool Refuse(void *, const void *, uint32_t) { return false; }

TEST(BlockWriter, SubBlocksAndCommentsAtTheCut) {
    for (uint64_t size : {0, 1, 254, 255, 256, 510, 511}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> text(size);
        for (uint64_t i = 0; i < size; ++i) text[i] = static_cast<uint8_t>(i * 7 + 1);
        std::vector<uint8_t> out;
        ASSERT_TRUE(WriteComment(Collect, &out, text.data(), size));
        ASSERT_GE(out.size(), 3u);
        EXPECT_EQ(out[0], wingif::kExtensionIntroducer);
        EXPECT_EQ(out[1], wingif::kCommentLabel);
        // Walk the sub-blocks back: each full but the last, then the terminator.
        std::vector<uint8_t> back;
        size_t at = 2;
        while (at < out.size() && out[at] != 0) {
            const size_t length = out[at];
            ASSERT_LE(at + 1 + length, out.size());
            if (back.size() + length < size) EXPECT_EQ(length, 255u);
            back.insert(back.end(), out.begin() + at + 1, out.begin() + at + 1 + length);
            at += 1 + length;
        }
        EXPECT_EQ(at + 1, out.size()) << "one terminator, last";
        EXPECT_EQ(back, text);
    }
    const uint8_t one = 1;
    EXPECT_FALSE(WriteSubBlocks(Refuse, nullptr, &one, 1));
}

TEST(BlockWriter, TablesRefusedOutsideTheirSize) {
    const uint8_t colours[3 * 4] = {};
    BlockBytes bytes;
    EXPECT_FALSE(PutColourTable(&bytes, colours, wingif::kFileColours, 4, 0));
    EXPECT_FALSE(PutColourTable(&bytes, colours, wingif::kFileColours, 4, 9));
    EXPECT_FALSE(PutColourTable(&bytes, colours, wingif::kFileColours, 4, 1));   // 4 entries, room for 2
    EXPECT_EQ(bytes.size(), 0u);
    ASSERT_TRUE(PutColourTable(&bytes, colours, wingif::kFileColours, 4, 3));
    EXPECT_EQ(bytes.size(), 24u) << "8 entries, black past the 4 given";
}

}  // namespace
