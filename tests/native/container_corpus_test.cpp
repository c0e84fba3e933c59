// The index of every GIF of the third-party corpus agrees with an
// independent walk of its bytes.
#include "container_fixtures.h"

#include "container/gif_file.h"
#include "gif_walk.h"

using namespace container_test;

TEST(ContainerCorpus, IndexAgreesWithIndependentWalk) {
    std::string corpus = testing_support::CorpusDir();
    if (corpus.empty()) GTEST_SKIP() << "no corpus beside the project";
    std::vector<std::string> files = testing_support::ListFiles(corpus, ".gif");
    ASSERT_FALSE(files.empty());
    // Taken before the first open, so the check at the end covers every file of the loop.
    Outstanding before;
    int gifs = 0;
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        Bytes bytes;
        ASSERT_TRUE(testing_support::ReadFileBytes(file, &bytes));
        testing_support::GifWalk walk = testing_support::WalkGif(bytes);
        int count = GetNumberOfImagesInGifFileW(Wide(file).c_str());
        // For bytes the walk does not take as a GIF, the count must fail with either of two codes;
        // such a file is not opened.
        if (!walk.isGif) {
            EXPECT_EQ(-1, count);
            EXPECT_TRUE(GifError() == GIF_ERR_EOF || GifError() == GIF_ERR_FORMAT) << GifError();
            continue;
        }
        ++gifs;
        EXPECT_EQ(static_cast<int>(walk.images.size()), count);
        HGLOBAL gif = Open(file);
        ASSERT_NE(nullptr, gif);
        auto *record = static_cast<GifFileRecord *>(GlobalLock(gif));
        // The count check above is not fatal, so the loop stops at the smaller of the two counts.
        for (size_t i = 0; i < walk.images.size() && i < static_cast<size_t>(record->global.imageCount); ++i) {
            // Offsets and lengths are read straight from the locked record; the pointer is good
            // only until GlobalUnlock.
            EXPECT_EQ(walk.images[i].dataOffset, static_cast<uint32_t>(record->dataOffset[i])) << "image " << i;
            EXPECT_EQ(walk.images[i].dataLength, +record->dataLength[i]) << "image " << i;
        }
        GlobalUnlock(gif);
        CloseGifFile(gif);
    }
    // Keeps the test from passing on a corpus with hardly any GIFs.
    EXPECT_GT(gifs, 100);
    before.Expect("corpus");
}
