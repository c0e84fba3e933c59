// Filling the data area from a file's data sub-blocks, on hand-built
// coding contexts: where each fill stops, what it keeps, and the data that
// does not fit or is not there.
#include "decode_fixtures.h"

#include "codec/coding_context.h"
#include "codec/reference/reference_coders.h"
#include "common/file_io.h"
#include "common/global_memory.h"

#include <cstring>

namespace {

using namespace decode_test;

// Sub-blocks of the given lengths, byte i of the data being (i * 7) & 0xFF,
// then the terminator and `tail`.
Bytes SubBlocks(const std::vector<int> &lengths, const Bytes &tail = {0x3B}) {
    Bytes out;
    int i = 0;
    for (int n : lengths) {
        out.push_back(static_cast<uint8_t>(n));
        for (int k = 0; k < n; ++k, ++i) out.push_back(static_cast<uint8_t>(i * 7));
    }
    out.push_back(0);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// A context reading a file of sub-blocks, with its coding block.
struct FillFixture {
    explicit FillFixture(const Bytes &file, uint32_t requestedSize) {
        std::memset(&context, 0, sizeof context);
        path = WriteTemp("blocks.bin", file);
        handle.reset(CreateFileW(testing_support::Widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        context.file = handle.get();
        context.rowBytes = 4;
        context.requestedSize = requestedSize;
        EXPECT_EQ(0, wingif::AllocateCodingBuffers(&context));
    }
    ~FillFixture() { wingif::FreeCodingBuffers(&context); }

    // The area holds data bytes first..first+count-1 of the pattern.
    bool AreaHolds(int first, int count) const {
        for (int k = 0; k < count; ++k)
            if (context.dataArea[k] != static_cast<uint8_t>((first + k) * 7)) return false;
        return true;
    }

    wingif::io::FileHandle handle;
    std::string path;
    wingif::CodingContext context;
};

struct Fill {
    int status;
    int dataCount;
    int endOfData;
};

struct FillCase {
    const char *name;
    std::vector<int> lengths;
    uint32_t requestedSize;
    uint32_t dataSize;
    std::vector<Fill> fills;
};

TEST(DecodeSubBlocks, FillsStopAtTheThresholdOrTheTerminator) {
    constexpr int kEnded = wingif::kStatusEndOfData;   // an earlier fill read the terminator
    std::vector<int> long_run(200, 255);   // 51000 bytes
    const std::vector<FillCase> cases = {
        {"100 bytes: threshold 100, the terminator comes with the next fill", {100}, 100, 100,
         {{0, 100, 0}, {0, 0, 1}, {kEnded, 0, 1}}},
        {"1000 bytes: threshold 700", {255, 255, 255, 235}, 1000, 1000, {{0, 765, 0}, {0, 235, 1}, {kEnded, 235, 1}}},
        {"only the terminator", {}, 0, 0, {{0, 0, 1}, {kEnded, 0, 1}}},
        {"300 bytes: threshold 300, one fill takes all", {255, 45}, 300, 300, {{0, 300, 0}, {0, 0, 1}}},
        {"301 bytes: threshold 1", {255, 46}, 301, 301, {{0, 255, 0}, {0, 46, 0}, {0, 0, 1}}},
    };
    for (const auto &c : cases) {
        FillFixture f(SubBlocks(c.lengths), c.requestedSize);
        EXPECT_EQ(c.dataSize, f.context.dataSize) << c.name;
        int taken = 0;
        for (size_t i = 0; i < c.fills.size(); ++i) {
            int status = wingif::reference::FillDataArea(&f.context);
            EXPECT_EQ(c.fills[i].status, status) << c.name << " fill " << i;
            EXPECT_EQ(c.fills[i].dataCount, f.context.dataCount) << c.name << " fill " << i;
            EXPECT_EQ(c.fills[i].endOfData, f.context.endOfData) << c.name << " fill " << i;
            EXPECT_EQ(f.context.dataArea, f.context.dataPos) << c.name;
            if (status == 0) {
                EXPECT_TRUE(f.AreaHolds(taken, f.context.dataCount)) << c.name << " fill " << i;
                taken += f.context.dataCount;
            }
        }
    }
}

// More than a data area's bytes: the area is kMaxDataArea (32767) bytes,
// every fill but the last stops kFillHeadroom before its end or up to 254
// bytes beyond, and all the data comes through.
TEST(DecodeSubBlocks, LongDataPassesThroughTheBoundedArea) {
    std::vector<int> lengths;
    for (int i = 0; i < 300; ++i) lengths.push_back(1 + (i * 37) % 255);
    int total = 0;
    for (int n : lengths) total += n;
    ASSERT_GT(total, static_cast<int>(wingif::kMaxDataArea));
    FillFixture f(SubBlocks(lengths), static_cast<uint32_t>(total));
    ASSERT_EQ(wingif::kMaxDataArea, f.context.dataSize);
    int taken = 0;
    while (!f.context.endOfData) {
        ASSERT_EQ(0, wingif::reference::FillDataArea(&f.context));
        if (!f.context.endOfData) {
            EXPECT_GE(f.context.dataCount, 32467);
            EXPECT_LE(f.context.dataCount, 32467 + 254);
        }
        ASSERT_TRUE(f.AreaHolds(taken, f.context.dataCount));
        taken += f.context.dataCount;
    }
    EXPECT_EQ(total, taken);
}

// Data that is not there, or more than the area was sized for (the file
// changed after it was indexed): kStatusEof, nothing stored past the area,
// the bytes read before stay counted.
TEST(DecodeSubBlocks, MissingOrOversizedDataFailsTheFill) {
    struct Case {
        const char *name;
        Bytes file;
        uint32_t requestedSize;
        int dataCount;
    };
    Bytes truncated = SubBlocks({100, 100});
    truncated.resize(1 + 100 + 1 + 50);   // the second sub-block is cut short
    const std::vector<Case> cases = {
        {"a length byte promising more than the file holds", truncated, 200, 100},
        {"no length byte at all", {}, 10, 0},
        {"a sub-block larger than the whole area", SubBlocks({255}), 100, 0},
        {"the second sub-block does not fit in what is left", SubBlocks({60, 60}), 100, 60},
    };
    for (const auto &c : cases) {
        FillFixture f(c.file, c.requestedSize);
        EXPECT_EQ(wingif::kStatusEof, wingif::reference::FillDataArea(&f.context)) << c.name;
        EXPECT_EQ(c.dataCount, f.context.dataCount) << c.name;
        EXPECT_EQ(0, f.context.endOfData) << c.name;
        // The spare bytes behind the area are zero as allocated.
        for (int k = 0; k < 200; ++k) ASSERT_EQ(0, f.context.dataArea[f.context.dataSize + k]) << c.name;
    }
}

// The byte after the terminator belongs to the next block of the file.
TEST(DecodeSubBlocks, TheTerminatorEndsTheDataWhateverFollows) {
    FillFixture f(SubBlocks({3}, {0x2C, 0x21, 0xF9}), 3);
    EXPECT_EQ(0, wingif::reference::FillDataArea(&f.context));
    EXPECT_EQ(0, wingif::reference::FillDataArea(&f.context));
    EXPECT_EQ(1, f.context.endOfData);
    uint8_t next = 0;
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(f.context.file, &next, 1, &got, nullptr));
    EXPECT_EQ(0x2C, next);
}

}  // namespace
