// GetNumberOfImagesInGifFileW through wingif.dll on every GIF of the
// third-party corpus agrees with an independent walk of its bytes.
#include <gtest/gtest.h>

#include "gif_walk.h"
#include "test_files.h"
#include "wingif.h"

#include <algorithm>
#include <cctype>

TEST(ContainerDllCorpus, ImageCountsAgreeWithIndependentWalk) {
    std::string corpus = testing_support::CorpusDir();
    if (corpus.empty()) GTEST_SKIP() << "no corpus beside the project";
    // Names that Windows cannot spell (the fuzz seeds hold ':') are listed
    // by Wine under mangled upper-case short names: match the suffix in any case.
    std::vector<std::string> files;
    for (const std::string &file : testing_support::ListFiles(corpus, "")) {
        std::string lower = file;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".gif") == 0) files.push_back(file);
    }
    ASSERT_GT(files.size(), 300u);
    int gifs = 0;
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        testing_support::Bytes bytes;
        ASSERT_TRUE(testing_support::ReadFileBytes(file, &bytes));
        testing_support::GifWalk walk = testing_support::WalkGif(bytes);
        int count = GetNumberOfImagesInGifFileW(testing_support::Widen(file).c_str());
        if (walk.isGif) ++gifs;
        EXPECT_EQ(walk.isGif ? static_cast<int>(walk.images.size()) : -1, count);
    }
    EXPECT_GT(gifs, 100);
}
