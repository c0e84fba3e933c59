// The rows a decode hands out: packing at 1, 4 and 8 bits, the depth a
// colour table gives, interlaced order, the callback's results, pixels
// that have no row, and the progress bar.
#include "decode_fixtures.h"

#include <algorithm>

namespace {

using namespace decode_test;
using testing_support::LzwCompress;

// Each test builds a small GIF in memory, decodes it, and compares what a RowCollector received
// with expected values written out or computed here. Pixels go through FileOf, which compresses
// them, and from there mostly through DecodeFile, which writes, opens, decodes and closes a
// temporary file. The tests with several images or nested decodes open the file and call
// DecodeInto themselves. The colour table sets the depth of a row while the minimum code size sets
// which indices can be written, so the two are chosen separately. MinCodeSizeFor keeps the code
// size at 2 or more, even for 1-bit images.
int MinCodeSizeFor(int bits) { return std::max(2, bits); }

// The same minCodeSize goes to the compressor and into the file, because the decoder takes its
// first code width from the stored byte; two different values would make it misread the stream. It
// may be larger than shape.bits, which leaves the row depth unchanged.
Bytes FileOf(const ImageShape &shape, const Bytes &pixels, int minCodeSize) {
    return OneImageFile(shape, static_cast<uint8_t>(minCodeSize), LzwCompress(static_cast<uint8_t>(minCodeSize), pixels));
}

struct PackCase {
    const char *name;
    int bits;        // global table
    int localBits;   // local table, 0 for none
    Bytes pixels;    // one row
    Bytes packed;    // the row as delivered
};

// The first pixel of a row takes the highest bits of its byte. At 1 bit the pixels 1,0,1,1,0,0,1,0
// give 0xB2 and the remaining 1,1 give 0xC0. An index too large for the depth loses its upper
// bits, so 3,0,2,1 packs as 1,0,0,1, which is 0x90, and no neighbouring pixel changes.
TEST(DecodeRows, PacksEachRowAtTheDepthOfItsColourTable) {
    const std::vector<PackCase> cases = {
        {"4 bits, 3 pixels: the last byte half used", 3, 0, {1, 2, 3}, {0x12, 0x30}},
        {"16 entries give 4 bits", 4, 0, {15, 0, 9}, {0xF0, 0x90}},
        {"1 bit, 10 pixels: bits 5..0 of the last byte zero", 1, 0, {1, 0, 1, 1, 0, 0, 1, 0, 1, 1}, {0xB2, 0xC0}},
        {"1 bit, 8 pixels: one whole byte", 1, 0, {1, 0, 0, 0, 0, 0, 0, 1}, {0x81}},
        {"a 2-entry local table under a 256-entry global one: 1 bit", 8, 1, {1, 1, 0}, {0xC0}},
        {"a local table of 4 entries: 4 bits", 1, 2, {3, 1}, {0x31}},
        {"32 entries give 8 bits", 5, 0, {31, 7}, {31, 7}},
        {"a corrupt index at 1 bit keeps to its own bit", 1, 0, {3, 0, 2, 1}, {0x90}},
        {"a corrupt index at 4 bits keeps to its own nibble", 2, 0, {0x02, 0x1F}, {0x2F}},
    };
    for (const auto &c : cases) {
        ImageShape shape;
        shape.width = static_cast<uint16_t>(c.pixels.size());
        shape.bits = c.bits;
        shape.localBits = c.localBits;
        // The code size follows the largest pixel and not the table, so that the corrupt cases can
        // be stored at all. For 0x1F the loop ends at need = 5, although the table there has only
        // 4 entries; a code size of 2 would have literals for 0 to 3 only.
        int maxValue = *std::max_element(c.pixels.begin(), c.pixels.end());
        int need = 1;
        while ((1 << need) <= maxValue) ++need;
        int minCodeSize = MinCodeSizeFor(need);
        Decoded d = DecodeFile(FileOf(shape, c.pixels, minCodeSize));
        ASSERT_TRUE(d.result) << c.name << " error " << d.error;
        ASSERT_EQ(1u, d.rows.rows.size()) << c.name;
        // Only the first packed.size() bytes are compared, so a delivered row may be longer than
        // its pixels need but must not be shorter.
        Bytes row(d.rows.rows[0].begin(), d.rows.rows[0].begin() + static_cast<long>(c.packed.size()));
        EXPECT_EQ(c.packed, row) << c.name;
    }
}

// Rows of pass 0 (every 8th from 0), pass 1 (every 8th from 4), pass 2
// (every 4th from 2), pass 3 (every 2nd from 1).
std::vector<int> InterlacedOrder(int height) {
    std::vector<int> order;
    // The four conditions split 0..height-1 without overlap, so the result is a permutation with
    // exactly height entries. A pass without rows adds nothing: height 3 has no row for pass 1 and
    // gives 0, 2, 1.
    for (int y = 0; y < height; ++y) if (y % 8 == 0) order.push_back(y);
    for (int y = 0; y < height; ++y) if (y % 8 == 4) order.push_back(y);
    for (int y = 0; y < height; ++y) if (y % 4 == 2) order.push_back(y);
    for (int y = 0; y < height; ++y) if (y % 2 == 1) order.push_back(y);
    return order;
}

TEST(DecodeRows, InterlacedRowsComeInPassOrderWithTheirOwnIndex) {
    // These written-out orders check the helper itself before the loop below relies on it for its
    // expectations.
    EXPECT_EQ((std::vector<int>{0, 4, 2, 6, 1, 3, 5, 7}), InterlacedOrder(8));
    EXPECT_EQ((std::vector<int>{0, 4, 2, 1, 3}), InterlacedOrder(5));
    EXPECT_EQ((std::vector<int>{0, 2, 1}), InterlacedOrder(3));
    std::vector<int> heights = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 25, 100};
    for (bool interlaced : {true, false}) {
        for (int height : heights) {
            std::vector<int> order = InterlacedOrder(height);
            if (!interlaced) {
                // The permutation already has height entries, so overwriting it in place yields
                // plain top-to-bottom order.
                for (int y = 0; y < height; ++y) order[y] = y;
            }
            // Row y holds the pixel value y, stored in file order.
            ImageShape shape;
            shape.width = 3;
            shape.height = static_cast<uint16_t>(height);
            shape.interlaced = interlaced;
            Bytes pixels;
            // The i-th stored row is filled with its own row number, at most 99 here, so it fits a
            // byte. A row handed out under a wrong index then shows up as a mismatch between the
            // index and its first pixel.
            for (int y : order) pixels.insert(pixels.end(), shape.width, static_cast<uint8_t>(y));
            Decoded d = DecodeFile(FileOf(shape, pixels, 8));
            EXPECT_TRUE(d.result) << height;
            EXPECT_EQ(order, d.rows.order) << "height " << height << " interlaced " << interlaced;
            for (size_t i = 0; i < d.rows.rows.size(); ++i)
                EXPECT_EQ(d.rows.order[i], d.rows.rows[i][0]) << "height " << height;
        }
    }
}

// stopAt counts deliveries from 0, not row numbers, and -1 never matches. In the interlaced case
// the third delivery is row 16, after rows 0 and 8, so delivered is 3.
struct StopCase {
    bool interlaced;
    int stopAt;       // delivery that answers stopResult
    int stopResult;
    BOOL result;
    int error;
    size_t delivered;
};

// A callback result of 3 ends the image as a success with GIF_OK, while another non-zero value
// fails the decode and becomes its error code unchanged. The row whose callback stops the image
// still counts, so delivered is stopAt + 1.
TEST(DecodeRows, CallbackResultsEndTheImage) {
    const std::vector<StopCase> cases = {
        {false, -1, 0, TRUE, GIF_OK, 20},
        {false, 10, 3, TRUE, GIF_OK, 11},            // row 10: a success, nothing more
        {false, 19, 3, TRUE, GIF_OK, 20},
        {false, 10, 7, FALSE, 7, 11},                // any other value is the code
        {false, 0, -1, FALSE, -1, 1},
        {false, 4, GIF_ERR_STRIP, FALSE, GIF_ERR_STRIP, 5},
        {false, 2, 1000, FALSE, 1000, 3},
        {true, 2, 3, TRUE, GIF_OK, 3},
    };
    for (const auto &c : cases) {
        ImageShape shape;
        shape.width = 5;
        shape.height = 20;
        shape.interlaced = c.interlaced;
        Bytes pixels(100, 1);
        // DecodeFile takes a plain function pointer, and only a lambda without captures converts
        // to one, so the case reaches it through a static. The assignment is separate because a
        // static's initialiser would run only for the first case.
        static StopCase current;
        current = c;
        Decoded d = DecodeFile(FileOf(shape, pixels, 8), [](RowCollector *rows) {
            rows->stopAt = current.stopAt;
            rows->stopResult = current.stopResult;
        });
        EXPECT_EQ(c.result, d.result) << c.stopAt << "/" << c.stopResult;
        EXPECT_EQ(c.error, d.error) << c.stopAt << "/" << c.stopResult;
        EXPECT_EQ(c.delivered, d.rows.order.size()) << c.stopAt << "/" << c.stopResult;
    }
}

// pixelCount is larger than width times height in each case, and rows is the number of deliveries
// expected.
struct ExtraCase {
    const char *name;
    uint16_t width, height;
    bool interlaced;
    int bits;
    size_t pixelCount;
    size_t rows;
};

// Pixels with no row to go to are dropped and the decode goes on to the
// end code; only rows 0..height-1 reach the callback.
TEST(DecodeRows, PixelsWithoutARowAreDropped) {
    const std::vector<ExtraCase> cases = {
        {"more pixels than the image holds", 3, 2, false, 8, 10, 2},
        {"more pixels than an interlaced image holds", 2, 3, true, 8, 12, 3},
        {"extra pixels at 1 bit", 9, 2, false, 1, 40, 2},
        {"extra pixels at 4 bits", 3, 3, true, 4, 30, 3},
        {"width 0: no row", 0, 5, false, 8, 20, 0},
        {"width 0 at 1 bit: no row", 0, 5, true, 1, 20, 0},
        {"height 0: no row", 5, 0, false, 8, 20, 0},
    };
    for (const auto &c : cases) {
        ImageShape shape;
        shape.width = c.width;
        shape.height = c.height;
        shape.interlaced = c.interlaced;
        shape.bits = c.bits;
        Bytes pixels(c.pixelCount);
        // Indices cycle through the table's own range, so no pixel is masked and the raster can be
        // compared with the input directly.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % (1u << std::min(c.bits, 8)));
        Decoded d = DecodeFile(FileOf(shape, pixels, MinCodeSizeFor(c.bits)));
        EXPECT_TRUE(d.result) << c.name;
        EXPECT_EQ(c.rows, d.rows.order.size()) << c.name;
        EXPECT_FALSE(d.rows.rowOutOfRange) << c.name;
        // Stored pixels are in row order only without interlacing. For the 3 x 2 image the first 6
        // of the 10 pixels must come back and the other 4 must leave no trace.
        if (!c.interlaced && c.rows > 0) {
            Bytes expected(pixels.begin(), pixels.begin() + static_cast<long>(c.width) * c.height);
            EXPECT_TRUE(expected == d.rows.Raster()) << c.name;
        }
    }
}

// The second of three images decodes from its own data.
TEST(DecodeRows, EachImageDecodesFromItsOwnData) {
    GifBuilder b;
    b.Header("GIF89a", 4, 2, 8, std::vector<uint32_t>(256, 0));
    for (uint8_t value : {10, 20, 30}) {
        b.Extension(0xF9, {{0, 0, 0, 0}});
        b.ImageDescriptor(0, 0, 4, 2, false);
        b.CompressedImage(8, Bytes(8, value));
    }
    b.Trailer();
    HGLOBAL gif = OpenPath(WriteTemp("three.gif", b.bytes()));
    ASSERT_NE(nullptr, gif);
    // Starting in the middle and ending with the first image shows that a decode does not depend
    // on which image was decoded before it. Image i is filled with 10 * (i + 1), so its pixels
    // tell which data was read.
    for (int i : {1, 2, 0}) {
        RowCollector rows;
        auto outcome = testing_support::DecodeInto(gif, i, &rows);
        EXPECT_TRUE(outcome.result);
        EXPECT_EQ(Bytes(8, static_cast<uint8_t>(10 * (i + 1))), rows.Raster()) << i;
    }
    CloseGifFile(gif);
}

// The progress bar: a 240 x 48 scroll bar at 180, 160 with the range
// 0..height, moved to 0 and then once per delivered row, gone afterwards.
TEST(DecodeRows, ProgressBarFollowsTheRows) {
    struct Case {
        int showProgress;
        int stopAt;
        std::vector<int> positions;
    };
    // Stopping at delivery 10 means 11 rows, and the initial move to 0 makes 12 positions, 0 to
    // 11. The bar therefore also advances for the row that ends the image.
    std::vector<int> all(101), early(12);
    for (int i = 0; i <= 100; ++i) all[i] = i;
    for (int i = 0; i <= 11; ++i) early[i] = i;
    // The value 5 stands beside 1 to show that another non-zero showProgress also brings up the
    // bar.
    const std::vector<Case> cases = {{1, -1, all}, {5, 10, early}, {0, -1, {}}};
    for (const auto &c : cases) {
        ImageShape shape;
        shape.width = 4;
        shape.height = 100;
        // The window log outlasts a decode, so it is cleared here to make the counts and positions
        // below belong to this case alone.
        host::ResetWindows();
        // Both lambdas below must be free of captures to serve as function pointers, so they read
        // the case through these statics.
        static int stopAt, liveWindows;
        stopAt = c.stopAt;
        liveWindows = c.showProgress ? 1 : 0;
        Decoded d = DecodeFile(FileOf(shape, Bytes(400, 2), 8), [](RowCollector *rows) {
            rows->stopAt = stopAt;
            rows->stopResult = 3;
            // While the rows come, the bar exists.
            rows->onRow = [](RowCollector *, int) {
                const auto &log = host::Windows();
                EXPECT_EQ(liveWindows, log.created - log.destroyed);
            };
        }, c.showProgress);
        EXPECT_TRUE(d.result);
        const auto &log = host::Windows();
        EXPECT_EQ(c.positions, log.positions) << c.showProgress;
        // Without a bar no window is created, so there are no window properties to check.
        if (!c.showProgress) {
            EXPECT_EQ(0, log.created);
            continue;
        }
        EXPECT_EQ(1, log.created);
        EXPECT_EQ(1, log.destroyed);
        EXPECT_EQ(u"scrollbar", std::u16string(log.lastClass.begin(), log.lastClass.end()));
        EXPECT_EQ(WS_POPUP | WS_VISIBLE, log.style);
        EXPECT_EQ(180, log.x);
        EXPECT_EQ(160, log.y);
        EXPECT_EQ(240, log.width);
        EXPECT_EQ(48, log.height);
        EXPECT_EQ(0, log.rangeMin);
        EXPECT_EQ(100, log.rangeMax);
    }
}

}  // namespace

// A callback may decode another image (or open another file) while its
// own decode runs: each decode keeps its own working memory, so both give
// the rows that each gives alone.
TEST(DecodeRows, ADecodeInsideACallbackLeavesTheOuterDecodeIntact) {
    ImageShape outerShape;
    outerShape.width = 300;
    outerShape.height = 40;
    ImageShape innerShape;
    innerShape.width = 97;
    innerShape.height = 31;
    Bytes outerPixels(static_cast<size_t>(outerShape.width) * outerShape.height);
    Bytes innerPixels(static_cast<size_t>(innerShape.width) * innerShape.height);
    uint32_t x = 7;
    // Unsigned arithmetic wraps, which makes this a repeatable noise sequence. The outer image
    // keeps the top 8 bits (0 to 255) and the inner one the top 5 (0 to 31), so rows mixed between
    // the two decodes would be noticed.
    for (auto &p : outerPixels) p = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    for (auto &p : innerPixels) p = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 27);
    const std::string outerPath = WriteTemp("outer.gif", FileOf(outerShape, outerPixels, 8));
    const std::string innerPath = WriteTemp("inner.gif", FileOf(innerShape, innerPixels, 8));
    HGLOBAL outer = OpenPath(outerPath);
    HGLOBAL inner = OpenPath(innerPath);
    ASSERT_NE(nullptr, outer);
    ASSERT_NE(nullptr, inner);
    // Both images are first decoded on their own, as the reference for the nested runs.
    RowCollector alone, innerAlone;
    ASSERT_TRUE(testing_support::DecodeInto(outer, 0, &alone).result);
    ASSERT_TRUE(testing_support::DecodeInto(inner, 0, &innerAlone).result);

    // State for the row callback, which cannot capture and reaches this through
    // RowCollector::user.
    struct Nested {
        HGLOBAL inner;
        std::string innerPath;
        std::vector<RowCollector> innerRuns;
        int nestedOpens = 0;
        int deliveries = 0;
    } nested{inner, innerPath, {}, 0, 0};
    RowCollector rows;
    rows.user = &nested;
    rows.onRow = [](RowCollector *self, int) {
        auto *n = static_cast<Nested *>(self->user);
        // Of the 40 deliveries, numbers 3, 13, 23 and 33 pass this test, which gives the four
        // inner runs and four opens expected below.
        if (n->deliveries++ % 10 != 3) return;
        // The collector is added before the decode that fills it. The inner collectors get no
        // onRow here, so the vector does not grow while a pointer to its last element is in use.
        n->innerRuns.emplace_back();
        EXPECT_TRUE(testing_support::DecodeInto(n->inner, 0, &n->innerRuns.back()).result);
        HGLOBAL again = OpenGifFileW(testing_support::Widen(n->innerPath).c_str(), GIF_OPEN_READ);
        if (again) ++n->nestedOpens;
        CloseGifFile(again);
    };
    // The count starts after both files are open and the reference decodes are done, so only what
    // the nested decodes leave behind is reported. It must be read before the two handles are
    // closed.
    Outstanding before;
    ASSERT_TRUE(testing_support::DecodeInto(outer, 0, &rows).result);
    EXPECT_EQ("", before.Leftover()) << "nested decodes";
    EXPECT_EQ(alone.rows, rows.rows);
    ASSERT_EQ(4u, nested.innerRuns.size());
    for (const RowCollector &run : nested.innerRuns) EXPECT_EQ(innerAlone.rows, run.rows);
    EXPECT_EQ(4, nested.nestedOpens);
    CloseGifFile(inner);
    CloseGifFile(outer);
}
