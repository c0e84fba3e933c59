// Every frame of the corpus's animated and transparent GIFs, rendered by
// wingifx, against the frames Chromium composites for the same files (the
// golden table, tests/oracle/chromium_frames.tsv): canvas size, delay,
// completeness, loop count and the pixels (in which the disposal methods
// show: ImageDecoder does not report them). The frames where wingifx is
// known to show something else are listed, with the reason, in
// kKnownDifferences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "frame_digest.h"
#include "golden_table.h"
#include "test_files.h"
#include "wingifx.h"

namespace oracle {
// Test names already say which file; keep gtest from dumping the struct.
void PrintTo(const GoldenFile &file, std::ostream *out) { *out << file.name; }
}  // namespace oracle

namespace {

using oracle::GoldenFile;
using oracle::GoldenFrame;

// Chromium reports durations in microseconds; the file holds centiseconds.
constexpr uint64_t kMicrosecondsPerCentisecond = 10000;

struct KnownDifference {
    const char *file;  // relative to the corpus folder
    int frame;         // -1: every frame
    const char *why;
};

// Kept as short as it can be: a listed frame that matches again fails the
// test until its entry goes.
constexpr char kCutSubBlock[] =
    "cut inside its image data: Chromium draws every pixel the bytes that arrived give, the cut "
    "sub-block's bytes and the last incomplete row included; wingifx stops at the last whole row "
    "of the last whole sub-block";
const std::vector<KnownDifference> kKnownDifferences = {
    {"wuffs/gifplayer-muybridge.gif#cut=178353", 273, kCutSubBlock},
    {"wuffs/muybridge.gif#cut=4914", 6, kCutSubBlock},
    {"giflib/fire.gif#cut=10640", 16, kCutSubBlock},
    {"giflib/welcome2.gif#cut=18416", 3, kCutSubBlock},
    {"gif-test-suite/high-color.gif#cut=2153", 1, kCutSubBlock},
};

const KnownDifference *FindKnownDifference(const std::string &file, unsigned frame) {
    for (const KnownDifference &d : kKnownDifferences) {
        if (file == d.file && (d.frame < 0 || static_cast<unsigned>(d.frame) == frame)) return &d;
    }
    return nullptr;
}

const std::vector<GoldenFile> &GoldenFiles() {
    static const std::vector<GoldenFile> files = oracle::ReadGoldenTable(WINGIF_ORACLE_TABLE);
    return files;
}

std::string ParamName(const testing::TestParamInfo<GoldenFile> &info) {
    std::string name = info.param.name;
    for (char &c : name) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

struct Document {
    WgxDocument *document = nullptr;
    ~Document() { WgxCloseDocument(document); }
};

struct Renderer {
    WgxRenderer *renderer = nullptr;
    ~Renderer() { WgxDestroyRenderer(renderer); }
};

// Where a rendered frame differs from Chromium's, for the failure message.
std::string DescribeDifference(const GoldenFrame &want, const std::vector<uint8_t> &canvas, unsigned width,
                               unsigned height) {
    if (want.pixels.empty()) return "";
    if (width != want.width || height != want.height) return "; the canvas sizes differ";
    const std::vector<uint8_t> got =
        oracle::DigestedBytes(canvas.data(), width, height, static_cast<ptrdiff_t>(width) * 4);
    size_t count = 0, first = got.size();
    for (size_t i = 0; i < got.size(); i += 4) {
        if (std::memcmp(&got[i], &want.pixels[i], 4) != 0) {
            ++count;
            first = std::min(first, i);
        }
    }
    if (count == 0) return "";
    char text[200];
    const size_t pixel = first / 4;
    snprintf(text, sizeof text, "; %zu pixels differ, first at (%zu,%zu): BGRA %02x%02x%02x%02x, Chromium %02x%02x%02x%02x",
             count, pixel % width, pixel / width, got[first], got[first + 1], got[first + 2], got[first + 3],
             want.pixels[first], want.pixels[first + 1], want.pixels[first + 2], want.pixels[first + 3]);
    return text;
}

class WingifxMatchesChromium : public testing::TestWithParam<GoldenFile> {
  protected:
    void SetUp() override {
        WINGIF_REQUIRE_CORPUS(corpus);
        ASSERT_TRUE(testing_support::ReadFileBytes(corpus + "/" + GetParam().path, &bytes_)) << GetParam().path;
        if (GetParam().cutAt != 0) bytes_.resize(std::min<size_t>(bytes_.size(), GetParam().cutAt));
    }

    // Renders `order`'s frames with one renderer and checks each against the table.
    void RenderAndCompare(const std::vector<unsigned> &order, const char *how) {
        const GoldenFile &golden = GetParam();
        if (!golden.error.empty()) return;  // nothing shown; see DescribesTheFramesAsChromiumDoes
        Document doc;
        ASSERT_EQ(WGX_OK, WgxOpenMemory(bytes_.data(), bytes_.size(), WGX_MEMORY_BORROW, &doc.document));
        WgxDocumentInfo info{};
        info.structSize = sizeof info;
        ASSERT_EQ(WGX_OK, WgxGetDocumentInfo(doc.document, &info));
        Renderer play;
        ASSERT_EQ(WGX_OK, WgxCreateRenderer(doc.document, &play.renderer));
        const size_t stride = static_cast<size_t>(info.canvasWidth) * 4;
        std::vector<uint8_t> canvas(stride * info.canvasHeight);
        for (unsigned k : order) {
            if (k >= info.frameCount) continue;  // a count that differs fails DescribesTheFrames...
            const GoldenFrame &want = golden.frames[k];
            ASSERT_EQ(WGX_OK, WgxRenderFrame(play.renderer, k, canvas.data(), static_cast<ptrdiff_t>(stride), canvas.size()))
                << how << " frame " << k;
            // Chromium failed to decode it, so shows nothing to compare.
            if (!want.error.empty()) continue;
            const std::string got = oracle::FrameDigest(canvas.data(), info.canvasWidth, info.canvasHeight,
                                                        static_cast<ptrdiff_t>(stride));
            if (const KnownDifference *known = FindKnownDifference(golden.name, k)) {
                EXPECT_NE(want.digest, got) << how << " frame " << k << " matches Chromium now; remove its entry ("
                                            << known->why << ")";
                continue;
            }
            EXPECT_EQ(want.digest, got) << how << " frame " << k
                                        << DescribeDifference(want, canvas, info.canvasWidth, info.canvasHeight);
        }
    }

    testing_support::Bytes bytes_;
};

TEST_P(WingifxMatchesChromium, DescribesTheFramesAsChromiumDoes) {
    const GoldenFile &golden = GetParam();
    Document doc;
    const WgxStatus opened = WgxOpenMemory(bytes_.data(), bytes_.size(), WGX_MEMORY_BORROW, &doc.document);
    WgxDocumentInfo info{};
    info.structSize = sizeof info;
    if (!golden.error.empty()) {
        // Chromium finds no frame to show; wingifx may refuse the file or
        // open it with no frames.
        if (opened == WGX_OK) {
            ASSERT_EQ(WGX_OK, WgxGetDocumentInfo(doc.document, &info));
            EXPECT_EQ(0u, info.frameCount) << "Chromium shows no frame: " << golden.error;
        }
        return;
    }
    ASSERT_EQ(WGX_OK, opened) << WgxStatusMessage(opened);
    ASSERT_EQ(WGX_OK, WgxGetDocumentInfo(doc.document, &info));
    // Chromium counts a frame once its descriptor has arrived, even when it
    // then fails to decode it (a first frame cut short); a reader that
    // leaves such trailing frames out shows the same.
    size_t shown = golden.frames.size();
    while (shown > 0 && !golden.frames[shown - 1].error.empty()) --shown;
    ASSERT_GE(info.frameCount, shown);
    ASSERT_LE(info.frameCount, golden.frames.size());
    if (shown == 0) return;
    EXPECT_EQ(golden.frames[0].width, info.canvasWidth);
    EXPECT_EQ(golden.frames[0].height, info.canvasHeight);
    // Chromium gives a still image a repetition count of Infinity; only an
    // animation's count says how it plays.
    if (info.frameCount > 1) {
        const std::string loop =
            info.repetitionCount == WGX_LOOP_FOREVER ? "inf" : std::to_string(info.repetitionCount);
        EXPECT_EQ(golden.loop, loop) << "repetition count (Chromium: the last loop extension counts)";
    }
    for (unsigned k = 0; k < info.frameCount; ++k) {
        if (!golden.frames[k].error.empty()) continue;
        WgxFrameInfo frame{};
        frame.structSize = sizeof frame;
        ASSERT_EQ(WGX_OK, WgxGetFrameInfo(doc.document, k, &frame));
        EXPECT_EQ(golden.frames[k].durationUs, frame.delayCs * kMicrosecondsPerCentisecond) << "frame " << k;
        EXPECT_EQ(golden.frames[k].complete, frame.complete != 0) << "frame " << k;
    }
}

TEST_P(WingifxMatchesChromium, PlayingInOrderShowsChromiumsFrames) {
    std::vector<unsigned> order(GetParam().frames.size());
    for (unsigned k = 0; k < order.size(); ++k) order[k] = k;
    RenderAndCompare(order, "in order:");
}

// Every render a jump back, so each replays from its key frame.
TEST_P(WingifxMatchesChromium, JumpingBackShowsChromiumsFrames) {
    const unsigned count = static_cast<unsigned>(GetParam().frames.size());
    const unsigned step = count > 64 ? 7 : 1;  // keeps the long animations' replays short
    std::vector<unsigned> order;
    for (unsigned k = count; k-- > 0;) {
        if (k % step == 0 || k == count - 1) order.push_back(k);
    }
    RenderAndCompare(order, "jumping back:");
}

INSTANTIATE_TEST_SUITE_P(Corpus, WingifxMatchesChromium, testing::ValuesIn(GoldenFiles()), ParamName);

TEST(KnownDifferences, NameFilesOfTheTable) {
    ASSERT_FALSE(GoldenFiles().empty()) << "cannot read " << WINGIF_ORACLE_TABLE;
    for (const KnownDifference &d : kKnownDifferences) {
        const bool listed = std::any_of(GoldenFiles().begin(), GoldenFiles().end(),
                                        [&](const GoldenFile &f) { return f.name == d.file; });
        EXPECT_TRUE(listed) << d.file << " is not in the golden table";
    }
}

}  // namespace
