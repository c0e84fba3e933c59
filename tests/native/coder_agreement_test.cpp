// The production coders against the reference ones: on the same file or
// rows, both must give the same rows in the same order, the same bytes in
// the spare area behind the row, the same status, and (encoding) the same
// file. The decoders' hand-made streams are in decode_lzw_test.cpp, the
// corpus in corpus_sweep_test.cpp.
#include "codec/coding_context.h"
#include "coder_fixtures.h"
#include "coder_runner.h"
#include "generated_images.h"
#include "gif_builder.h"
#include "gif_walk.h"
#include "test_files.h"
#include "wingif_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using coder_test::DecodeRun;
using coder_test::DecodeWith;
using coder_test::ExpectSameDecode;
using testing_support::Bytes;
using testing_support::GifBuilder;
using testing_support::PackCodes;
using testing_support::WalkedImage;

namespace {

// A one-image file from raw code stream bytes.
std::string WriteImageFile(const std::string &name, int width, int height, int bitsPerPixel, uint8_t minCodeSize,
                           const Bytes &lzw, bool interlaced = false, int blockSize = 255) {
    GifBuilder b;
    b.Header("GIF89a", static_cast<uint16_t>(width), static_cast<uint16_t>(height), bitsPerPixel, {0x000000, 0xFFFFFF})
        .ImageDescriptor(0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height), interlaced)
        .ImageData(minCodeSize, lzw, blockSize)
        .Trailer();
    std::string path = testing_support::TempPath(name + ".gif");
    EXPECT_TRUE(testing_support::WriteFileBytes(path, b.bytes()));
    return path;
}

WalkedImage ImageOf(const std::string &path) {
    Bytes bytes;
    EXPECT_TRUE(testing_support::ReadFileBytes(path, &bytes));
    testing_support::GifWalk walk = testing_support::WalkGif(bytes);
    EXPECT_FALSE(walk.images.empty());
    return walk.images.empty() ? WalkedImage() : walk.images[0];
}


// ---- decoding --------------------------------------------------------------

// A table that fills and then goes on without a clear: codes keep their
// 12 bits, define nothing, and may name any entry, the last one included.
// Some strings grow long enough to be copied in several chunks.
TEST(DecoderAgreement, MatchesWhenTheTableStaysFull) {
    constexpr int kClear = 256, kEnd = 257;
    std::vector<std::pair<int, int>> codes = {{kClear, 9}};
    int width = 9, next = kClear + 2;
    bool first = true;
    auto put = [&](int code) {
        codes.push_back({code, width});
        if (first) {
            first = false;
            return;
        }
        if (next < 4096 && ++next == (1 << width) && width < 12) ++width;
    };
    for (int i = 0; next < 4096; ++i) put(i % 5 == 4 ? next - 3 : (i * 7) & 0xFF);
    for (int code : {4095, 300, 258, 4000, 17, 4095, 4094, 1000, 255, 2048}) put(code);
    codes.push_back({kEnd, width});
    std::string path = WriteImageFile("full-table", 64, 300, 8, 8, PackCodes(codes));
    DecodeRun reference = ExpectSameDecode(path, ImageOf(path));
    EXPECT_EQ(reference.status, GIF_OK);
}

// Where the data ends decides which codes still count: a terminator read
// with the first fill, one read by a later fill, and data that runs out of
// sub-blocks. Small sub-blocks and many fills move the edges around.
TEST(DecoderAgreement, MatchesAtEveryFillBoundary) {
    const int width = 173, height = 151;
    Bytes pixels = testing_support::NoiseIndices(static_cast<size_t>(width) * height, 99, 200);
    Bytes lzw = testing_support::LzwCompress(8, pixels);
    Bytes truncated(lzw.begin(), lzw.end() - 3);   // no end code, last codes cut
    for (int blockSize : {1, 2, 7, 100, 255}) {
        for (const Bytes *data : {&lzw, &truncated}) {
            SCOPED_TRACE(blockSize);
            std::string path = WriteImageFile("fills", width, height, 8, 8, *data, false, blockSize);
            DecodeRun reference = ExpectSameDecode(path, ImageOf(path));
            EXPECT_EQ(reference.status, GIF_OK);
            if (data == &lzw) EXPECT_EQ(reference.rows.order.size(), static_cast<size_t>(height));
        }
    }
}

// No end code, and the very last byte completes the last code, with the
// terminator read by the fill before: that code still counts.
TEST(DecoderAgreement, DecodesTheCodeThatTheLastByteCompletes) {
    constexpr int kCodes = 800;   // 9 bits each: 900 bytes, two fills
    std::vector<std::pair<int, int>> codes;
    int literals = 0;
    for (int i = 0; i < kCodes; ++i) {
        bool clear = i % 200 == 0;   // keeps every code 9 bits wide
        codes.push_back({clear ? 256 : i & 0xFF, 9});
        literals += clear ? 0 : 1;
    }
    std::string path = WriteImageFile("last-byte", 1, literals, 8, 8, PackCodes(codes));
    DecodeRun reference = ExpectSameDecode(path, ImageOf(path));
    EXPECT_EQ(reference.status, GIF_OK);
    EXPECT_EQ(reference.rows.order.size(), static_cast<size_t>(literals));
}

TEST(DecoderAgreement, MatchesOnCutFilesAndEarlyEnds) {
    const int width = 300, height = 400;
    Bytes pixels = testing_support::NoiseIndices(static_cast<size_t>(width) * height, 7, 256);
    std::string path = WriteImageFile("cut", width, height, 8, 8, testing_support::LzwCompress(8, pixels));
    WalkedImage image = ImageOf(path);
    Bytes whole;
    ASSERT_TRUE(testing_support::ReadFileBytes(path, &whole));
    // Cut inside the first fill, inside later fills and sub-blocks, and
    // inside the terminator and trailer (which the data needs not).
    for (size_t keep : {size_t{image.dataOffset} + 1, size_t{image.dataOffset} + 100, size_t{image.dataOffset} + 40000,
                        size_t{image.dataOffset} + 100000, whole.size() - 2, whole.size() - 1}) {
        SCOPED_TRACE(keep);
        std::string cut = testing_support::TempPath("cut-short.gif");
        ASSERT_TRUE(testing_support::WriteFileBytes(cut, Bytes(whole.begin(), whole.begin() + keep)));
        ExpectSameDecode(cut, image);
    }
    // A callback that answers GIF_ERR_INDEX ends the image as a success;
    // any other non-zero answer (7 here) is the decode's status.
    for (int stopValue : {GIF_ERR_INDEX, 7}) {
        for (int stopAt : {0, 10, height - 1}) {
            DecodeRun reference = ExpectSameDecode(path, image, stopAt, stopValue);
            EXPECT_EQ(wingif::GifErrorOf(reference.status, stopValue), stopValue == GIF_ERR_INDEX ? GIF_OK : stopValue);
            EXPECT_EQ(reference.rows.order.size(), static_cast<size_t>(stopAt + 1));
        }
    }
}

// The production decoder reads a fill in a few large reads, where the
// reference one reads each length byte and sub-block on its own; a failed
// read must still end the decode as a cut file does: with kStatusEof,
// after the rows of every complete sub-block read before it, so that a
// later failure never gives fewer rows than an earlier one.
TEST(DecoderAgreement, FailedReadsEndLikeACutFile) {
    const int width = 300, height = 400;
    Bytes pixels = testing_support::NoiseIndices(static_cast<size_t>(width) * height, 8, 256);
    std::string path = WriteImageFile("reads", width, height, 8, 8, testing_support::LzwCompress(8, pixels));
    WalkedImage image = ImageOf(path);
    DecodeRun clean = DecodeWith(wingif::RunDecoder, path, image);
    ASSERT_EQ(clean.status, wingif::kStatusOk);
    long before = host::ReadCalls();
    DecodeWith(wingif::RunDecoder, path, image);
    const long reads = host::ReadCalls() - before;
    EXPECT_LT(reads, 60);   // a few per fill, not two per sub-block
    std::vector<int> statuses;
    std::vector<size_t> rows;
    for (long n = 1; n <= reads; ++n) {
        SCOPED_TRACE(n);
        DecodeRun failed = DecodeWith(wingif::RunDecoder, path, image, -1, 0, n);
        statuses.push_back(failed.status);
        rows.push_back(failed.rows.rows.size());
        ASSERT_LE(failed.rows.rows.size(), clean.rows.rows.size());
        EXPECT_TRUE(std::equal(failed.rows.rows.begin(), failed.rows.rows.end(), clean.rows.rows.begin()));
        EXPECT_EQ(host::OpenFiles(), 0);
    }
    // Read 1 is the code size byte; the first fill's reads follow, then the
    // later fills'.
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_TRUE(std::all_of(statuses.begin(), statuses.end(), [](int s) { return s == wingif::kStatusEof; }));
    EXPECT_EQ(0u, rows[0]);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    EXPECT_GT(rows.back(), rows[1]);
}

// Random streams over a few shapes: mostly garbage codes after a valid
// prefix, which reach every odd path of both decoders.
TEST(DecoderAgreement, MatchesOnRandomStreams) {
    testing_support::Random random;
    for (int round = 0; round < 400; ++round) {
        int minCodeSize = static_cast<int>(random.Next() % 12);
        int bits = minCodeSize <= 1 ? 1 : (minCodeSize <= 4 ? 4 : 8);
        int width = 1 + static_cast<int>(random.Next() % 40);
        int height = 1 + static_cast<int>(random.Next() % 40);
        Bytes lzw = testing_support::NoiseIndices(1 + random.Next() % 3000, random.Next(), 256);
        if (round % 2) {
            Bytes good = testing_support::LzwCompress(static_cast<uint8_t>(std::max(2, minCodeSize)),
                                                      testing_support::NoiseIndices(static_cast<size_t>(width) * height / 2, random.Next(),
                                                            1 << std::min(bits, std::max(2, minCodeSize))));
            lzw.insert(lzw.begin(), good.begin(), good.end() - 2);
        }
        std::string path = WriteImageFile("random", width, height, bits, static_cast<uint8_t>(minCodeSize), lzw,
                                          random.Next() % 2 == 0, 1 + static_cast<int>(random.Next() % 255));
        SCOPED_TRACE(round);
        ExpectSameDecode(path, ImageOf(path));
        testing_support::RemoveFile(path);
    }
}

// ---- encoding --------------------------------------------------------------

struct EncodeOutcome {
    int status = -1;
    Bytes file;
    std::vector<int> rowsAsked;
};

struct RowSource {
    testing_support::IndexRows rows;
    int stopAtCall = -1;
    int stopValue = 0;
    std::vector<int> asked;
};

int WINAPI SupplyRow(BYTE *line, int row, void *context) {
    RowSource *s = static_cast<RowSource *>(context);
    int call = static_cast<int>(s->asked.size());
    s->asked.push_back(row);
    testing_support::FillRowFromIndices(line, row, &s->rows);
    return call == s->stopAtCall ? s->stopValue : 0;
}

EncodeOutcome Encode(testing_support::Coder encode, const Bytes &pixels, int width, int height, int depth,
                     int stopAtCall, int stopValue, long failWrite) {
    EncodeOutcome o;
    RowSource source{{pixels.data(), width, depth}, stopAtCall, stopValue, {}};
    std::string path = testing_support::TempPath("encoded.gif");
    if (failWrite) host::FailWrite(failWrite);
    o.status = testing_support::EncodeImageWith(encode, path, width, height, depth, SupplyRow, &source);
    host::ClearFaults();
    testing_support::ReadFileBytes(path, &o.file);
    testing_support::RemoveFile(path);
    o.rowsAsked = source.asked;
    return o;
}

EncodeOutcome ExpectSameEncode(const Bytes &pixels, int width, int height, int depth, int stopAtCall = -1,
                               int stopValue = 0, long failWrite = 0) {
    testing_support::Outstanding before;
    EncodeOutcome reference =
        Encode(wingif::reference::RunReferenceEncoder, pixels, width, height, depth, stopAtCall, stopValue, failWrite);
    EncodeOutcome production = Encode(wingif::RunEncoder, pixels, width, height, depth, stopAtCall, stopValue, failWrite);
    EXPECT_EQ(reference.status, production.status);
    EXPECT_EQ(reference.rowsAsked, production.rowsAsked);
    EXPECT_EQ(reference.file.size(), production.file.size());
    EXPECT_TRUE(reference.file == production.file) << "files differ";
    EXPECT_EQ("", before.Leftover());
    return reference;
}

TEST(EncoderAgreement, WritesTheSameBytes) {
    struct Shape {
        int width, height, depth, levels;
    };
    // Widths that end rows inside a byte, tables that fill many times, and
    // output beyond one data area (kMaxDataArea bytes).
    const Shape shapes[] = {{1, 1, 8, 256}, {2, 1, 8, 1},    {3, 5, 4, 16},    {10, 7, 1, 2},    {13, 9, 4, 3},
                            {640, 480, 8, 256}, {333, 200, 8, 7}, {1001, 97, 1, 2}, {517, 301, 4, 16}, {4096, 30, 8, 2}};
    uint32_t seed = 5;
    for (const Shape &s : shapes) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << "@" << s.depth);
        Bytes pixels = testing_support::NoiseIndices(static_cast<size_t>(s.width) * s.height, seed++, s.levels);
        EXPECT_EQ(ExpectSameEncode(pixels, s.width, s.height, s.depth).status, wingif::kStatusOk);
    }
    // Flat and photo-like art: long strings and sparse tables.
    Bytes flat = testing_support::FlatArtIndices(1024, 300);
    EXPECT_EQ(ExpectSameEncode(flat, 1024, 300, 8).status, wingif::kStatusOk);
    Bytes photo = testing_support::PhotoLikeIndices(777, 333);
    EXPECT_EQ(ExpectSameEncode(photo, 777, 333, 8).status, wingif::kStatusOk);
}

// Rows of very different strings, in a random order: noise, runs of a few
// colours, flat stretches. The encoder picks its way of coding row by row
// from the row before, and moves its strings once the first rows show
// short strings; every change of way must leave the same file.
Bytes MixedRows(int width, int height, int levels, uint32_t seed) {
    Bytes pixels(static_cast<size_t>(width) * height);
    testing_support::Random random;
    random.state = seed;
    auto next = [&random] { return random.Next(); };
    for (int row = 0; row < height; ++row) {
        uint8_t *line = &pixels[static_cast<size_t>(row) * width];
        const uint32_t kind = next() % 3;
        for (int i = 0; i < width;) {
            const int length = kind == 0 ? 1 : kind == 1 ? 1 + static_cast<int>(next() % 5) : 40 + static_cast<int>(next() % 200);
            const uint8_t colour = static_cast<uint8_t>(kind == 2 ? next() % 3 : next() % levels);
            for (int k = 0; k < length && i < width; ++k) line[i++] = colour;
        }
    }
    return pixels;
}

TEST(EncoderAgreement, WritesTheSameBytesWhateverTheRows) {
    struct Shape {
        int width, height, depth, levels;
    };
    // Short rows switch often; the first rows decide the table early or late.
    const Shape shapes[] = {{300, 700, 8, 256}, {37, 900, 8, 64}, {2100, 40, 8, 256}, {500, 400, 4, 16}, {1200, 300, 1, 2},
                            {64, 2000, 8, 5}};
    uint32_t seed = 77;
    for (const Shape &s : shapes) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << "@" << s.depth);
        Bytes pixels = MixedRows(s.width, s.height, s.levels, seed++);
        EXPECT_EQ(ExpectSameEncode(pixels, s.width, s.height, s.depth).status, wingif::kStatusOk);
    }
}

TEST(EncoderAgreement, FailsTheSameWay) {
    const int width = 700, height = 200;
    Bytes pixels = testing_support::NoiseIndices(static_cast<size_t>(width) * height, 11, 256);   // several data areas
    for (int stopValue : {GIF_ERR_INDEX, 7})
        for (int stopAt : {0, 1, 50, height - 1}) {
            SCOPED_TRACE(testing::Message() << "stop " << stopValue << " at " << stopAt);
            ExpectSameEncode(pixels, width, height, 8, stopAt, stopValue);
        }
    // A failed write: kStatusCodec while the encode runs, kStatusEof at the
    // last sub-blocks, and the file holds the bytes of the writes before
    // it, a cut of the clean file. The reference encoder writes the code
    // size byte, then a length byte and a sub-block at a time; the
    // production one writes a whole data area (its sub-blocks with their
    // length bytes) at a time.
    const Bytes clean = ExpectSameEncode(pixels, width, height, 8).file;
    auto expectCut = [&](const EncodeOutcome &failed) {
        ASSERT_LT(failed.file.size(), clean.size());
        EXPECT_TRUE(std::equal(failed.file.begin(), failed.file.end(), clean.begin()));
    };
    for (long failWrite : {1L, 2L, 3L, 200L, 257L, 258L, 300L}) {
        SCOPED_TRACE(testing::Message() << "reference, write " << failWrite);
        EncodeOutcome failed = Encode(wingif::reference::RunReferenceEncoder, pixels, width, height, 8, -1, 0, failWrite);
        EXPECT_EQ(failed.status, wingif::kStatusCodec);
        expectCut(failed);
    }
    const testing_support::Outstanding held;
    long before = host::WriteCalls();
    Encode(wingif::RunEncoder, pixels, width, height, 8, -1, 0, 0);
    // The code size byte, the full areas, the last area, the ending.
    const long writes = host::WriteCalls() - before;
    const long areas = writes - 3;
    ASSERT_GE(areas, 3);
    const size_t kAreaBytes = wingif::kMaxDataArea + 129;
    for (long n = 1; n <= writes; ++n) {
        SCOPED_TRACE(testing::Message() << "production, write " << n);
        EncodeOutcome failed = Encode(wingif::RunEncoder, pixels, width, height, 8, -1, 0, n);
        EXPECT_EQ("", held.Leftover());
        if (n == writes) {   // the ending, which the harness does not check
            EXPECT_EQ(failed.status, wingif::kStatusOk);
            continue;
        }
        EXPECT_EQ(failed.status, n == writes - 1 ? wingif::kStatusEof : wingif::kStatusCodec);
        expectCut(failed);
        EXPECT_EQ(failed.file.size(), n == 1 ? 0 : 1 + static_cast<size_t>(n - 2) * kAreaBytes);
    }
    // No row, and rows without pixels.
    EXPECT_EQ(ExpectSameEncode(pixels, width, 0, 8).status, wingif::kStatusNoMoreRows);
    EXPECT_EQ(ExpectSameEncode(pixels, 0, 5, 8).status, wingif::kStatusCodec);
}

}  // namespace
