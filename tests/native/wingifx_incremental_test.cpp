// Incremental documents: every animation of the corpus fed in pieces (one
// byte, seven bytes, random sizes) gives after each append a prefix of the
// whole file's frames (whole frames render exactly as there, the frame
// still arriving has its decoded rows right), and after the finish the
// whole document itself. Small fixtures show what a frame still arriving
// looks like (interlaced: the passes so far) and the appends' errors.
#include "animation_builder.h"
#include "test_files.h"
#include "wingifx.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using testing_support::Animation;
using testing_support::FixtureFrame;
using testing_support::FrameAt;
using testing_support::SpellCanvas;

struct DocCloser {
    void operator()(WgxDocument *d) const { WgxCloseDocument(d); }
};
struct RendererCloser {
    void operator()(WgxRenderer *r) const { WgxDestroyRenderer(r); }
};
using DocPtr = std::unique_ptr<WgxDocument, DocCloser>;
using RendererPtr = std::unique_ptr<WgxRenderer, RendererCloser>;

// A new incremental document with a renderer of it.
void CreateLoading(DocPtr *doc, RendererPtr *renderer) {
    WgxDocument *d = nullptr;
    ASSERT_EQ(WgxCreateIncrementalDocument(nullptr, &d), WGX_OK);
    doc->reset(d);
    WgxRenderer *r = nullptr;
    ASSERT_EQ(WgxCreateRenderer(d, &r), WGX_OK);
    renderer->reset(r);
}

WgxDocumentInfo DocInfo(const WgxDocument *doc) {
    WgxDocumentInfo info{};
    info.structSize = sizeof info;
    EXPECT_EQ(WgxGetDocumentInfo(doc, &info), WGX_OK);
    return info;
}

WgxFrameInfo FrameInfo(const WgxDocument *doc, unsigned k) {
    WgxFrameInfo info{};
    info.structSize = sizeof info;
    EXPECT_EQ(WgxGetFrameInfo(doc, k, &info), WGX_OK);
    return info;
}

std::vector<uint32_t> Rendered(WgxRenderer *renderer, unsigned k, const WgxDocumentInfo &info) {
    std::vector<uint32_t> canvas(static_cast<size_t>(info.canvasWidth) * info.canvasHeight);
    EXPECT_EQ(WgxRenderFrame(renderer, k, canvas.data(), static_cast<ptrdiff_t>(info.canvasWidth) * 4, canvas.size() * 4),
              WGX_OK);
    return canvas;
}

// The display row of the frame's row in file order.
uint32_t DisplayRow(const WgxFrameInfo &f, uint32_t order) {
    if (!f.interlaced) return order;
    const uint32_t first[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const uint32_t rows = f.height > first[pass] ? (f.height - first[pass] + step[pass] - 1) / step[pass] : 0;
        if (order < rows) return first[pass] + order * step[pass];
        order -= rows;
    }
    return f.height;
}

// The whole file's reading, to compare the pieces with.
struct Whole {
    DocPtr doc;
    WgxDocumentInfo info{};
    std::vector<WgxFrameInfo> frames;
    std::vector<std::vector<uint32_t>> canvases;
};

bool ReadWhole(const std::vector<uint8_t> &bytes, Whole *whole) {
    WgxDocument *doc = nullptr;
    if (WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc) != WGX_OK) return false;
    whole->doc.reset(doc);
    whole->info = DocInfo(doc);
    WgxRenderer *r = nullptr;
    if (WgxCreateRenderer(doc, &r) != WGX_OK) return false;
    RendererPtr renderer(r);
    for (unsigned k = 0; k < whole->info.frameCount; ++k) {
        whole->frames.push_back(FrameInfo(doc, k));
        whole->canvases.push_back(Rendered(r, k, whole->info));
    }
    return true;
}

// Feeds bytes in pieces of the sizes next() gives and checks the document
// after appends as it goes: a frame that became whole renders as the whole
// file's; the frame still arriving (checked at most `looks` times) matches
// the whole file's frame in the rows it has, and the canvas outside its
// rows.
void FeedAndCompare(const std::vector<uint8_t> &bytes, const Whole &whole, const std::function<size_t()> &next,
                    int looks, const std::string &what) {
    DocPtr doc;
    RendererPtr renderer;
    ASSERT_NO_FATAL_FAILURE(CreateLoading(&doc, &renderer));
    WgxDocument *d = doc.get();
    WgxRenderer *r = renderer.get();
    const WgxDocumentInfo &w = whole.info;
    unsigned checkedWhole = 0;   // frames checked whole so far
    uint32_t lastRows = 0;
    const size_t lookEvery = bytes.size() / static_cast<size_t>(looks) + 1;
    size_t sinceLook = 0;
    for (size_t at = 0; at < bytes.size();) {
        size_t n = next();
        if (n > bytes.size() - at) n = bytes.size() - at;
        ASSERT_EQ(WgxAppendData(d, bytes.data() + at, n), WGX_OK) << what << " at " << at;
        at += n;
        sinceLook += n;
        const WgxDocumentInfo info = DocInfo(d);
        ASSERT_TRUE(info.loading);
        ASSERT_LE(info.frameCount, w.frameCount) << what;
        if (info.frameCount == 0) continue;
        ASSERT_EQ(info.canvasWidth, w.canvasWidth) << what;
        ASSERT_EQ(info.canvasHeight, w.canvasHeight) << what;
        for (; checkedWhole < info.frameCount; ++checkedWhole) {
            const WgxFrameInfo f = FrameInfo(d, checkedWhole);
            if (!f.complete) break;
            ASSERT_EQ(memcmp(&f, &whole.frames[checkedWhole], sizeof f), 0) << what << " frame " << checkedWhole;
            ASSERT_EQ(Rendered(r, checkedWhole, info), whole.canvases[checkedWhole]) << what << " frame " << checkedWhole;
            lastRows = 0;
        }
        if (checkedWhole == info.frameCount) continue;
        // The frame still arriving.
        const unsigned k = checkedWhole;
        const WgxFrameInfo f = FrameInfo(d, k);
        ASSERT_GE(f.rowsWithData, lastRows) << what;
        ASSERT_LE(f.rowsWithData, f.height) << what;
        lastRows = f.rowsWithData;
        if (sinceLook < lookEvery) continue;
        sinceLook = 0;
        const std::vector<uint32_t> canvas = Rendered(r, k, info);
        const std::vector<uint32_t> &expected = whole.canvases[k];
        std::vector<bool> decided(w.canvasHeight, true);   // rows that must equal the whole frame's
        for (uint32_t y = f.top; y < static_cast<uint32_t>(f.top) + f.height && y < w.canvasHeight; ++y) decided[y] = false;
        for (uint32_t order = 0; order < f.rowsWithData; ++order) {
            const uint32_t y = f.top + DisplayRow(f, order);
            if (y < w.canvasHeight) decided[y] = true;
        }
        // Rows outside the frame show the canvas before it, which the whole
        // frame keeps there too (disposal comes after it).
        for (uint32_t y = 0; y < w.canvasHeight; ++y) {
            if (!decided[y]) continue;
            const size_t row = static_cast<size_t>(y) * w.canvasWidth;
            ASSERT_TRUE(std::equal(canvas.begin() + row, canvas.begin() + row + w.canvasWidth, expected.begin() + row))
                << what << " frame " << k << " row " << y << " with " << f.rowsWithData << " rows";
        }
    }
    ASSERT_EQ(WgxFinishData(d), WGX_OK) << what;
    const WgxDocumentInfo info = DocInfo(d);
    WgxDocumentInfo expected = w;
    ASSERT_EQ(memcmp(&info, &expected, sizeof info), 0) << what;
    for (unsigned k = 0; k < info.frameCount; ++k) {
        const WgxFrameInfo f = FrameInfo(d, k);
        ASSERT_EQ(memcmp(&f, &whole.frames[k], sizeof f), 0) << what << " frame " << k;
        ASSERT_EQ(Rendered(r, k, info), whole.canvases[k]) << what << " frame " << k;
    }
    EXPECT_EQ(WgxAppendData(d, bytes.data(), 1), WGX_BAD_ARGUMENT);
}

TEST(IncrementalCorpus, EveryAnimationInPieces) {
    WINGIF_REQUIRE_CORPUS(dir);
    int animations = 0;
    std::mt19937 random(27);
    for (const std::string &path : testing_support::ListFiles(dir, ".gif")) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(testing_support::ReadFileBytes(path, &bytes));
        Whole whole;
        if (!ReadWhole(bytes, &whole) || whole.info.frameCount < 2) continue;
        ++animations;
        // One byte at a time costs an append per byte: small files only.
        if (bytes.size() <= (32u << 10)) FeedAndCompare(bytes, whole, [] { return size_t{1}; }, 20, path + " by 1");
        FeedAndCompare(bytes, whole, [] { return size_t{7}; }, 20, path + " by 7");
        FeedAndCompare(bytes, whole, [&] { return static_cast<size_t>(random() % 4096 + 1); }, 20, path + " random");
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(animations, 10);
}

// What a frame still arriving shows: the frame before it under the rows
// not decoded yet; interlaced, the rows of the passes so far (rows 0, 8,
// 16, ... first), which every look of a frame arriving byte by byte
// keeps to, passing through looks with some rows and not others.
TEST(IncrementalFrames, ArrivingInterlacedFrameShowsThePassesSoFar) {
    const uint16_t width = 32, height = 64;
    std::string pixels;
    std::mt19937 random(5);
    for (int i = 0; i < width * height; ++i) pixels += random() % 2 ? '1' : '2';   // G or B, little to compress
    FixtureFrame second = FrameAt(0, 0, width, height, pixels, 0, 3);   // transparency: drawn over frame 0
    second.interlaced = true;
    const auto bytes = Animation(width, height, {FrameAt(0, 0, width, height, std::string(width * height, '0'), 1), second});
    DocPtr doc;
    RendererPtr renderer;
    ASSERT_NO_FATAL_FAILURE(CreateLoading(&doc, &renderer));
    WgxDocument *d = doc.get();
    WgxRenderer *r = renderer.get();
    std::vector<uint8_t> canvas(width * height * 4);
    EXPECT_EQ(WgxRenderFrame(r, 0, canvas.data(), width * 4, canvas.size()), WGX_NO_FRAMES);
    std::vector<int> interlaceOrder;
    for (int pass = 0, first[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2}; pass < 4; ++pass)
        for (int y = first[pass]; y < height; y += step[pass]) interlaceOrder.push_back(y);
    std::set<unsigned> rowCounts;
    for (size_t at = 0; at < bytes.size(); ++at) {
        ASSERT_EQ(WgxAppendData(d, &bytes[at], 1), WGX_OK);
        if (DocInfo(d).frameCount < 2) continue;
        const WgxFrameInfo f = FrameInfo(d, 1);
        ASSERT_EQ(WgxRenderFrame(r, 1, canvas.data(), width * 4, canvas.size()), WGX_OK);
        const std::string look = SpellCanvas(canvas.data(), width, height, width * 4);
        const unsigned rows = f.complete ? height : f.rowsWithData;
        rowCounts.insert(rows);
        for (unsigned i = 0; i < height; ++i) {
            const int y = interlaceOrder[i];
            const std::string row = look.substr(static_cast<size_t>(y) * (width + 1), width);
            EXPECT_EQ(row.find('R') == std::string::npos, i < rows) << "row " << y << " with " << rows << " rows";
            EXPECT_EQ(row.find_first_not_of('R') == std::string::npos, i >= rows) << "row " << y << " with " << rows;
        }
        if (HasFailure()) return;
    }
    ASSERT_EQ(WgxFinishData(d), WGX_OK);
    EXPECT_GE(rowCounts.size(), 3u);   // none, some, all
}

// An interlaced first frame arriving shows each decoded row over the rows
// below it that later passes fill (8, 4, 2, 1 rows by pass), as Chromium's
// ImageDecoder shows a first frame fed in part; rows of each pass are one
// colour here, so every look is the rows so far, spelled.
TEST(IncrementalFrames, ArrivingInterlacedFirstFrameFillsTheRowsBelow) {
    const uint16_t width = 16, height = 64;
    const char colours[4] = {'0', '1', '2', '3'}, spelled[4] = {'R', 'G', 'B', 'W'};
    const int first[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2}, fill[4] = {8, 4, 2, 1};
    std::vector<int> passOf(height), order;
    for (int pass = 0; pass < 4; ++pass)
        for (int y = first[pass]; y < height; y += step[pass]) {
            passOf[y] = pass;
            order.push_back(y);
        }
    std::string pixels;
    std::mt19937 random(3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels += x == 0 ? colours[passOf[y]] : static_cast<char>('0' + random() % 4);
    FixtureFrame frame = FrameAt(0, 0, width, height, pixels);
    frame.interlaced = true;
    const auto bytes = Animation(width, height, {frame});
    DocPtr doc;
    RendererPtr renderer;
    ASSERT_NO_FATAL_FAILURE(CreateLoading(&doc, &renderer));
    std::vector<uint8_t> canvas(width * height * 4);
    std::set<unsigned> rowCounts;
    for (size_t at = 0; at < bytes.size(); ++at) {
        ASSERT_EQ(WgxAppendData(doc.get(), &bytes[at], 1), WGX_OK);
        if (DocInfo(doc.get()).frameCount == 0) continue;
        const WgxFrameInfo f = FrameInfo(doc.get(), 0);
        if (f.complete) break;
        ASSERT_EQ(WgxRenderFrame(renderer.get(), 0, canvas.data(), width * 4, canvas.size()), WGX_OK);
        std::string expected(height, '.');   // the first column of each row
        for (unsigned i = 0; i < f.rowsWithData; ++i) {
            const int y = order[i];
            for (int row = y; row < y + fill[passOf[y]] && row < height; ++row) expected[row] = spelled[passOf[y]];
        }
        std::string seen;
        const std::string look = SpellCanvas(canvas.data(), width, height, width * 4);
        for (int y = 0; y < height; ++y) seen += look[static_cast<size_t>(y) * (width + 1)];
        ASSERT_EQ(seen, expected) << f.rowsWithData << " rows";
        rowCounts.insert(f.rowsWithData);
    }
    EXPECT_GE(rowCounts.size(), 3u);
}

// The bytes' own faults: not a GIF at the first wrong byte (the finish
// then says what WgxOpenMemory says of those bytes); bytes with no whole
// screen descriptor finish as WgxOpenMemory fails; a trailer ends the
// document, the bytes after it counted as cut.
TEST(IncrementalFrames, NotGifCutHeaderAndTrailer) {
    WgxDocument *d = nullptr;
    ASSERT_EQ(WgxCreateIncrementalDocument(nullptr, &d), WGX_OK);
    DocPtr notGif(d);
    EXPECT_EQ(WgxAppendData(d, "GIF", 3), WGX_OK);
    EXPECT_EQ(WgxAppendData(d, "9", 1), WGX_NOT_GIF);
    EXPECT_EQ(WgxAppendData(d, "a", 1), WGX_NOT_GIF);
    WgxDocument *opened = nullptr;
    EXPECT_EQ(WgxFinishData(d), WgxOpenMemory("GIF9a", 5, WGX_MEMORY_BORROW, &opened));
    EXPECT_EQ(DocInfo(d).frameCount, 0u);

    ASSERT_EQ(WgxCreateIncrementalDocument(nullptr, &d), WGX_OK);
    DocPtr cut(d);
    EXPECT_EQ(WgxAppendData(d, "GIF89a\x01\x00", 8), WGX_OK);
    EXPECT_EQ(WgxFinishData(d), WGX_TRUNCATED);
    EXPECT_EQ(WgxFinishData(d), WGX_BAD_ARGUMENT);

    auto bytes = Animation(2, 1, {FrameAt(0, 0, 2, 1, "01")});
    const size_t trailerEnd = bytes.size();
    bytes.insert(bytes.end(), {'j', 'u', 'n', 'k'});
    ASSERT_EQ(WgxCreateIncrementalDocument(nullptr, &d), WGX_OK);
    DocPtr tail(d);
    ASSERT_EQ(WgxAppendData(d, bytes.data(), trailerEnd), WGX_OK);
    ASSERT_EQ(WgxAppendData(d, bytes.data() + trailerEnd, 4), WGX_OK);
    WgxDocumentInfo loading = DocInfo(d);
    EXPECT_EQ(loading.tailStatus, WGX_OK);
    EXPECT_EQ(loading.bytesCut, 4u);
    ASSERT_EQ(WgxFinishData(d), WGX_OK);
    Whole whole;
    ASSERT_TRUE(ReadWhole(bytes, &whole));
    WgxDocumentInfo finished = DocInfo(d);
    EXPECT_EQ(memcmp(&finished, &whole.info, sizeof finished), 0);
    EXPECT_FALSE(finished.loading);
}

}  // namespace
