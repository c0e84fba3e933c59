// The production coders against the reference ones: on the same file or rows, both
// must give the same rows in the same order, the same bytes in the spare
// area behind the row, the same status, and (encoding) the same file.
#include "../../bench/codec_harness.h"
#include "gif_builder.h"
#include "test_files.h"
#include "wingif_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using bench_support::Bytes;
using bench_support::GifImage;
using testing_support::GifBuilder;

namespace {

// Every row handed over, with the spare bytes behind it, and an optional
// early end.
struct Recorder {
    int rowBytes = 0;
    int stopAtCall = -1;   // the call (0-based) that returns stopValue
    int stopValue = 0;
    std::vector<int> indices;
    std::vector<Bytes> rows;
};

int WINAPI RecordRow(BYTE *line, int row, void *context) {
    Recorder *r = static_cast<Recorder *>(context);
    int call = static_cast<int>(r->indices.size());
    r->indices.push_back(row);
    r->rows.emplace_back(line, line + r->rowBytes + wingif::kRowSpare);
    return call == r->stopAtCall ? r->stopValue : 0;
}

struct Outcome {
    int status = -1;
    Recorder recorder;
};

Outcome Decode(bench_support::Runner run, const std::string &path, const GifImage &image, int stopAtCall = -1,
               int stopValue = 0, long failRead = 0) {
    Outcome o;
    o.recorder.rowBytes = (wingif::CodecPixelDepth(image.bitsPerPixel) * image.width + 7) / 8;
    o.recorder.stopAtCall = stopAtCall;
    o.recorder.stopValue = stopValue;
    if (failRead) host::FailRead(failRead);
    o.status = bench_support::DecodeImageWith(run, path, image, RecordRow, &o.recorder);
    host::ClearFaults();
    return o;
}

// Decodes with both coders and expects the same; returns the plain result.
Outcome ExpectSameDecode(const std::string &path, const GifImage &image, int stopAtCall = -1, int stopValue = 0,
                         long failRead = 0) {
    GifError();   // the thread's record exists before the count
    const long blocks = host::OutstandingBlocks();
    Outcome plain = Decode(wingif::reference::RunReferenceDecoder, path, image, stopAtCall, stopValue, failRead);
    Outcome fast = Decode(wingif::RunDecoder, path, image, stopAtCall, stopValue, failRead);
    EXPECT_EQ(plain.status, fast.status) << path;
    EXPECT_EQ(plain.recorder.indices, fast.recorder.indices) << path;
    EXPECT_TRUE(plain.recorder.rows == fast.recorder.rows) << path << ": rows differ";
    for (size_t i = 0; i < std::min(plain.recorder.rows.size(), fast.recorder.rows.size()); ++i)
        if (plain.recorder.rows[i] != fast.recorder.rows[i]) {
            size_t at = 0;
            while (plain.recorder.rows[i][at] == fast.recorder.rows[i][at]) ++at;
            ADD_FAILURE() << "first difference: call " << i << " row " << plain.recorder.indices[i] << " byte " << at
                          << " of " << plain.recorder.rowBytes << "+16: " << int(plain.recorder.rows[i][at]) << " vs "
                          << int(fast.recorder.rows[i][at]) << " " << image.width << "x" << image.height << " bpp "
                          << image.bitsPerPixel;
            break;
        }
    EXPECT_EQ(host::OutstandingBlocks(), blocks);
    EXPECT_EQ(host::OpenFiles(), 0);
    return plain;
}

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

GifImage ImageOf(const std::string &path) {
    Bytes bytes;
    GifImage image;
    EXPECT_TRUE(testing_support::ReadFileBytes(path, &bytes));
    EXPECT_TRUE(bench_support::FindImage(bytes, 0, &image));
    return image;
}

Bytes Noise(size_t n, uint32_t seed, int levels) {
    bench_support::Random random;
    random.state = seed;
    Bytes out(n);
    for (auto &p : out) p = static_cast<uint8_t>(random.Next() % levels);
    return out;
}

// ---- decoding --------------------------------------------------------------

TEST(FastDecoder, MatchesOnEveryCorpusImage) {
    std::string corpus = testing_support::CorpusDir();
    if (corpus.empty()) GTEST_SKIP() << "corpus not present";
    constexpr int kImagesPerFile = 8;
    int decoded = 0;
    for (const std::string &path : testing_support::ListFiles(corpus, ".gif")) {
        Bytes bytes;
        if (!testing_support::ReadFileBytes(path, &bytes)) continue;
        for (int index = 0; index < kImagesPerFile; ++index) {
            GifImage image;
            if (!bench_support::FindImage(bytes, index, &image)) break;
            if (static_cast<uint64_t>(image.width) * image.height > (1u << 24)) continue;
            ExpectSameDecode(path, image);
            ++decoded;
        }
    }
    EXPECT_GT(decoded, 0);
}

// Hand-made code streams for the decoder's leniencies; each case also pins
// the plain decoder's status, so the fixture is known to reach the path.
struct StreamCase {
    const char *name;
    int width, height, bitsPerPixel;
    uint8_t minCodeSize;
    std::vector<std::pair<int, int>> codes;   // {code, width}
    int status;
    bool interlaced;
};

Bytes Pack(const std::vector<std::pair<int, int>> &codes) {
    testing_support::CodeWriter writer;
    for (auto [code, width] : codes) writer.Put(code, width);
    return writer.Done();
}

TEST(FastDecoder, MatchesOnUnusualStreams) {
    const StreamCase cases[] = {
        {"kwkwk", 3, 1, 2, 2, {{4, 3}, {1, 3}, {6, 3}, {5, 3}}, 0, false},
        {"no_initial_clear", 3, 2, 2, 2, {{1, 3}, {0, 3}, {6, 4}, {7, 4}, {5, 4}}, 0, false},
        {"no_initial_clear_kwkwk", 4, 1, 2, 2, {{6, 3}, {6, 3}, {5, 4}}, 0, false},
        {"two_clears", 2, 1, 2, 2, {{4, 3}, {4, 3}, {1, 3}, {0, 3}, {5, 3}}, 0, false},
        {"clear_then_end", 2, 1, 2, 2, {{4, 3}, {5, 3}}, 0, false},
        // The code after a clear names an entry: a pixel (its low 8 bits),
        // and the string after it walks that entry of the zeroed table.
        {"code_after_clear_above_literals", 4, 1, 2, 2, {{4, 3}, {7, 3}, {6, 3}, {1, 3}, {5, 4}}, 0, false},
        // An entry of the table before the clear, reached from the code
        // after it: 7 is still [0,1] when the new table walks it.
        {"stale_entry_after_clear", 6, 2, 2, 2,
         {{4, 3}, {1, 3}, {0, 3}, {6, 3}, {4, 4}, {7, 3}, {7, 3}, {6, 3}, {5, 4}}, 0, false},
        {"code_above_next", 4, 1, 2, 2, {{4, 3}, {1, 3}, {7, 3}, {0, 3}, {5, 4}}, 0, false},
        {"missing_end_code", 3, 1, 2, 2, {{4, 3}, {1, 3}, {0, 3}, {1, 3}}, 0, false},
        {"extra_pixels_dropped", 2, 1, 2, 2, {{4, 3}, {1, 3}, {0, 3}, {1, 3}, {0, 4}, {5, 4}}, 0, false},
        // Pixel 3 at 1 bit per pixel is masked to 1, 31 at 4 bits to 15.
        {"masked_1bit", 3, 1, 1, 2, {{4, 3}, {3, 3}, {0, 3}, {3, 3}, {5, 4}}, 0, false},
        {"masked_4bit", 3, 1, 4, 5, {{32, 6}, {31, 6}, {17, 6}, {30, 6}, {33, 6}}, 0, false},
        {"min_code_size_1", 4, 1, 1, 1, {{2, 2}, {1, 2}, {0, 2}, {1, 2}, {1, 2}, {3, 2}}, 0, false},
        {"min_code_size_0", 4, 1, 1, 0, {{1, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}}, 0, false},
        {"min_code_size_12", 2, 1, 8, 12, {{4096, 13}}, 9, false},
        {"interlaced_5_rows", 2, 5, 8, 8, {{256, 9}, {1, 9}, {2, 9}, {3, 9}, {4, 9}, {5, 9}, {6, 9}, {7, 9},
                                          {8, 9}, {9, 9}, {10, 9}, {257, 9}}, 0, true},
    };
    for (const StreamCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = WriteImageFile(c.name, c.width, c.height, c.bitsPerPixel, c.minCodeSize, Pack(c.codes),
                                          c.interlaced);
        Outcome plain = ExpectSameDecode(path, ImageOf(path));
        EXPECT_EQ(plain.status, c.status);
    }
}

// A table whose strings loop: the code after a clear is 6 itself, so the
// entry 6 it then defines has itself as prefix.
TEST(FastDecoder, LoopingTableFailsLikeThePlainDecoder) {
    std::string path = WriteImageFile("loop", 64, 64, 2, 2, Pack({{4, 3}, {6, 3}, {0, 3}, {6, 3}, {5, 3}}));
    Outcome plain = ExpectSameDecode(path, ImageOf(path));
    EXPECT_EQ(plain.status, 9);
}

// A table that fills and then goes on without a clear: codes keep their
// 12 bits, define nothing, and may name any entry, the last one included.
// Some strings grow long enough to be copied in several chunks.
TEST(FastDecoder, MatchesWhenTheTableStaysFull) {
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
    std::string path = WriteImageFile("full-table", 64, 300, 8, 8, Pack(codes));
    Outcome plain = ExpectSameDecode(path, ImageOf(path));
    EXPECT_EQ(plain.status, 0);
}

// Where the data ends decides which codes still count: a terminator read
// with the first fill, one read by a later fill, and data that runs out of
// sub-blocks. Small sub-blocks and many fills move the edges around.
TEST(FastDecoder, MatchesAtEveryFillBoundary) {
    const int width = 173, height = 151;
    Bytes pixels = Noise(static_cast<size_t>(width) * height, 99, 200);
    Bytes lzw = testing_support::LzwCompress(8, pixels);
    Bytes truncated(lzw.begin(), lzw.end() - 3);   // no end code, last codes cut
    for (int blockSize : {1, 2, 7, 100, 255}) {
        for (const Bytes *data : {&lzw, &truncated}) {
            SCOPED_TRACE(blockSize);
            std::string path = WriteImageFile("fills", width, height, 8, 8, *data, false, blockSize);
            Outcome plain = ExpectSameDecode(path, ImageOf(path));
            EXPECT_EQ(plain.status, 0);
            if (data == &lzw) EXPECT_EQ(plain.recorder.indices.size(), static_cast<size_t>(height));
        }
    }
}

// No end code, and the very last byte completes the last code, with the
// terminator read by the fill before: that code still counts.
TEST(FastDecoder, DecodesTheCodeThatTheLastByteCompletes) {
    constexpr int kCodes = 800;   // 9 bits each: 900 bytes, two fills
    std::vector<std::pair<int, int>> codes;
    int literals = 0;
    for (int i = 0; i < kCodes; ++i) {
        bool clear = i % 200 == 0;   // keeps every code 9 bits wide
        codes.push_back({clear ? 256 : i & 0xFF, 9});
        literals += clear ? 0 : 1;
    }
    std::string path = WriteImageFile("last-byte", 1, literals, 8, 8, Pack(codes));
    Outcome plain = ExpectSameDecode(path, ImageOf(path));
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.recorder.indices.size(), static_cast<size_t>(literals));
}

TEST(FastDecoder, MatchesOnCutFilesAndEarlyEnds) {
    const int width = 300, height = 400;
    Bytes pixels = Noise(static_cast<size_t>(width) * height, 7, 256);
    std::string path = WriteImageFile("cut", width, height, 8, 8, testing_support::LzwCompress(8, pixels));
    GifImage image = ImageOf(path);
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
    for (int stopValue : {3, 7}) {
        for (int stopAt : {0, 10, height - 1}) {
            Outcome plain = ExpectSameDecode(path, image, stopAt, stopValue);
            EXPECT_EQ(plain.status, stopValue == 3 ? 0 : stopValue);
            EXPECT_EQ(plain.recorder.indices.size(), static_cast<size_t>(stopAt + 1));
        }
    }
}

// The fast decoder reads a fill in a few large reads, where the plain one
// reads each length byte and sub-block on its own; a failed read must still
// end the decode as a cut file does: with 5, after the rows of every
// complete sub-block read before it, so that a later failure never gives
// fewer rows than an earlier one.
TEST(FastDecoder, FailedReadsEndLikeACutFile) {
    const int width = 300, height = 400;
    Bytes pixels = Noise(static_cast<size_t>(width) * height, 8, 256);
    std::string path = WriteImageFile("reads", width, height, 8, 8, testing_support::LzwCompress(8, pixels));
    GifImage image = ImageOf(path);
    Outcome clean = Decode(wingif::RunDecoder, path, image);
    ASSERT_EQ(clean.status, 0);
    long before = host::ReadCalls();
    Decode(wingif::RunDecoder, path, image);
    const long reads = host::ReadCalls() - before;
    EXPECT_LT(reads, 60);   // a few per fill, not two per sub-block
    std::vector<int> statuses;
    std::vector<size_t> rows;
    for (long n = 1; n <= reads; ++n) {
        SCOPED_TRACE(n);
        Outcome failed = Decode(wingif::RunDecoder, path, image, -1, 0, n);
        statuses.push_back(failed.status);
        rows.push_back(failed.recorder.rows.size());
        ASSERT_LE(failed.recorder.rows.size(), clean.recorder.rows.size());
        EXPECT_TRUE(std::equal(failed.recorder.rows.begin(), failed.recorder.rows.end(), clean.recorder.rows.begin()));
        EXPECT_EQ(host::OpenFiles(), 0);
    }
    // Read 1 is the code size byte; the first fill's reads follow, then the
    // later fills'.
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_TRUE(std::all_of(statuses.begin(), statuses.end(), [](int s) { return s == 5; }));
    EXPECT_EQ(0u, rows[0]);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    EXPECT_GT(rows.back(), rows[1]);
}

// Random streams over a few shapes: mostly garbage codes after a valid
// prefix, which reach every odd path of both decoders.
TEST(FastDecoder, MatchesOnRandomStreams) {
    bench_support::Random random;
    for (int round = 0; round < 400; ++round) {
        int minCodeSize = static_cast<int>(random.Next() % 12);
        int bits = minCodeSize <= 1 ? 1 : (minCodeSize <= 4 ? 4 : 8);
        int width = 1 + static_cast<int>(random.Next() % 40);
        int height = 1 + static_cast<int>(random.Next() % 40);
        Bytes lzw = Noise(1 + random.Next() % 3000, random.Next(), 256);
        if (round % 2) {
            Bytes good = testing_support::LzwCompress(static_cast<uint8_t>(std::max(2, minCodeSize)),
                                                      Noise(static_cast<size_t>(width) * height / 2, random.Next(),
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
    bench_support::IndexRows rows;
    int stopAtCall = -1;
    int stopValue = 0;
    std::vector<int> asked;
};

int WINAPI SupplyRow(BYTE *line, int row, void *context) {
    RowSource *s = static_cast<RowSource *>(context);
    int call = static_cast<int>(s->asked.size());
    s->asked.push_back(row);
    bench_support::FillRowFromIndices(line, row, &s->rows);
    return call == s->stopAtCall ? s->stopValue : 0;
}

EncodeOutcome Encode(bench_support::Runner run, const Bytes &pixels, int width, int height, int depth,
                     int stopAtCall, int stopValue, long failWrite) {
    EncodeOutcome o;
    RowSource source{{pixels.data(), width, depth}, stopAtCall, stopValue, {}};
    std::string path = testing_support::TempPath("encoded.gif");
    if (failWrite) host::FailWrite(failWrite);
    o.status = bench_support::EncodeImageWith(run, path, width, height, depth, SupplyRow, &source);
    host::ClearFaults();
    testing_support::ReadFileBytes(path, &o.file);
    testing_support::RemoveFile(path);
    o.rowsAsked = source.asked;
    return o;
}

EncodeOutcome ExpectSameEncode(const Bytes &pixels, int width, int height, int depth, int stopAtCall = -1,
                               int stopValue = 0, long failWrite = 0) {
    GifError();
    const long blocks = host::OutstandingBlocks();
    EncodeOutcome plain = Encode(wingif::reference::RunReferenceEncoder, pixels, width, height, depth, stopAtCall, stopValue, failWrite);
    EncodeOutcome fast = Encode(wingif::RunEncoder, pixels, width, height, depth, stopAtCall, stopValue, failWrite);
    EXPECT_EQ(plain.status, fast.status);
    EXPECT_EQ(plain.rowsAsked, fast.rowsAsked);
    EXPECT_EQ(plain.file.size(), fast.file.size());
    EXPECT_TRUE(plain.file == fast.file) << "files differ";
    EXPECT_EQ(host::OutstandingBlocks(), blocks);
    EXPECT_EQ(host::OpenFiles(), 0);
    return plain;
}

TEST(FastEncoder, WritesTheSameBytes) {
    struct Shape {
        int width, height, depth, levels;
    };
    // Widths that end rows inside a byte, tables that fill many times, and
    // output beyond one 32767-byte data area.
    const Shape shapes[] = {{1, 1, 8, 256}, {2, 1, 8, 1},    {3, 5, 4, 16},    {10, 7, 1, 2},    {13, 9, 4, 3},
                            {640, 480, 8, 256}, {333, 200, 8, 7}, {1001, 97, 1, 2}, {517, 301, 4, 16}, {4096, 30, 8, 2}};
    uint32_t seed = 5;
    for (const Shape &s : shapes) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << "@" << s.depth);
        Bytes pixels = Noise(static_cast<size_t>(s.width) * s.height, seed++, s.levels);
        EncodeOutcome plain = ExpectSameEncode(pixels, s.width, s.height, s.depth);
        EXPECT_EQ(plain.status, 0);
    }
    // Flat and photo-like art: long strings and sparse tables.
    Bytes flat = bench_support::FlatArtIndices(1024, 300);
    EXPECT_EQ(ExpectSameEncode(flat, 1024, 300, 8).status, 0);
    Bytes photo = bench_support::PhotoLikeIndices(777, 333);
    EXPECT_EQ(ExpectSameEncode(photo, 777, 333, 8).status, 0);
}

// Rows of very different strings, in a random order: noise, runs of a few
// colours, flat stretches. The encoder picks its way of coding row by row
// from the row before, and moves its strings once the first rows show
// short strings; every change of way must leave the same file.
Bytes MixedRows(int width, int height, int levels, uint32_t seed) {
    Bytes pixels(static_cast<size_t>(width) * height);
    bench_support::Random random;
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

TEST(FastEncoder, WritesTheSameBytesWhateverTheRows) {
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
        EXPECT_EQ(ExpectSameEncode(pixels, s.width, s.height, s.depth).status, 0);
    }
}

TEST(FastEncoder, FailsTheSameWay) {
    const int width = 700, height = 200;
    Bytes pixels = Noise(static_cast<size_t>(width) * height, 11, 256);   // several data areas
    for (int stopValue : {3, 7})
        for (int stopAt : {0, 1, 50, height - 1}) {
            SCOPED_TRACE(testing::Message() << "stop " << stopValue << " at " << stopAt);
            ExpectSameEncode(pixels, width, height, 8, stopAt, stopValue);
        }
    // A failed write: 9 while the encode runs, 5 at the last sub-blocks,
    // and the file holds the bytes of the writes before it, a cut of the
    // clean file. The plain encoder writes the code size byte, then a
    // length byte and a sub-block at a time; the fast one writes a whole
    // data area (its sub-blocks with their length bytes) at a time.
    const Bytes clean = ExpectSameEncode(pixels, width, height, 8).file;
    auto expectCut = [&](const EncodeOutcome &failed) {
        ASSERT_LT(failed.file.size(), clean.size());
        EXPECT_TRUE(std::equal(failed.file.begin(), failed.file.end(), clean.begin()));
    };
    for (long failWrite : {1L, 2L, 3L, 200L, 257L, 258L, 300L}) {
        SCOPED_TRACE(testing::Message() << "plain, write " << failWrite);
        EncodeOutcome failed = Encode(wingif::reference::RunReferenceEncoder, pixels, width, height, 8, -1, 0, failWrite);
        EXPECT_EQ(failed.status, 9);
        expectCut(failed);
    }
    const long blocks = host::OutstandingBlocks();
    long before = host::WriteCalls();
    Encode(wingif::RunEncoder, pixels, width, height, 8, -1, 0, 0);
    // The code size byte, the full areas, the last area, the ending.
    const long writes = host::WriteCalls() - before;
    const long areas = writes - 3;
    ASSERT_GE(areas, 3);
    const size_t kAreaBytes = 32767 + 129;
    for (long n = 1; n <= writes; ++n) {
        SCOPED_TRACE(testing::Message() << "fast, write " << n);
        EncodeOutcome failed = Encode(wingif::RunEncoder, pixels, width, height, 8, -1, 0, n);
        EXPECT_EQ(host::OutstandingBlocks(), blocks);
        EXPECT_EQ(host::OpenFiles(), 0);
        if (n == writes) {   // the ending, which the harness does not check
            EXPECT_EQ(failed.status, 0);
            continue;
        }
        EXPECT_EQ(failed.status, n == writes - 1 ? 5 : 9);
        expectCut(failed);
        EXPECT_EQ(failed.file.size(), n == 1 ? 0 : 1 + static_cast<size_t>(n - 2) * kAreaBytes);
    }
    // No row, and rows without pixels.
    EXPECT_EQ(ExpectSameEncode(pixels, width, 0, 8).status, 3);
    EXPECT_EQ(ExpectSameEncode(pixels, 0, 5, 8).status, 9);
}

}  // namespace
