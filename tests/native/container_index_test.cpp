// Indexing a GIF file: signature, logical screen, colour tables, the block
// walk and where each image's data lies.
#include "container_fixtures.h"

#include "container/gif_file.h"

#include <cstring>

using namespace container_test;

namespace {

// The record behind a handle, for the fields no export copies out.
struct RecordView {
    explicit RecordView(HGLOBAL gif) : gif_(gif), record(static_cast<GifFileRecord *>(GlobalLock(gif))) {}
    ~RecordView() { GlobalUnlock(gif_); }
    HGLOBAL gif_;
    GifFileRecord *record;
};

}  // namespace

TEST(ContainerIndex, ThreeImagesWithExtensionsAreIndexedInOrder) {
    Bytes bytes = ThreeImageGif();
    std::string path = WriteFixture("three.gif", bytes);
    SetGifError(GIF_ERR_PATH);
    HGLOBAL gif = Open(path);
    ASSERT_NE(nullptr, gif);
    EXPECT_EQ(GIF_OK, GifError());

    GifGlobalInfo global = GlobalOf(gif);
    EXPECT_EQ(3, +global.imageCount);
    EXPECT_EQ(16, +global.screenWidth);
    EXPECT_EQ(8, +global.screenHeight);
    EXPECT_EQ(1, +global.background);
    EXPECT_EQ(Wide(path), WideString(global.fileName));

    struct Expected { int left, top, width, height, hasColorMap, interlaced, bitsPerPixel; };
    const Expected expected[] = {{0, 0, 16, 8, 0, 0, 1}, {2, 3, 5, 4, 0x80, 0, 3}, {1, 1, 7, 6, 0, 0x40, 1}};
    RecordView view(gif);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        GifLocalInfo local = LocalOf(gif, i);
        EXPECT_EQ(expected[i].left, +local.left);
        EXPECT_EQ(expected[i].top, +local.top);
        EXPECT_EQ(expected[i].width, +local.width);
        EXPECT_EQ(expected[i].height, +local.height);
        EXPECT_EQ(expected[i].hasColorMap, +local.hasColorMap);
        EXPECT_EQ(expected[i].interlaced, +local.interlaced);
        EXPECT_EQ(expected[i].bitsPerPixel, +local.bitsPerPixel);
        EXPECT_EQ(1 << expected[i].bitsPerPixel, +local.colorCount);
        // dataOffset points at the minimum code size byte; its sub-blocks
        // sum to dataLength and are followed by the terminator.
        size_t offset = static_cast<size_t>(view.record->dataOffset[i]);
        ASSERT_LT(offset, bytes.size());
        EXPECT_EQ(i == 1 ? 3 : 2, bytes[offset]);
        size_t pos = offset + 1;
        uint32_t sum = 0;
        while (bytes[pos] != 0) { sum += bytes[pos]; pos += bytes[pos] + 1u; }
        EXPECT_EQ(sum, +view.record->dataLength[i]);
    }
    GifLocalInfo second = LocalOf(gif, 1);
    const uint8_t bgr[] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bgr, second.colorMap, sizeof bgr));
    EXPECT_EQ(GENERIC_READ | GENERIC_WRITE, +view.record->accessMode);
    EXPECT_EQ(1, CloseGifFile(gif));
}
