// The block parser's options, the rules in which the legacy index and the
// companion library read blocks differently: each on a file that needs it,
// read with and without it.
#include "container/block_parser.h"
#include "gif_builder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using testing_support::GifBuilder;
using wingif::container::Block;
using wingif::container::BlockKind;
using wingif::container::BlockParser;
using wingif::container::ByteWindow;
using wingif::container::ParseOptions;
using wingif::container::ParseStatus;
using wingif::container::ScreenInfo;
using Bytes = std::vector<uint8_t>;

// What a walk over the blocks found: the images, the last one's data
// length, and how the walk ended.
struct Walk {
    int images = 0;
    uint64_t lastDataBytes = 0;
    ParseStatus end = ParseStatus::kOk;
};

Walk WalkBlocks(const Bytes &file, size_t size, const ParseOptions &options) {
    ByteWindow window(file.data(), size);
    BlockParser parser(&window, options);
    ScreenInfo screen;
    Walk walk;
    walk.end = parser.ReadScreen(&screen);
    Block block;
    while (walk.end == ParseStatus::kOk) {
        walk.end = parser.Next(&block);
        if (block.kind == BlockKind::kImage && (walk.end == ParseStatus::kOk || block.headerComplete)) {
            ++walk.images;
            walk.lastDataBytes = block.dataBytes;
        }
        if (block.kind == BlockKind::kTrailer) break;
    }
    return walk;
}

GifBuilder Front() {
    GifBuilder b;
    b.Header("GIF89a", 4, 1, 1, {0, 0xFFFFFF});
    return b;
}

// An image whose data is one sub-block of kImageData bytes (the parser
// does not look into them).
constexpr uint64_t kImageData = 3;
GifBuilder &Image(GifBuilder &b) { return b.ImageDescriptor(0, 0, 4, 1).ImageData(2, Bytes(kImageData, 0x11)); }

TEST(BlockParser, TheParseOptionsEachShowTheirRule) {
    GifBuilder stray = Front();
    Image(stray).Raw({0x00, 0x7F});
    Image(stray).Trailer();

    GifBuilder cut = Front();
    cut.ImageDescriptor(0, 0, 4, 1).Raw({2, 10, 1, 2, 3, 4});   // a sub-block of 10 with 4 bytes present

    GifBuilder three = Front();
    for (int i = 0; i < 3; ++i) Image(three);
    three.Trailer();

    GifBuilder two = Front();
    Image(two);
    const size_t firstEnd = two.bytes().size();
    Image(two).Trailer();

    struct Case {
        const char *name;
        const Bytes &file;
        size_t size;
        void (*set)(ParseOptions *);
        Walk without;
        Walk with;
    } cases[] = {
        {"stray bytes between blocks: skipped, or the end", stray.bytes(), stray.bytes().size(),
         [](ParseOptions *o) { o->skipUnknownBytes = true; }, {1, kImageData, ParseStatus::kBadBlock}, {2, kImageData, ParseStatus::kOk}},
        {"a cut sub-block: its present bytes counted, or not", cut.bytes(), cut.bytes().size(),
         [](ParseOptions *o) { o->countCutSubBlock = true; }, {1, 0, ParseStatus::kTruncated},
         {1, 4, ParseStatus::kTruncated}},
        {"an image limit: the walk ends before the third image", three.bytes(), three.bytes().size(),
         [](ParseOptions *o) { o->maxImages = 2; }, {3, kImageData, ParseStatus::kOk}, {2, kImageData, ParseStatus::kImageLimit}},
        {"an offset limit: the bytes end at the first image's end", two.bytes(), two.bytes().size(),
         [](ParseOptions *o) { o->offsetLimit = 0; }, {2, kImageData, ParseStatus::kOk}, {1, kImageData, ParseStatus::kTruncated}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ParseOptions with;
        c.set(&with);
        if (with.offsetLimit == 0) with.offsetLimit = firstEnd;
        for (const auto &[options, expected] : {std::make_pair(ParseOptions(), c.without), std::make_pair(with, c.with)}) {
            const Walk walk = WalkBlocks(c.file, c.size, options);
            EXPECT_EQ(expected.images, walk.images);
            EXPECT_EQ(expected.lastDataBytes, walk.lastDataBytes);
            EXPECT_EQ(static_cast<int>(expected.end), static_cast<int>(walk.end));
        }
    }
}

}  // namespace
