// Eight threads on one document give one thread's pixels (natively, under
// ASan): a generated animation with every disposal, and muybridge from the
// corpus when it is there.
#include "animation_builder.h"
#include "test_files.h"
#include "wingifx_threads_check.h"

#include <gtest/gtest.h>

namespace {

using testing_support::FixtureFrame;

// Forty frames whose place, size, disposal and transparency repeat with different periods, so each
// disposal meets frames with and without transparency. Some reach past the 10 x 8 canvas: frame 34
// starts at column 6 and is 7 wide.
std::vector<uint8_t> MixedAnimation() {
    std::vector<FixtureFrame> frames;
    for (int i = 0; i < 40; ++i) {
        FixtureFrame f;
        f.left = static_cast<uint16_t>(i % 7);
        f.top = static_cast<uint16_t>(i % 5);
        f.width = static_cast<uint16_t>(3 + i % 6);
        f.height = static_cast<uint16_t>(2 + i % 4);
        for (int p = 0; p < f.width * f.height; ++p) f.pixels += static_cast<char>('0' + (p + i) % 5);
        f.disposal = i % 4;
        // Pixels run through indices 0 to 4. Index 4 is transparent in two frames of three and
        // drawn as a colour in every third.
        f.transparent = i % 3 ? 4 : -1;
        frames.push_back(f);
    }
    return testing_support::Animation(10, 8, frames, 0);
}

TEST(WingifxThreads, GeneratedAnimation) {
    const auto bytes = MixedAnimation();
    WgxDocument *doc = nullptr;
    // The document borrows the bytes, so the vector must outlive it; closing comes before the
    // vector goes out of scope.
    ASSERT_EQ(WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
    testing_support::ExpectThreadsRenderAsOne(doc, 20);
    WgxCloseDocument(doc);
}

TEST(WingifxThreads, Muybridge) {
    const std::string dir = testing_support::CorpusDir();
    // GTEST_SKIP returns from the test, so nothing below runs without the corpus or the file.
    if (dir.empty()) GTEST_SKIP() << "no corpus beside the checkout";
    testing_support::Bytes bytes;
    if (!testing_support::ReadFileBytes(dir + "/wuffs/muybridge.gif", &bytes)) GTEST_SKIP() << "no muybridge.gif";
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
    testing_support::ExpectThreadsRenderAsOne(doc, 2);
    WgxCloseDocument(doc);
}

}  // namespace
