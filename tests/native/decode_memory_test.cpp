// Decoding an image from its data in memory against decoding it from the
// file: the same bytes, whole or cut anywhere, must give the same rows in
// the same order, the same spare bytes behind them and the same status,
// without a thread's record or an allocation.
#include "codec/lzw_decoder.h"
#include "coder_runner.h"
#include "decode_helpers.h"
#include "frame/thread_state.h"
#include "generated_images.h"
#include "gif_builder.h"
#include "gif_walk.h"
#include "test_files.h"
#include "wingif_host.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using testing_support::Bytes;
using testing_support::RowCollector;
using testing_support::WalkedImage;

namespace {

struct Outcome {
    int status = -1;
    RowCollector recorder;   // 8-bit rows with their spare bytes
};

RowCollector MakeRecorder(const WalkedImage &image, int stopAtCall, int stopValue) {
    RowCollector r;
    r.Prepare(image.width, image.height, 8);
    r.spareBytes = wingif::kRowSpare;
    r.stopAt = stopAtCall;
    r.stopResult = stopValue;
    return r;
}

// The file path: the image of the file at path, as 8-bit rows.
Outcome DecodeFile(const std::string &path, WalkedImage image, int stopAtCall = -1, int stopValue = 0) {
    image.bitsPerPixel = 8;
    Outcome o;
    o.recorder = MakeRecorder(image, stopAtCall, stopValue);
    o.status = testing_support::DecodeImageWith(wingif::RunDecoder, path, image, &RowCollector::Callback, &o.recorder);
    return o;
}

// A workspace of the size asked for, 8-byte aligned.
struct Workspace {
    explicit Workspace(uint16_t width) : words((wingif::DecodeWorkspaceBytes(width) + 7) / 8) {}
    void *data() { return words.data(); }
    size_t bytes() const { return words.size() * 8; }
    std::vector<uint64_t> words;
};

Outcome DecodeMemory(const Bytes &file, size_t end, const WalkedImage &image, int stopAtCall = -1, int stopValue = 0) {
    const size_t start = image.dataOffset + 1;
    Outcome o;
    o.recorder = MakeRecorder(image, stopAtCall, stopValue);
    Workspace workspace(static_cast<uint16_t>(image.width));
    o.status = wingif::DecodeImageFromMemory(file.data() + start, end - start, file[image.dataOffset],
                                             static_cast<uint16_t>(image.width), static_cast<uint16_t>(image.height),
                                             image.interlaced, &RowCollector::Callback, &o.recorder, workspace.data(),
                                             workspace.bytes());
    return o;
}

void ExpectSame(const Outcome &file, const Outcome &memory, const std::string &what) {
    EXPECT_EQ(file.status, memory.status) << what;
    EXPECT_EQ(file.recorder.order, memory.recorder.order) << what;
    EXPECT_TRUE(file.recorder.rows == memory.recorder.rows) << what << ": rows differ";
}

// Where the image's data ends: just after its block terminator, or at the
// end of a cut file.
size_t DataEnd(const WalkedImage &image) { return image.dataEnd; }

// The first image of a file in memory (one the walk finds data for).
WalkedImage FirstImage(const Bytes &file) {
    const testing_support::GifWalk walk = testing_support::WalkGif(file);
    EXPECT_FALSE(walk.images.empty());
    if (walk.images.empty()) return WalkedImage();
    EXPECT_LT(walk.images[0].dataOffset, file.size());
    return walk.images[0];
}

// Every image of a file (up to a few), whole, through its terminator.
int ExpectSameOnFile(const std::string &path, int maxImages) {
    Bytes bytes;
    EXPECT_TRUE(testing_support::ReadFileBytes(path, &bytes)) << path;
    int decoded = 0;
    const testing_support::GifWalk walk = testing_support::WalkGif(bytes);
    for (size_t index = 0; index < walk.images.size() && index < static_cast<size_t>(maxImages); ++index) {
        const WalkedImage &image = walk.images[index];
        if (image.dataOffset >= bytes.size()) break;
        ExpectSame(DecodeFile(path, image), DecodeMemory(bytes, DataEnd(image), image),
                   path + " image " + std::to_string(index));
        ++decoded;
    }
    return decoded;
}


// A file of three images: 8-bit noise whose data fills the data area
// several times, a 4-bit interlaced image of runs in short sub-blocks, and
// a 1-bit image at the smallest code size.
std::string FixtureFile() {
    testing_support::GifBuilder b;
    b.Header("GIF89a", 320, 240, 8, {0x000000, 0xFFFFFF});
    b.ImageDescriptor(0, 0, 301, 203).CompressedImage(8, testing_support::NoiseIndices(301 * 203, 11, 256));
    Bytes runs(257 * 77);
    for (size_t i = 0; i < runs.size(); ++i) runs[i] = static_cast<uint8_t>((i / 37) % 16);
    b.ImageDescriptor(0, 0, 257, 77, true, 4, {0x102030}).ImageData(4, testing_support::LzwCompress(4, runs), 17);
    b.ImageDescriptor(0, 0, 33, 9, false, 1, {0x102030}).CompressedImage(2, testing_support::NoiseIndices(33 * 9, 5, 2));
    b.Trailer();
    const std::string path = testing_support::TempPath("fixture.gif");
    EXPECT_TRUE(testing_support::WriteFileBytes(path, b.bytes()));
    return path;
}

TEST(DecodeFromMemory, MatchesTheFile) { EXPECT_EQ(ExpectSameOnFile(FixtureFile(), 8), 3); }

TEST(DecodeFromMemory, MatchesTheFileOnCorpusImages) {
    WINGIF_REQUIRE_CORPUS(corpus);
    // Photographs, flat art, an interlaced and a cut file, and frames of an
    // animation.
    for (const char *name : {"wuffs/harvesters.gif", "wuffs/hat.gif", "wuffs/bricks-gray.gif",
                             "wuffs/hippopotamus.interlaced.gif", "wuffs/hippopotamus.interlaced.truncated.gif",
                             "wuffs/gifplayer-muybridge.gif"}) {
        const std::string path = corpus + "/" + name;
        if (!testing_support::FileExists(path)) {
            ADD_FAILURE() << path << " missing from the corpus";
            continue;
        }
        EXPECT_GT(ExpectSameOnFile(path, 4), 0) << name;
    }
}

// The same image cut at many points of its data (across fills, and just
// before its terminator), and a sink that ends or fails the image: each
// as the file with the same bytes gives it.
TEST(DecodeFromMemory, MatchesTheFileWhenCutOrStopped) {
    const std::string whole = FixtureFile();
    Bytes bytes;
    ASSERT_TRUE(testing_support::ReadFileBytes(whole, &bytes));
    const WalkedImage image = FirstImage(bytes);
    const size_t end = DataEnd(image);

    std::vector<size_t> cuts;
    for (size_t cut = image.dataOffset + 1; cut < end; cut += (end - image.dataOffset) / 40) cuts.push_back(cut);
    for (size_t back : {300, 256, 2, 1}) cuts.push_back(end - back);
    for (size_t cut : cuts) {
        Bytes head(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        const std::string path = testing_support::TempPath("cut.gif");
        ASSERT_TRUE(testing_support::WriteFileBytes(path, head));
        const WalkedImage cutImage = FirstImage(head);
        ExpectSame(DecodeFile(path, cutImage), DecodeMemory(head, head.size(), cutImage),
                   "cut at " + std::to_string(cut));
        testing_support::RemoveFile(path);
    }

    for (int stopValue : {GIF_ERR_INDEX, 7})
        for (int stopAtCall : {0, 5}) {
            ExpectSame(DecodeFile(whole, image, stopAtCall, stopValue),
                       DecodeMemory(bytes, end, image, stopAtCall, stopValue),
                       "sink returns " + std::to_string(stopValue) + " at call " + std::to_string(stopAtCall));
        }
}

// A minimum code size the decoder cannot take, and calls it refuses
// before decoding.
TEST(DecodeFromMemory, RefusesWhatItCannotDecode) {
    Bytes bytes;
    ASSERT_TRUE(testing_support::ReadFileBytes(FixtureFile(), &bytes));
    const WalkedImage image = FirstImage(bytes);
    const size_t end = DataEnd(image);
    const uint8_t *data = bytes.data() + image.dataOffset + 1;
    const size_t size = end - image.dataOffset - 1;
    const uint16_t width = static_cast<uint16_t>(image.width), height = static_cast<uint16_t>(image.height);
    Workspace workspace(width);
    RowCollector recorder = MakeRecorder(image, -1, 0);

    EXPECT_EQ(wingif::kStatusCodec, wingif::DecodeImageFromMemory(data, size, 12, width, height, false, &RowCollector::Callback,
                                                                  &recorder, workspace.data(), workspace.bytes()));
    EXPECT_EQ(wingif::kStatusEof, wingif::DecodeImageFromMemory(nullptr, 0, 8, width, height, false, &RowCollector::Callback,
                                                                &recorder, workspace.data(), workspace.bytes()));
    EXPECT_EQ(wingif::kStatusNoMoreRows, wingif::DecodeImageFromMemory(data, size, 8, width, height, false, nullptr,
                                                                       nullptr, workspace.data(), workspace.bytes()));
    EXPECT_EQ(wingif::kStatusNoMemory,
              wingif::DecodeImageFromMemory(data, size, 8, width, height, false, &RowCollector::Callback, &recorder,
                                            workspace.data(), wingif::DecodeWorkspaceBytes(width) - 1));
    Workspace wider(static_cast<uint16_t>(width + 16));
    EXPECT_EQ(wingif::kStatusNoMemory,
              wingif::DecodeImageFromMemory(data, size, 8, width, height, false, &RowCollector::Callback, &recorder,
                                            static_cast<uint8_t *>(wider.data()) + 1, wider.bytes() - 1));
    EXPECT_TRUE(recorder.order.empty());
}

// A decode from memory on a thread of its own creates no thread record and
// allocates nothing: the workspace is all it uses.
TEST(DecodeFromMemory, UsesNoThreadRecordAndNoAllocation) {
    const std::string path = FixtureFile();
    Bytes bytes;
    ASSERT_TRUE(testing_support::ReadFileBytes(path, &bytes));
    const WalkedImage image = FirstImage(bytes);
    const Outcome expected = DecodeFile(path, image);

    GifError();   // this thread's record exists before the counts
    const long records = FrameLiveThreadStates();
    const long blocks = host::OutstandingBlocks();
    Outcome fromThread;
    long recordsDuring = -1, blocksDuring = -1;
    std::thread worker([&] {
        fromThread = DecodeMemory(bytes, DataEnd(image), image);
        recordsDuring = FrameLiveThreadStates();
        blocksDuring = host::OutstandingBlocks();
    });
    worker.join();
    EXPECT_EQ(records, recordsDuring);
    EXPECT_EQ(blocks, blocksDuring);
    ExpectSame(expected, fromThread, path);
}

}  // namespace
