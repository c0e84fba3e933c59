// Every file of the third-party corpus, malformed ones included, through
// the library in one pass: its index agrees with an independent walk of
// its bytes (image count, data offsets and lengths); each image decodes or
// fails with a documented code, hands out only rows of the image and
// leaves nothing behind (ASan and UBSan watch the accesses); and the
// production decoder gives what the reference one gives on the first
// images of each file.
#include "coder_fixtures.h"
#include "container_fixtures.h"

#include "container/gif_file.h"
#include "decode_helpers.h"
#include "gif_walk.h"

#include <set>

using namespace container_test;

namespace {

struct SweepCounts {
    int height = 0;
    int rowBytes = 0;
    bool outOfRange = false;
    unsigned sum = 0;
};

int WINAPI TouchRow(BYTE *line, int row, void *context) {
    auto *counts = static_cast<SweepCounts *>(context);
    if (row < 0 || row >= counts->height) counts->outOfRange = true;
    for (int i = 0; i < counts->rowBytes + 16; ++i) counts->sum += line[i];   // the row and its spare
    return 0;
}

// Each image of an open file through DecodeGifImage.
void ExpectEveryImageDecodesOrFailsCleanly(HGLOBAL gif, const std::string &path) {
    const std::set<int> codes = {GIF_OK, GIF_ERR_NO_MEMORY, GIF_ERR_INDEX, GIF_ERR_EOF, GIF_ERR_CODEC};
    GifGlobalInfo global = {};
    GetGifGlobalInfo(gif, &global);
    for (int i = 0; i < global.imageCount; ++i) {
        GifLocalInfo local = {};
        SweepCounts counts;
        if (GetGifLocalInfo(gif, i, &local)) {
            int bits = local.hasColorMap ? local.bitsPerPixel : global.bitsPerPixel;
            counts.height = local.height;
            counts.rowBytes = static_cast<int>(testing_support::RowBytesFor(testing_support::RowDepthFor(bits), local.width));
        }
        BOOL ok = DecodeGifImage(gif, i, &counts, &TouchRow, 0);
        int error = GifError();
        EXPECT_EQ(ok != 0, error == GIF_OK) << path;
        EXPECT_TRUE(codes.count(error)) << path << " image " << i << " code " << error;
        EXPECT_FALSE(counts.outOfRange) << path;
    }
}

}  // namespace

TEST(CorpusSweep, EveryFileThroughTheLibrary) {
    WINGIF_REQUIRE_CORPUS(corpus);
    std::vector<std::string> files = testing_support::ListFiles(corpus, ".gif");
    ASSERT_GT(files.size(), 281u);
    Outstanding before;
    int gifs = 0, compared = 0;
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        Bytes bytes;
        ASSERT_TRUE(testing_support::ReadFileBytes(file, &bytes));
        testing_support::GifWalk walk = testing_support::WalkGif(bytes);
        int count = GetNumberOfImagesInGifFileW(Wide(file).c_str());
        if (!walk.isGif) {
            EXPECT_EQ(-1, count);
            EXPECT_TRUE(GifError() == GIF_ERR_EOF || GifError() == GIF_ERR_FORMAT) << GifError();
            EXPECT_EQ(nullptr, Open(file));
            continue;
        }
        ++gifs;
        EXPECT_EQ(static_cast<int>(walk.images.size()), count);
        HGLOBAL gif = Open(file);
        ASSERT_NE(nullptr, gif);
        auto *record = static_cast<GifFileRecord *>(GlobalLock(gif));
        for (size_t i = 0; i < walk.images.size() && i < static_cast<size_t>(record->global.imageCount); ++i) {
            EXPECT_EQ(walk.images[i].dataOffset, static_cast<uint32_t>(record->dataOffset[i])) << "image " << i;
            EXPECT_EQ(walk.images[i].dataLength, +record->dataLength[i]) << "image " << i;
        }
        GlobalUnlock(gif);
        ExpectEveryImageDecodesOrFailsCleanly(gif, file);
        CloseGifFile(gif);

        constexpr size_t kComparedPerFile = 8;
        for (size_t i = 0; i < walk.images.size() && i < kComparedPerFile; ++i) {
            const testing_support::WalkedImage &image = walk.images[i];
            if (image.dataOffset >= bytes.size()) break;
            if (static_cast<uint64_t>(image.width) * image.height > (1u << 24)) continue;
            SCOPED_TRACE(i);
            coder_test::ExpectSameDecode(file, image);
            ++compared;
        }
    }
    EXPECT_GT(gifs, 100);
    EXPECT_GT(compared, 0);
    EXPECT_EQ("", before.Leftover()) << "corpus";
}
