// The LZW decoder on hand-made code streams: table growth, clears, the
// leniencies towards unusual streams, streams without an end code, and the
// streams it rejects.
#include "coder_fixtures.h"
#include "decode_fixtures.h"
#include "gif_walk.h"

#include "common/quirks.h"

#include <random>

namespace {

using namespace decode_test;
using testing_support::LzwCompress;

// A hand-made code stream, its image and what a decode of it gives.
struct StreamCase {
    const char *name;
    uint16_t width, height;
    int bits;                                // of the global table: sets the row depth
    int minCodeSize;
    std::vector<std::pair<int, int>> codes;   // {code, width}; none: no data at all
    int error;                               // DecodeGifImage's code, also the coders' status
    std::vector<int> pixels;                 // of the rows delivered, in order
    bool interlaced = false;
    std::vector<int> order = {};             // rows in delivery order, when not 0, 1, 2, ...
};

// The decoder's leniencies towards unusual streams and the streams it
// rejects, each through DecodeGifImage and through both coders directly
// (the production decoder must match the reference one byte for byte).
TEST(DecodeLzw, HandMadeStreams) {
    const std::vector<StreamCase> cases = {
        {"code not yet defined: previous string plus its first pixel", 3, 1, 2, 2,
         {{4, 3}, {1, 3}, {6, 3}, {5, 3}}, GIF_OK, {1, 1, 1}},
        {"clear then end: no pixel, no row", 3, 1, 8, 2, {{4, 3}, {5, 3}}, GIF_OK, {}},
        {"two clears act as one", 3, 1, 8, 2, {{4, 3}, {4, 3}, {1, 3}, {6, 3}, {5, 3}}, GIF_OK, {1, 1, 1}},
        {"no leading clear: the first code is a pixel", 3, 1, 8, 2, {{1, 3}, {6, 3}, {5, 3}}, GIF_OK, {1, 1, 1}},
        {"no leading clear, then a defined string", 4, 1, 8, 2, {{2, 3}, {3, 3}, {6, 3}, {5, 3}}, GIF_OK,
         {2, 3, 2, 3}},
        // The codes after the first two are written a bit wider than they
        // are read, so the bits regroup: 6, then 14 (not yet defined).
        {"no leading clear, strings over two rows", 3, 2, 2, 2, {{1, 3}, {0, 3}, {6, 4}, {7, 4}, {5, 4}}, GIF_OK,
         {1, 0, 1, 0, 1, 0}},
        // The first code 6 is a pixel; the next 6, not yet defined, walks
        // the zeroed entry 6 and adds its first pixel.
        {"no leading clear, a first code above the literals", 4, 1, 2, 2, {{6, 3}, {6, 3}, {5, 4}}, GIF_OK,
         {6, 0, 0, 6}},
        {"code above the next code expands as the next code", 4, 1, 2, 2, {{4, 3}, {1, 3}, {7, 3}, {0, 3}, {5, 4}},
         GIF_OK, {1, 1, 1, 0}},
        {"code after a clear is a pixel without range check", 1, 1, 8, 2, {{4, 3}, {6, 3}, {5, 3}}, GIF_OK, {6}},
        {"code after a clear keeps its low 8 bits", 1, 1, 8, 9, {{512, 10}, {300, 10}, {513, 10}}, GIF_OK,
         {300 & 0xFF}},
        // The code after a clear names an entry: a pixel (its low 8 bits),
        // and the string after it walks that entry of the zeroed table.
        {"code after a clear above the literals", 4, 1, 2, 2, {{4, 3}, {7, 3}, {6, 3}, {1, 3}, {5, 4}}, GIF_OK,
         {7, 0, 0, 7}},
        // An entry of the table before the clear, reached from the code
        // after it: 7 is still [0,1] when the new table walks it.
        {"stale entry after a clear", 6, 2, 2, 2,
         {{4, 3}, {1, 3}, {0, 3}, {6, 3}, {4, 4}, {7, 3}, {7, 3}, {6, 3}, {5, 4}}, GIF_OK, {1, 0, 1, 0, 7, 0}},
        {"pixels past the last row are dropped", 2, 1, 2, 2, {{4, 3}, {1, 3}, {0, 3}, {1, 3}, {0, 4}, {5, 4}}, GIF_OK,
         {1, 0}},
        // Pixel 3 at 1 bit per pixel is masked to 1; 31, 17 and 30 at 4
        // bits to 15, 1 and 14.
        {"pixels masked to 1 bit", 3, 1, 1, 2, {{4, 3}, {3, 3}, {0, 3}, {3, 3}, {5, 4}}, GIF_OK, {1, 0, 1}},
        {"pixels masked to 4 bits", 3, 1, 4, 5, {{32, 6}, {31, 6}, {17, 6}, {30, 6}, {33, 6}}, GIF_OK, {15, 1, 14}},
        {"minimum code size 1: 2-bit codes, no entries", 4, 1, 1, 1,
         {{2, 2}, {1, 2}, {0, 2}, {1, 2}, {1, 2}, {3, 2}}, GIF_OK, {1, 0, 1, 1}},
        // Clear code 1, end code 2 unreachable in 1 bit: the padding bits
        // decode as pixels until the data runs out.
        {"minimum code size 0: 1-bit codes until the data ends", 7, 1, 8, 0, {{1, 1}, {0, 1}}, GIF_OK,
         {0, 0, 0, 0, 0, 0, 0}},
        {"minimum code size 12 is rejected before any row", 1, 1, 8, 12, {{4096, 13}, {1, 13}, {4097, 13}},
         GIF_ERR_CODEC, {}},
        {"minimum code size 255 is rejected", 1, 1, 8, 255, {{0, 8}}, GIF_ERR_CODEC, {}},
        // Entry 6 is defined with prefix 6 (the code after the clear), so
        // its string never ends: the stack fills and the decode fails
        // before the row of 5 pixels is complete.
        {"a looping table fails with GIF_ERR_CODEC", 5, 1, 8, 2, {{4, 3}, {6, 3}, {6, 3}, {6, 3}, {5, 3}},
         GIF_ERR_CODEC, {}},
        // The same codes for an image of 2 pixels: complete after the
        // second code, so the looping third one is never read.
        {"junk after the last pixel is not read", 2, 1, 8, 2, {{4, 3}, {6, 3}, {6, 3}, {6, 3}, {5, 3}}, GIF_OK,
         {6, 0}},
        {"codes above the next entry after the last pixel", 2, 1, 8, 2, {{4, 3}, {1, 3}, {1, 3}, {7, 3}, {7, 3}},
         GIF_OK, {1, 1}},
        // The same loop met inside the first row of a large image.
        {"a looping table fails before the first row", 64, 64, 2, 2, {{4, 3}, {6, 3}, {0, 3}, {6, 3}, {5, 3}},
         GIF_ERR_CODEC, {}},
        {"no data at all: success without a row", 3, 1, 8, 2, {}, GIF_OK, {}},
        {"data without an end code ends with the data", 4, 1, 8, 8, {{256, 9}, {10, 9}, {11, 9}, {258, 9}}, GIF_OK,
         {10, 11, 10, 11}},
        {"interlaced rows come in pass order", 2, 5, 8, 8,
         {{256, 9}, {1, 9}, {2, 9}, {3, 9}, {4, 9}, {5, 9}, {6, 9}, {7, 9}, {8, 9}, {9, 9}, {10, 9}, {257, 9}}, GIF_OK,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, true, {0, 4, 2, 1, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImageShape shape;
        shape.width = c.width;
        shape.height = c.height;
        shape.bits = c.bits;
        shape.interlaced = c.interlaced;
        const Bytes file = OneImageFile(shape, static_cast<uint8_t>(c.minCodeSize), testing_support::PackCodes(c.codes));
        std::vector<int> order = c.order;
        if (order.empty())
            for (size_t row = 0; row < c.pixels.size() / c.width; ++row) order.push_back(static_cast<int>(row));

        Decoded d = DecodeFile(file);
        EXPECT_EQ(c.error == GIF_OK, d.result != FALSE);
        EXPECT_EQ(c.error, d.error);
        EXPECT_EQ(c.pixels, d.rows.DeliveredPixels());
        EXPECT_EQ(order, d.rows.order);

        const coder_test::DecodeRun reference =
            coder_test::ExpectSameDecode(WriteTemp("stream.gif", file), testing_support::WalkGif(file).images.at(0));
        EXPECT_EQ(c.error, wingif::GifErrorOf(reference.status, 0));
        EXPECT_EQ(c.pixels, reference.rows.DeliveredPixels());
    }
}

// Each decoder quirk (common/quirks.h) on a stream that needs it: with the
// quirk the rows above, without it a broken stream before any row.
TEST(DecodeLzw, TheDecoderQuirksSwitchedOff) {
    struct Case {
        const char *name;
        wingif::Quirk quirk;
        uint16_t width;
        int bits;
        std::vector<std::pair<int, int>> codes;   // at minimum code size 2
        std::vector<int> pixels;
    } cases[] = {
        {"no leading clear", wingif::kQuirkNoLeadingClear, 3, 8, {{1, 3}, {6, 3}, {5, 3}}, {1, 1, 1}},
        {"an entry's code right after a clear", wingif::kQuirkAnyCodeAfterClear, 4, 2, {{4, 3}, {6, 3}, {6, 3}, {5, 4}},
         {6, 0, 0, 6}},
        {"a code above the next one", wingif::kQuirkCodeAboveNext, 4, 2, {{4, 3}, {1, 3}, {7, 3}, {0, 3}, {5, 4}},
         {1, 1, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImageShape shape;
        shape.width = c.width;
        shape.height = 1;
        shape.bits = c.bits;
        const Bytes file = OneImageFile(shape, 2, testing_support::PackCodes(c.codes));
        const std::string path = WriteTemp("quirk.gif", file);
        const testing_support::WalkedImage image = testing_support::WalkGif(file).images.at(0);
        for (const uint32_t off : {wingif::kAllQuirksOn, static_cast<uint32_t>(c.quirk)}) {
            RowCollector rows;
            rows.Prepare(image.width, image.height, testing_support::RowDepthFor(image.bitsPerPixel));
            const int status = testing_support::DecodeImageWith(wingif::RunDecoder, path, image, &RowCollector::Callback,
                                                                &rows, off);
            EXPECT_EQ(off ? wingif::kStatusCodec : wingif::kStatusOk, status) << off;
            EXPECT_EQ(off ? std::vector<int>() : c.pixels, rows.DeliveredPixels()) << off;
        }
    }
}

// Streams of the standard encoder for every usable minimum code size: the
// codes widen from minCodeSize + 1 up to 12 bits and restart at each
// clear the encoder emits once its table is full.
TEST(DecodeLzw, RoundTripsTheStandardEncoderAtEveryCodeSize) {
    std::mt19937 random(7);
    for (int minCodeSize = 2; minCodeSize <= 11; ++minCodeSize) {
        const int values = minCodeSize < 8 ? 1 << minCodeSize : 256;
        ImageShape shape;
        shape.width = 300;
        shape.height = 100;
        Bytes pixels(static_cast<size_t>(shape.width) * shape.height);
        // Runs make long strings, noise fills the table quickly.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i % 997 < 500 ? (i / 40) % values : random() % values);
        Decoded d = DecodeFile(OneImageFile(shape, static_cast<uint8_t>(minCodeSize), LzwCompress(minCodeSize, pixels)));
        EXPECT_TRUE(d.result) << minCodeSize;
        EXPECT_EQ(GIF_OK, d.error) << minCodeSize;
        EXPECT_TRUE(pixels == d.rows.Raster()) << minCodeSize;
    }
}

// At 12 bits with entry 4095 defined, codes go on without new entries
// until a clear, which restarts at 9 bits.
TEST(DecodeLzw, FullTableWaitsForADeferredClear) {
    CodeStream s(8);
    std::vector<int> expected;
    s.Clear();
    const int literals = 4096 - 258 + 1;   // the first defines no entry
    for (int i = 0; i < literals; ++i) {
        s.Code(i % 256);
        expected.push_back(i % 256);
    }
    ASSERT_EQ(4096, s.next());
    ASSERT_EQ(12, s.width());
    // Entry 4095 is the last two literals; 17 is a plain pixel.
    s.Code(4095).Code(17);
    expected.insert(expected.end(), {(literals - 2) % 256, (literals - 1) % 256, 17});
    s.Clear().Code(7).Code(258).End();
    ASSERT_EQ(9, s.width());
    expected.insert(expected.end(), {7, 7, 7});

    ImageShape shape;
    shape.width = static_cast<uint16_t>(expected.size());
    Decoded d = DecodeFile(OneImageFile(shape, 8, s.bytes()));
    EXPECT_TRUE(d.result);
    EXPECT_EQ(expected, d.rows.DeliveredPixels());
}

// A stream of 600 bytes in sub-blocks of 255: the second fill reads the
// last 90 bytes and the terminator. At 3-bit codes the last byte holds the
// end of the last pixel code and the whole end code; that pixel must
// still be decoded, with the end code or without it.
TEST(DecodeLzw, LastByteCompletesTheLastCodeAfterTheFinalFill) {
    for (bool withEnd : {true, false}) {
        CodeStream s(2);
        Bytes pixels;
        for (int group = 0; group < 533; ++group) {
            uint8_t a = static_cast<uint8_t>(group % 4), b = static_cast<uint8_t>((group / 4) % 4);
            s.Clear().Code(a).Code(b);   // 3 bits throughout: entry 6 at most
            pixels.push_back(a);
            pixels.push_back(b);
        }
        if (withEnd) s.End();
        Bytes data = s.bytes();
        ASSERT_EQ(600u, data.size());
        ImageShape shape;
        shape.width = 26;
        shape.height = 41;   // 1066 pixels, every one of them
        Decoded d = DecodeFile(OneImageFile(shape, 2, data));
        EXPECT_TRUE(d.result) << withEnd;
        EXPECT_EQ(41u, d.rows.order.size()) << withEnd;
        EXPECT_TRUE(pixels == d.rows.Raster()) << withEnd;
    }
}

// Small images: the first fill takes all the data and stops before the
// terminator, which the next fill reads; every code the bits hold is
// decoded first.
TEST(DecodeLzw, MissingEndCodeInASingleFill) {
    for (int blockSize : {255, 7, 1}) {
        CodeStream s(8);
        s.Clear();
        std::vector<int> expected;
        for (int i = 0; i < 20; ++i) {
            s.Code(200 + i);
            expected.push_back(200 + i);
        }
        ImageShape shape;
        shape.width = 20;
        shape.blockSize = blockSize;
        Decoded d = DecodeFile(OneImageFile(shape, 8, s.bytes()));
        EXPECT_TRUE(d.result) << blockSize;
        EXPECT_EQ(expected, d.rows.DeliveredPixels()) << blockSize;
    }
}

}  // namespace
