// Indexing a GIF file: signature, logical screen, colour tables, the block
// walk and where each image's data lies.
#include "container_fixtures.h"

#include "container/gif_file.h"
#include "gif_walk.h"

#include <cstring>

using namespace container_test;

namespace {

// The record behind a handle, for the fields no export copies out.
struct RecordView {
    // The record is reached in place, not copied. GlobalLock keeps the block's address fixed for
    // as long as the view lives, so record must not be used after the view ends.
    explicit RecordView(HGLOBAL gif) : gif_(gif), record(static_cast<GifFileRecord *>(GlobalLock(gif))) {}
    ~RecordView() { GlobalUnlock(gif_); }
    HGLOBAL gif_;
    GifFileRecord *record;
};

}  // namespace

TEST(ContainerIndex, ThreeImagesWithExtensionsAreIndexedInOrder) {
    Bytes bytes = ThreeImageGif();
    std::string path = WriteFixture("three.gif", bytes);
    // A stale error is set first, so the GIF_OK below shows that a successful open resets the
    // thread's code instead of merely leaving it alone.
    SetGifError(GIF_ERR_PATH);
    HGLOBAL gif = Open(path);
    ASSERT_NE(nullptr, gif);
    EXPECT_EQ(GIF_OK, GifError());

    GifGlobalInfo global = GlobalOf(gif);
    // The unary plus yields a temporary of the promoted value, so the macro's reference parameters
    // never bind to the record's field itself. It also makes byte-sized fields print as numbers.
    EXPECT_EQ(3, +global.imageCount);
    EXPECT_EQ(16, +global.screenWidth);
    EXPECT_EQ(8, +global.screenHeight);
    EXPECT_EQ(1, +global.background);
    EXPECT_EQ(Wide(path), WideString(global.fileName));

    struct Expected { int left, top, width, height, hasColorMap, interlaced, bitsPerPixel; };
    // hasColorMap and interlaced hold the masked bit of the packed byte (0x80, 0x40), not 1.
    // Without a local table the size bits are zero, which still reads as 1 bit per pixel and so 2
    // colours.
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
        // An assertion rather than an expectation, because a wrong offset would make the reads
        // below run outside the buffer.
        ASSERT_LT(offset, bytes.size());
        EXPECT_EQ(i == 1 ? 3 : 2, bytes[offset]);
        size_t pos = offset + 1;
        uint32_t sum = 0;
        // Each step adds the length byte's value and moves past that byte and its data. The sum
        // therefore leaves out the code size byte, the length bytes and the terminator, which is
        // how dataLength counts.
        while (bytes[pos] != 0) { sum += bytes[pos]; pos += bytes[pos] + 1u; }
        EXPECT_EQ(sum, +view.record->dataLength[i]);
    }
    GifLocalInfo second = LocalOf(gif, 1);
    // The builder was given red, green and blue as 0xRRGGBB; pure red must come back as 00 00 FF.
    // The last three zeros are the fourth entry of the 8-entry table, for which the fixture names
    // no colour.
    const uint8_t bgr[] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bgr, second.colorMap, sizeof bgr));
    // The handle was opened with the default GIF_OPEN_READ, yet the record is expected to carry
    // both access bits.
    EXPECT_EQ(GENERIC_READ | GENERIC_WRITE, +view.record->accessMode);
    EXPECT_EQ(1, CloseGifFile(gif));
}

TEST(ContainerIndex, DataOffsetAndLengthOfOneImage) {
    struct Case { const char *what; int localBits; int expectedOffset; };
    // 23 is the 13 bytes of signature and screen descriptor plus the 10 of the image descriptor,
    // as this header has no colour table. A local table of 4 entries adds 4 * 3 = 12 bytes, giving
    // 35.
    const Case cases[] = {{"no local table", 0, 23}, {"local table of 4 entries", 2, 35}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GifBuilder b;
        b.Header("GIF87a", 4, 4, 1);
        if (c.localBits) b.ImageDescriptor(0, 0, 4, 4, false, c.localBits, {0x102030, 0x405060});
        else b.ImageDescriptor(0, 0, 4, 4);
        // sub-blocks of 255, 255 and 10 bytes
        b.ImageData(2, Bytes(520, 0x55));
        b.Trailer();
        HGLOBAL gif = Open(WriteFixture("one.gif", b.bytes()));
        ASSERT_NE(nullptr, gif);
        RecordView view(gif);
        EXPECT_EQ(c.expectedOffset, +view.record->dataOffset[0]);
        // 255 + 255 + 10: the three length bytes and the terminator are not counted.
        EXPECT_EQ(520u, +view.record->dataLength[0]);
        CloseGifFile(gif);
    }
}

TEST(ContainerIndex, ScreenDescriptorFields) {
    struct Case { uint8_t packed; int hasColorMap, resolution, bitsPerPixel, colorCount; };
    // 0xF7 is 1 111 0 111 in bits: table present, resolution 7 + 1 = 8, size bits 7 + 1 = 8, so
    // 256 colours. 0x91 is 1 001 0 001, which gives 2, 2 and 4. 0x00 has no table but still
    // reports 1 bit and 2 colours.
    const Case cases[] = {{0x00, 0, 1, 1, 2}, {0xF7, 0x80, 8, 8, 256}, {0x91, 0x80, 2, 2, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.packed));
        // Width and height are little-endian and have unequal bytes, so 34 12 must read as 0x1234
        // and a swapped order would show.
        Bytes bytes = {'G', 'I', 'F', '8', '7', 'a', 0x34, 0x12, 0x02, 0x01, c.packed, 5, 0x31};
        if (c.hasColorMap) {
            for (int i = 0; i < c.colorCount; ++i) bytes.insert(bytes.end(), {0x10, 0x20, static_cast<uint8_t>(i)});
        }
        bytes.push_back(0x3B);
        HGLOBAL gif = Open(WriteFixture("screen.gif", bytes));
        ASSERT_NE(nullptr, gif);
        GifGlobalInfo g = GlobalOf(gif);
        EXPECT_EQ(0x1234, +g.screenWidth);
        EXPECT_EQ(0x0102, +g.screenHeight);
        EXPECT_EQ(5, +g.background);
        EXPECT_EQ(c.hasColorMap, +g.hasColorMap);
        EXPECT_EQ(c.resolution, +g.colorResolution);
        EXPECT_EQ(c.bitsPerPixel, +g.bitsPerPixel);
        EXPECT_EQ(c.colorCount, +g.colorCount);
        EXPECT_EQ(0, +g.imageCount);
        // red, green, blue in the file; blue, green, red in memory; the
        // rest of the map stays zero.
        Bytes expectedMap(768, 0);
        // With packed byte 0x00 colorCount is 2 although the file holds no table, so the loop also
        // tests hasColorMap and the expected map stays all zero.
        for (int i = 0; c.hasColorMap && i < c.colorCount; ++i) {
            expectedMap[3 * i] = static_cast<uint8_t>(i);
            expectedMap[3 * i + 1] = 0x20;
            expectedMap[3 * i + 2] = 0x10;
        }
        EXPECT_EQ(expectedMap, Bytes(g.colorMap, g.colorMap + 768));
        CloseGifFile(gif);
    }
}

TEST(ContainerIndex, TolerantWalkBetweenBlocks) {
    GifBuilder image;
    image.ImageDescriptor(0, 0, 2, 2).CompressedImage(2, Bytes(4, 1));
    GifBuilder b;
    b.Header("GIF89a", 2, 2, 1, {0, 0xFFFFFF});
    // None of the stray bytes 00, 00 and 7F starts a block, so the walk has to step over them one
    // at a time until it meets an image separator.
    b.Raw({0x00, 0x00, 0x7F}).Raw(image.bytes()).Raw({0x00}).Raw(image.bytes());
    // No trailer: the file ends after the second image's terminator.
    HGLOBAL gif = Open(WriteFixture("loose.gif", b.bytes()));
    ASSERT_NE(nullptr, gif);
    EXPECT_EQ(2, +GlobalOf(gif).imageCount);
    EXPECT_EQ(2, +LocalOf(gif, 1).width);
    CloseGifFile(gif);

    // A trailer ends the walk: what follows it is not looked at.
    b.Trailer().Raw(image.bytes());
    gif = Open(WriteFixture("after-trailer.gif", b.bytes()));
    ASSERT_NE(nullptr, gif);
    EXPECT_EQ(2, +GlobalOf(gif).imageCount);
    CloseGifFile(gif);
}

TEST(ContainerIndex, MoreThanAThousandImagesKeepsTheFirstThousand) {
    Outstanding before;
    GifBuilder b;
    b.Header("GIF89a", 2, 2, 1, {0, 0xFFFFFF});
    // Each image's left is its own number, so slot 999 holding 999 shows that the first thousand
    // are kept in order and the last two are dropped. The surplus is no error: the open still
    // gives GIF_OK.
    for (int i = 0; i < 1002; ++i) b.ImageDescriptor(static_cast<uint16_t>(i), 0, 2, 2).ImageData(2, {0x44, 0x01});
    b.Trailer();
    std::string path = WriteFixture("many.gif", b.bytes());
    HGLOBAL gif = Open(path);
    ASSERT_NE(nullptr, gif);
    EXPECT_EQ(GIF_OK, GifError());
    EXPECT_EQ(1000, +GlobalOf(gif).imageCount);
    EXPECT_EQ(999, +LocalOf(gif, 999).left);
    EXPECT_EQ(1, CloseGifFile(gif));
    EXPECT_EQ(1000, GetNumberOfImagesInGifFileW(Wide(path).c_str()));
    EXPECT_EQ("", before.Leftover()) << "1002 images";
}

TEST(ContainerIndex, CutFileKeepsWhatIsPresent) {
    // Two complete images, then a third whose data is cut.
    GifBuilder b;
    b.Header("GIF89a", 4, 4, 1, {0, 0xFFFFFF});
    b.ImageDescriptor(0, 0, 4, 4).ImageData(2, Bytes(20, 1));
    const size_t commentStart = b.size();
    b.Extension(0xFE, {Bytes(30, 'c')});
    b.ImageDescriptor(0, 0, 4, 4).ImageData(2, Bytes(20, 2));
    const size_t thirdStart = b.size();
    b.ImageDescriptor(1, 2, 3, 4, false, 2, {0x112233, 0x445566, 0x778899, 0xAABBCC});
    const size_t thirdData = b.size();
    b.ImageData(2, Bytes(300, 3));  // sub-blocks of 255 and 45
    const Bytes full = b.bytes();

    struct Case { const char *what; size_t length; int images; uint32_t thirdLength; };
    // An image counts as soon as its separator is read. In the comment case 3 skips introducer,
    // label and length byte, and the cut comes before the second image, leaving one. In the data
    // cases 2 skips the code size and the first length byte, so a cut 7 bytes into the second
    // sub-block leaves 255 + 7 = 262: only data bytes present are counted.
    const Case cases[] = {
        {"inside the comment", commentStart + 3 + 10, 1, 0},
        {"after a separator", thirdStart + 1, 3, 0},
        {"inside the descriptor", thirdStart + 5, 3, 0},
        {"inside the local table", thirdStart + 13, 3, 0},
        {"before the code size", thirdData, 3, 0},
        {"before a length byte", thirdData + 1, 3, 0},
        {"inside the first sub-block", thirdData + 2 + 100, 3, 100},
        {"inside the second sub-block", thirdData + 2 + 255 + 1 + 7, 3, 262},
        {"before the terminator", full.size() - 1, 3, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Outstanding before;
        HGLOBAL gif = Open(WriteFixture("cut.gif", Bytes(full.begin(), full.begin() + static_cast<long>(c.length))));
        ASSERT_NE(nullptr, gif);
        EXPECT_EQ(GIF_OK, GifError());
        EXPECT_EQ(c.images, +GlobalOf(gif).imageCount);
        // Slot 2 belongs to the third image, so its length means something only when that image
        // was reached.
        if (c.images == 3) {
            RecordView view(gif);
            EXPECT_EQ(c.thirdLength, +view.record->dataLength[2]);
        }
        CloseGifFile(gif);
        EXPECT_EQ("", before.Leftover()) << c.what;
    }
    // The cut descriptor keeps the bytes that arrived, the rest is zero.
    HGLOBAL gif = Open(WriteFixture("cut.gif", Bytes(full.begin(), full.begin() + static_cast<long>(thirdStart + 5))));
    ASSERT_NE(nullptr, gif);
    GifLocalInfo third = LocalOf(gif, 2);
    EXPECT_EQ(1, +third.left);
    EXPECT_EQ(2, +third.top);
    EXPECT_EQ(0, +third.width);
    EXPECT_EQ(0, +third.hasColorMap);
    CloseGifFile(gif);
}

TEST(ContainerIndex, FilesThatCannotBeIndexed) {
    GifBuilder valid;
    valid.Header("GIF89a", 2, 2, 2, {1, 2, 3, 4}).Trailer();
    const Bytes &v = valid.bytes();
    struct Case { const char *what; Bytes bytes; int code; };
    // Fewer than 6 bytes is an end of file, while 6 or more that do not match are a format error.
    // Unlike cuts among the blocks, a cut in the screen descriptor (12 of 13 bytes) or the global
    // table (11 of 12) fails the open.
    const Case cases[] = {
        {"empty", {}, GIF_ERR_EOF},
        {"shorter than a signature", {'G', 'I', 'F', '8', '9'}, GIF_ERR_EOF},
        {"lower-case signature", {'g', 'i', 'f', '8', '9', 'a', 2, 0, 2, 0, 0, 0, 0}, GIF_ERR_FORMAT},
        {"other version", {'G', 'I', 'F', '8', '8', 'a', 2, 0, 2, 0, 0, 0, 0}, GIF_ERR_FORMAT},
        {"not a GIF", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, GIF_ERR_FORMAT},
        {"signature only", Bytes(v.begin(), v.begin() + 6), GIF_ERR_EOF},
        {"short screen descriptor", Bytes(v.begin(), v.begin() + 12), GIF_ERR_EOF},
        {"short global table", Bytes(v.begin(), v.begin() + 13 + 11), GIF_ERR_EOF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Outstanding before;
        std::string path = WriteFixture("bad.gif", c.bytes);
        EXPECT_EQ(nullptr, Open(path));
        EXPECT_EQ(c.code, GifError());
        // The file exists, so this mode must refuse it like a plain read and not fall back to a
        // new, empty one.
        EXPECT_EQ(nullptr, Open(path, GIF_OPEN_READ_OR_NEW));
        EXPECT_EQ(c.code, GifError());
        EXPECT_EQ(-1, GetNumberOfImagesInGifFileW(Wide(path).c_str()));
        EXPECT_EQ(c.code, GifError());
        EXPECT_EQ("", before.Leftover()) << c.what;
    }
    Outstanding before;
    EXPECT_EQ(-1, GetNumberOfImagesInGifFileW(Wide(testing_support::TempPath("missing.gif")).c_str()));
    EXPECT_EQ(GIF_ERR_EOF, GifError());
    EXPECT_EQ("", before.Leftover()) << "missing file";
}

// The walk reads the file in large pieces: blocks, length bytes and cuts
// that fall on either side of a piece's end index as anywhere else.
TEST(ContainerIndex, CutsAroundTheWalksReadSizeAgreeWithAnIndependentWalk) {
    GifBuilder b;
    b.Header("GIF89a", 16, 8, 2, {0x102030, 0x405060, 0x708090, 0xA0B0C0});
    // Sub-blocks of 1..255 bytes, so that length bytes fall on every
    // offset, up to 600 bytes before the end of the first piece; the images
    // after them lie across it.
    std::vector<Bytes> comment;
    size_t commentBytes = 0;
    // The lengths run 1, 38, 75 and so on, and are never 0, which would end the comment early. The
    // last sub-block takes at most 256 bytes, so the comment ends more than 300 bytes before the
    // piece does and every cut below falls among the images.
    for (int i = 0; b.size() + commentBytes < wingif::kIndexReadBytes - 600; ++i) {
        comment.push_back(Bytes(1 + (i * 37) % 255, 'c'));
        commentBytes += 1 + comment.back().size();
    }
    b.Extension(0xFE, comment);
    // Pixels stay below 4, the range a minimum code size of 2 can express.
    for (int i = 0; i < 120; ++i) b.ImageDescriptor(0, 0, 16, 8).CompressedImage(2, Bytes(16 * 8, static_cast<uint8_t>(i % 4)));
    b.Trailer();
    const Bytes whole = b.bytes();
    constexpr size_t kPiece = wingif::kIndexReadBytes;
    // Keeps every cut, at most kPiece + 300, inside the built file, so the iterator range below is
    // valid and each file really is cut short.
    ASSERT_GT(whole.size(), kPiece + 1000);
    Outstanding before;
    // One byte at a time through 601 lengths, so files ending just before, exactly at and just
    // after the piece's end are all covered.
    for (size_t cut = kPiece - 300; cut <= kPiece + 300; ++cut) {
        Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        testing_support::GifWalk walk = testing_support::WalkGif(bytes);
        std::string path = WriteFixture("cut.gif", bytes);
        HGLOBAL gif = Open(path);
        ASSERT_NE(nullptr, gif) << cut;
        {
            RecordView view(gif);
            EXPECT_EQ(walk.images.size(), +view.record->global.imageCount) << cut;
            // Bounded by both counts, so a mismatch is reported by the check above without
            // indexing past either list.
            for (size_t i = 0; i < walk.images.size() && i < view.record->global.imageCount; ++i) {
                EXPECT_EQ(walk.images[i].dataOffset, static_cast<uint32_t>(view.record->dataOffset[i])) << cut << " " << i;
                EXPECT_EQ(walk.images[i].dataLength, +view.record->dataLength[i]) << cut << " " << i;
            }
        }
        CloseGifFile(gif);
    }
    EXPECT_EQ("", before.Leftover()) << "cuts";
}
