// Composited frames of small animations, spelled one letter a pixel:
// every disposal method (3 after 3, 3 and 2 on the first frame, the
// undefined 4..7), transparency through the global and a local table,
// indices past the table, clipping, and the canvas rule. Each case is also
// rendered by jumps (backwards, and by a fresh renderer per frame), which
// must give the same pixels as playing in order.
#include "animation_builder.h"
#include "wingif_host.h"
#include "wingifx.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace {

using testing_support::Animation;
using testing_support::FixtureFrame;
using testing_support::FrameAt;
using testing_support::Row;
using testing_support::SpellCanvas;

struct Case {
    const char *name;
    uint16_t screenWidth, screenHeight;
    std::vector<FixtureFrame> frames;
    std::vector<std::string> expected;   // one canvas per frame
};


// 100 pixels of transparent index 3 but for index 1 at the given places:
// transparent runs are passed 32 at a time, so the places sit at the ends
// and starts of 32-pixel strides, from the row's start and from 5 on.
std::string Sparse(const std::vector<int> &places, char pixel, char rest) {
    std::string row(100, rest);
    for (int x : places) row[static_cast<size_t>(x)] = pixel;
    return row;
}

Case TransparentRuns() {
    // A stride whose only other index is its last pixel (31), a run of
    // three across a stride's end, the row's last pixel.
    const std::vector<int> places = {31, 32, 33, 63, 64, 95, 96, 99};
    const std::vector<int> fromFive = {0, 31, 32, 33, 63, 64};
    const std::vector<int> shifted = {5, 36, 37, 38, 68, 69};   // the late frame's places, on the canvas
    FixtureFrame late = FrameAt(5, 0, 95, 1, Sparse(fromFive, '2', '3').substr(0, 95), 0, 3);
    return {"transparent runs", 100, 1,
            {Row(0, std::string(100, '0')), Row(0, Sparse(places, '1', '3'), 0, 3), Row(0, std::string(100, '3'), 0, 3), late},
            {std::string(100, 'R'), Sparse(places, 'G', 'R'), Sparse(places, 'G', 'R'),
             [&] {
                 std::string row = Sparse(places, 'G', 'R');
                 for (int x : shifted) row[static_cast<size_t>(x)] = 'B';
                 return row;
             }()}};
}

std::vector<Case> Cases() {
    FixtureFrame local = Row(0, "0123", 0, 1);
    local.local = {0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00};
    return {
        TransparentRuns(),
        {"keep", 4, 1, {Row(0, "0000", 1), Row(1, "11", 0)}, {"RRRR", "RGGR"}},
        {"clear to transparent", 4, 1, {Row(0, "0000", 1), Row(1, "11", 2), Row(3, "2")}, {"RRRR", "RGGR", "R..B"}},
        {"restore", 4, 1, {Row(0, "0000", 1), Row(1, "11", 3), Row(0, "2")}, {"RRRR", "RGGR", "BRRR"}},
        {"restore after restore", 4, 1, {Row(0, "0000", 1), Row(0, "11", 3), Row(2, "22", 3), Row(3, "3")},
         {"RRRR", "GGRR", "RRBB", "RRRW"}},
        {"restore on the first frame", 4, 1, {Row(0, "00", 3), Row(2, "11")}, {"RR..", "..GG"}},
        {"clear on the first frame", 4, 1, {Row(0, "0000", 2), Row(1, "1")}, {"RRRR", ".G.."}},
        {"undefined disposals keep", 4, 1, {Row(0, "0000", 1), Row(0, "1", 5), Row(1, "2", 7)},
         {"RRRR", "GRRR", "GBRR"}},
        {"transparent index, global table", 4, 1, {Row(0, "0000", 1), Row(0, "1313", 0, 3)}, {"RRRR", "GRGR"}},
        {"transparent index, local table", 4, 1, {Row(0, "0000", 1), local}, {"RRRR", "WRBG"}},
        {"transparent pixels of the first frame", 4, 1, {Row(0, "0220", 0, 2)}, {"R..R"}},
        {"indices past the table are opaque black", 4, 1, {Row(0, "0459")}, {"RKKK"}},
        {"frames clipped to the canvas", 4, 1, {Row(0, "0000"), Row(3, "123"), Row(9, "2")}, {"RRRR", "RRRG", "RRRG"}},
        {"a 0 x 0 screen grows to the first frame", 0, 0, {Row(1, "12"), Row(0, "3333")}, {".GB", "WWW"}},
        {"a small screen grows to the first frame", 2, 1, {Row(0, "1111"), Row(2, "22")}, {"GGGG", "GGBB"}},
        {"later frames do not grow the canvas", 2, 1, {Row(0, "11"), Row(0, "2222")}, {"GG", "BB"}},
        {"a clear after a restore", 4, 1, {Row(0, "0000", 1), Row(1, "1", 3), Row(2, "2", 2), Row(0, "3")},
         {"RRRR", "RGRR", "RRBR", "WR.R"}},
    };
}

class RenderCase : public ::testing::TestWithParam<Case> {};

std::string Render(WgxRenderer *renderer, unsigned frame, const WgxDocumentInfo &info) {
    std::vector<uint8_t> pixels(static_cast<size_t>(info.canvasWidth) * info.canvasHeight * 4 + 1);
    const size_t stride = info.canvasWidth * 4;
    EXPECT_EQ(WgxRenderFrame(renderer, frame, pixels.data(), static_cast<ptrdiff_t>(stride), pixels.size()), WGX_OK);
    return SpellCanvas(pixels.data(), info.canvasWidth, info.canvasHeight, stride);
}

TEST_P(RenderCase, InOrderAndByJumps) {
    const Case &c = GetParam();
    const auto bytes = Animation(c.screenWidth, c.screenHeight, c.frames);
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
    WgxDocumentInfo info = {sizeof info};
    ASSERT_EQ(WgxGetDocumentInfo(doc, &info), WGX_OK);
    ASSERT_EQ(info.frameCount, c.expected.size());

    WgxRenderer *inOrder = nullptr, *backwards = nullptr;
    ASSERT_EQ(WgxCreateRenderer(doc, &inOrder), WGX_OK);
    ASSERT_EQ(WgxCreateRenderer(doc, &backwards), WGX_OK);
    for (unsigned k = 0; k < info.frameCount; ++k) EXPECT_EQ(Render(inOrder, k, info), c.expected[k]) << "frame " << k;
    for (unsigned k = info.frameCount; k-- > 0;) EXPECT_EQ(Render(backwards, k, info), c.expected[k]) << "frame " << k;
    for (unsigned k = 0; k < info.frameCount; ++k) {
        std::vector<uint8_t> pixels(static_cast<size_t>(info.canvasWidth) * info.canvasHeight * 4);
        ASSERT_EQ(WgxRenderDocumentFrame(doc, k, pixels.data(), info.canvasWidth * 4, pixels.size()), WGX_OK);
        EXPECT_EQ(SpellCanvas(pixels.data(), info.canvasWidth, info.canvasHeight, info.canvasWidth * 4), c.expected[k])
            << "frame " << k;
    }
    WgxDestroyRenderer(inOrder);
    WgxDestroyRenderer(backwards);
    WgxCloseDocument(doc);
}

INSTANTIATE_TEST_SUITE_P(Animations, RenderCase, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p)
                                 name += (isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                             return name;
                         });

// Two dimensions: an interlaced frame that reaches past the bottom and the
// right of the canvas is drawn row by row in display order and clipped.
TEST(RenderRectangles, InterlacedFrameClippedInTwoDimensions) {
    FixtureFrame big = FrameAt(1, 1, 3, 5, "012" "123" "230" "301" "012");
    big.interlaced = true;
    const FixtureFrame base = FrameAt(0, 0, 3, 3, "333333333", 1);
    const auto bytes = Animation(3, 3, {base, big});
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_COPY, &doc), WGX_OK);
    std::vector<uint8_t> pixels(3 * 3 * 4);
    ASSERT_EQ(WgxRenderDocumentFrame(doc, 1, pixels.data(), 12, pixels.size()), WGX_OK);
    EXPECT_EQ(SpellCanvas(pixels.data(), 3, 3, 12), "WWW|WRG|WGB");

    // The frame's own indices, at its own rectangle, unclipped, into a
    // buffer with a wider stride.
    std::vector<uint8_t> indices(5 * 4, 0xEE);
    ASSERT_EQ(WgxDecodeFrameIndices(doc, 1, indices.data(), 4, indices.size() - 1), WGX_OK);
    std::string rows;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x) rows += x < 3 ? static_cast<char>('0' + indices[y * 4 + x]) : (indices[y * 4 + x] == 0xEE ? '-' : '!');
    EXPECT_EQ(rows, "012-123-230-301-012-");
    WgxCloseDocument(doc);
}

// A negative stride writes bottom-up memory; a view shows the canvas itself.
TEST(RenderBuffers, NegativeStrideAndView) {
    const auto bytes = Animation(2, 2, {FrameAt(0, 0, 2, 2, "0123")});
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
    WgxRenderer *renderer = nullptr;
    ASSERT_EQ(WgxCreateRenderer(doc, &renderer), WGX_OK);
    std::vector<uint8_t> pixels(16);
    ASSERT_EQ(WgxRenderFrame(renderer, 0, pixels.data() + 8, -8, pixels.size()), WGX_OK);
    EXPECT_EQ(SpellCanvas(pixels.data(), 2, 2, 8), "BW|RG");
    const void *view = nullptr;
    ptrdiff_t stride = 0;
    ASSERT_EQ(WgxRenderFrameView(renderer, 0, &view, &stride), WGX_OK);
    EXPECT_EQ(stride, 8);
    EXPECT_EQ(SpellCanvas(static_cast<const uint8_t *>(view), 2, 2, 8), "RG|BW");

    // Buffers that cannot hold the canvas, and frames that are not there.
    EXPECT_EQ(WgxRenderFrame(renderer, 0, pixels.data(), 8, 15), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxRenderFrame(renderer, 0, pixels.data(), 7, 16), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxRenderFrame(renderer, 0, nullptr, 8, 16), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxRenderFrame(renderer, 1, pixels.data(), 8, 16), WGX_FRAME_OUT_OF_RANGE);
    EXPECT_EQ(WgxDecodeFrameIndices(doc, 0, pixels.data(), 2, 3), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxDecodeFrameIndices(doc, 1, pixels.data(), 2, 4), WGX_FRAME_OUT_OF_RANGE);
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(doc);
}

// The decoder's workspace is the document's, kept from call to call: after
// the first decode of indices, further decodes and a new renderer's
// frames allocate nothing for it; while a renderer holds it, a decode
// makes one of its own, and every one is freed with the document.
TEST(RenderBuffers, TheWorkspaceIsKeptWithTheDocument) {
    const auto bytes = Animation(2, 2, {FrameAt(0, 0, 2, 2, "0123"), FrameAt(0, 0, 1, 1, "1")});
    const long blocksBefore = host::OutstandingRuntimeBlocks();
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
    std::vector<uint8_t> indices(4);
    ASSERT_EQ(WgxDecodeFrameIndices(doc, 0, indices.data(), 2, indices.size()), WGX_OK);
    const long allocations = host::RuntimeAllocationCalls();
    for (unsigned frame : {0u, 1u, 0u}) ASSERT_EQ(WgxDecodeFrameIndices(doc, frame, indices.data(), 2, indices.size()), WGX_OK);
    EXPECT_EQ(allocations, host::RuntimeAllocationCalls());
    EXPECT_EQ(std::vector<uint8_t>({0, 1, 2, 3}), indices);

    WgxRenderer *renderer = nullptr;
    ASSERT_EQ(WgxCreateRenderer(doc, &renderer), WGX_OK);
    std::vector<uint8_t> pixels(16);
    ASSERT_EQ(WgxRenderFrame(renderer, 1, pixels.data(), 8, pixels.size()), WGX_OK);
    EXPECT_EQ(SpellCanvas(pixels.data(), 2, 2, 8), "GG|BW");
    ASSERT_EQ(WgxDecodeFrameIndices(doc, 1, indices.data(), 1, 1), WGX_OK);
    EXPECT_EQ(1, indices[0]);
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(doc);
    EXPECT_EQ(blocksBefore, host::OutstandingRuntimeBlocks());
}

// A stride whose span |stride| x (height - 1) + row wraps past 2^64 (and
// so looked small) is refused, not written through.
TEST(RenderBuffers, StridesWhoseSpanOverflows) {
    const auto bytes = Animation(1, 3, {FrameAt(0, 0, 1, 3, "012")});
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
    std::vector<uint8_t> pixels(64);
    for (const ptrdiff_t stride : {PTRDIFF_MIN + 1, PTRDIFF_MAX, PTRDIFF_MIN}) {
        EXPECT_EQ(WgxRenderDocumentFrame(doc, 0, pixels.data(), stride, pixels.size()), WGX_BAD_ARGUMENT) << stride;
        EXPECT_EQ(WgxDecodeFrameIndices(doc, 0, pixels.data(), stride, pixels.size()), WGX_BAD_ARGUMENT) << stride;
    }
    WgxCloseDocument(doc);
}

TEST(RenderBuffers, DocumentWithoutFrames) {
    testing_support::GifBuilder gif;
    gif.Header("GIF89a", 4, 4, 1, {0, 0xFFFFFF}).Trailer();
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenMemory(gif.bytes().data(), gif.size(), WGX_MEMORY_COPY, &doc), WGX_OK);
    std::vector<uint8_t> pixels(64);
    EXPECT_EQ(WgxRenderDocumentFrame(doc, 0, pixels.data(), 16, pixels.size()), WGX_NO_FRAMES);
    WgxCloseDocument(doc);
}

// A frame with no colour table at all is opaque black where it is drawn.
TEST(RenderBuffers, NoColourTableIsBlack) {
    testing_support::GifBuilder gif;
    gif.Header("GIF89a", 2, 1, 1);
    gif.ImageDescriptor(0, 0, 2, 1).CompressedImage(2, {0, 1}).Trailer();
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenMemory(gif.bytes().data(), gif.size(), WGX_MEMORY_COPY, &doc), WGX_OK);
    std::vector<uint8_t> pixels(8);
    ASSERT_EQ(WgxRenderDocumentFrame(doc, 0, pixels.data(), 8, pixels.size()), WGX_OK);
    EXPECT_EQ(SpellCanvas(pixels.data(), 2, 1, 8), "KK");
    WgxCloseDocument(doc);
}

}  // namespace

namespace {

// Data that ends after the first row (four literals, no end code): a frame
// that covers the canvas without transparency is drawn onto a transparent
// canvas, so its second row is transparent; a smaller frame leaves the
// canvas under the rows it does not reach.
TEST(RenderDamage, RowsTheDataDoesNotReach) {
    const auto oneRow = testing_support::PackCodes({{16, 5}, {1, 5}, {1, 5}, {1, 5}, {1, 5}});
    for (const bool covers : {true, false}) {
        testing_support::GifBuilder gif;
        gif.Header("GIF89a", 4, 2, 2, testing_support::FixturePalette());
        testing_support::AddFrame(gif, FrameAt(0, 0, 4, 2, "00000000", 1));
        gif.ImageDescriptor(0, 0, covers ? 4 : 3, 2).ImageData(4, oneRow).Trailer();
        WgxDocument *doc = nullptr;
        ASSERT_EQ(WgxOpenMemory(gif.bytes().data(), gif.size(), WGX_MEMORY_COPY, &doc), WGX_OK);
        WgxFrameInfo frame = {sizeof frame};
        ASSERT_EQ(WgxGetFrameInfo(doc, 1, &frame), WGX_OK);
        EXPECT_EQ(frame.keyFrame, covers ? 1u : 0u);
        std::vector<uint8_t> pixels(32);
        WgxRenderer *renderer = nullptr;
        ASSERT_EQ(WgxCreateRenderer(doc, &renderer), WGX_OK);
        for (unsigned k = 0; k < 2; ++k) ASSERT_EQ(WgxRenderFrame(renderer, k, pixels.data(), 16, pixels.size()), WGX_OK);
        const char *expected = covers ? "GGGG|...." : "GGGR|RRRR";
        EXPECT_EQ(SpellCanvas(pixels.data(), 4, 2, 16), expected);
        ASSERT_EQ(WgxRenderDocumentFrame(doc, 1, pixels.data(), 16, pixels.size()), WGX_OK);
        EXPECT_EQ(SpellCanvas(pixels.data(), 4, 2, 16), expected);
        std::vector<uint8_t> indices(8, 9);
        EXPECT_NE(WgxDecodeFrameIndices(doc, 1, indices.data(), 4, indices.size()), WGX_OK);
        EXPECT_EQ(indices[0], 1);
        EXPECT_EQ(indices[covers ? 4 : 3], 9);   // the second row is left as it was
        WgxDestroyRenderer(renderer);
        WgxCloseDocument(doc);
    }
}

}  // namespace
