// The LZW decoder on hand-made code streams: table growth, clears, the
// leniencies towards unusual streams, streams without an end code, and the
// streams it rejects.
#include "decode_fixtures.h"

#include <random>

namespace {

using namespace decode_test;
using testing_support::LzwCompress;
using testing_support::PackCodes;

struct StreamCase {
    const char *name;
    int minCodeSize;
    Bytes data;
    uint16_t width;
    BOOL result;
    int error;
    std::vector<int> pixels;   // of the rows delivered, in order
};

// One row of `width` pixels at 8 bits, so that every pixel shows as decoded.
TEST(DecodeLzw, HandMadeStreams) {
    const std::vector<StreamCase> cases = {
        {"code not yet defined: previous string plus its first pixel", 2,
         PackCodes({{4, 3}, {1, 3}, {6, 3}, {5, 3}}), 3, TRUE, GIF_OK, {1, 1, 1}},
        {"clear then end: no pixel, no row", 2, PackCodes({{4, 3}, {5, 3}}), 3, TRUE, GIF_OK, {}},
        {"two clears act as one", 2, PackCodes({{4, 3}, {4, 3}, {1, 3}, {6, 3}, {5, 3}}), 3, TRUE, GIF_OK, {1, 1, 1}},
        {"no leading clear: the first code is a pixel", 2, PackCodes({{1, 3}, {6, 3}, {5, 3}}), 3, TRUE, GIF_OK, {1, 1, 1}},
        {"no leading clear, then a defined string", 2, PackCodes({{2, 3}, {3, 3}, {6, 3}, {5, 3}}), 4, TRUE, GIF_OK,
         {2, 3, 2, 3}},
        {"code above the next code expands as the next code", 2, PackCodes({{4, 3}, {1, 3}, {7, 3}, {5, 3}}), 3, TRUE,
         GIF_OK, {1, 1, 1}},
        {"code after a clear is a pixel without range check", 2, PackCodes({{4, 3}, {6, 3}, {5, 3}}), 1, TRUE, GIF_OK,
         {6}},
        {"code after a clear keeps its low 8 bits", 9, PackCodes({{512, 10}, {300, 10}, {513, 10}}), 1, TRUE, GIF_OK,
         {300 & 0xFF}},
        {"minimum code size 1: 2-bit codes, no entries", 1, PackCodes({{2, 2}, {1, 2}, {0, 2}, {1, 2}, {3, 2}}), 3, TRUE,
         GIF_OK, {1, 0, 1}},
        // Clear code 1, end code 2 unreachable in 1 bit: the padding bits
        // decode as pixels until the data runs out.
        {"minimum code size 0: 1-bit codes until the data ends", 0, PackCodes({{1, 1}, {0, 1}}), 7, TRUE, GIF_OK,
         {0, 0, 0, 0, 0, 0, 0}},
        {"minimum code size 12 is rejected before any row", 12, PackCodes({{4096, 13}, {1, 13}, {4097, 13}}), 1, FALSE,
         GIF_ERR_CODEC, {}},
        {"minimum code size 255 is rejected", 255, PackCodes({{0, 8}}), 1, FALSE, GIF_ERR_CODEC, {}},
        // Entry 6 is defined with prefix 6 (the code after the clear), so
        // its string never ends: the stack fills and the decode fails
        // before the row of 5 pixels is complete.
        {"a looping table fails with 9", 2, PackCodes({{4, 3}, {6, 3}, {6, 3}, {6, 3}, {5, 3}}), 5, FALSE,
         GIF_ERR_CODEC, {}},
        // The same codes for an image of 2 pixels: complete after the
        // second code, so the looping third one is never read.
        {"junk after the last pixel is not read", 2, PackCodes({{4, 3}, {6, 3}, {6, 3}, {6, 3}, {5, 3}}), 2, TRUE,
         GIF_OK, {6, 0}},
        {"codes above the next entry after the last pixel", 2, PackCodes({{4, 3}, {1, 3}, {1, 3}, {7, 3}, {7, 3}}), 2,
         TRUE, GIF_OK, {1, 1}},
        {"no data at all: success without a row", 2, {}, 3, TRUE, GIF_OK, {}},
        {"data without an end code ends with the data", 8, PackCodes({{256, 9}, {10, 9}, {11, 9}, {258, 9}}), 4,
         TRUE, GIF_OK, {10, 11, 10, 11}},
    };
    for (const auto &c : cases) {
        ImageShape shape;
        shape.width = c.width;
        Decoded d = DecodeFile(OneImageFile(shape, static_cast<uint8_t>(c.minCodeSize), c.data));
        EXPECT_EQ(c.result, d.result) << c.name;
        EXPECT_EQ(c.error, d.error) << c.name;
        EXPECT_EQ(c.pixels, DeliveredPixels(d.rows)) << c.name;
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
    EXPECT_EQ(expected, DeliveredPixels(d.rows));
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
        EXPECT_EQ(expected, DeliveredPixels(d.rows)) << blockSize;
    }
}

}  // namespace
