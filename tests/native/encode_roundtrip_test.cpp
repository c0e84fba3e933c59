// Round trips: images encoded here decode to the same indices in our own
// decoder, in giflib and in Pillow, over pixel depths, sizes, contents and
// interlaced descriptors.
// giflib_peer.h comes first: it keeps giflib's names clear of wingif.h.
#include "giflib_peer.h"

#include "encode_fixtures.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

using namespace encode_test;

namespace {

// name() becomes the file name, so no two cases may share all their fields, or one file would
// overwrite the other. A 17x9 interlaced noise image with a 4-bit table is "b4-17x9-noise-i".
struct Case {
    int tableBits;
    int width, height;
    Content content;
    bool interlaced;
    std::string name() const {
        std::ostringstream s;
        s << "b" << tableBits << "-" << width << "x" << height << "-" << ContentName(content)
          << (interlaced ? "-i" : "");
        return s.str();
    }
};

// Bits per pixel of a packed row. Encoding and decoding both take it from here, since FillRow and
// CollectRow must agree on the layout. A row of 5 pixels at depth 4 takes (20 + 7) / 8 = 3 bytes.
int DepthOf(int tableBits) { return tableBits == 1 ? 1 : tableBits <= 4 ? 4 : 8; }

std::vector<Case> Cases() {
    std::vector<Case> cases;
    const Content contents[] = {Content::kFlat, Content::kGradient, Content::kNoise};
    int n = 0;
    // Content rotates with n instead of being a further loop, which keeps this grid at 3 * 17 * 9
    // * 2 = 918 cases. Width 17 at 1 bit is two full bytes and one pixel more. Height 1 leaves
    // three interlace passes empty, and height 9 gives the first pass a second row.
    for (int bits : {1, 4, 8})
        for (int w = 1; w <= 17; ++w)
            for (int h = 1; h <= 9; ++h)
                for (bool interlaced : {false, true}) cases.push_back({bits, w, h, contents[n++ % 3], interlaced});
    // Larger images: noise fills the table many times over at every depth.
    const Case large[] = {
        {8, 512, 300, Content::kNoise, false},  {8, 300, 257, Content::kNoise, true},
        {4, 1000, 77, Content::kNoise, false},  {1, 1000, 77, Content::kNoise, true},
        {8, 4099, 3, Content::kGradient, false}, {4, 255, 40, Content::kGradient, true},
        {8, 2000, 40, Content::kFlat, false},   {1, 256, 600, Content::kFlat, true},
        {4, 1, 1000, Content::kNoise, true},    {8, 3, 700, Content::kGradient, false},
        {1, 65535, 1, Content::kGradient, false},
    };
    cases.insert(cases.end(), std::begin(large), std::end(large));
    return cases;
}

// Our decoder: the rows by their index, unpacked from the codec's depth.
struct Collected {
    int width, depth;
    std::vector<Bytes> rows;
};

// Stores each row by its index, not by arrival, so interlaced rows end up in picture order. An
// index outside the image is refused before the vector is touched.
int WINAPI CollectRow(BYTE *line, int row, void *context) {
    auto *c = static_cast<Collected *>(context);
    if (row < 0 || row >= static_cast<int>(c->rows.size())) return 9;
    Bytes &out = c->rows[row];
    out.resize(c->width);
    for (int x = 0; x < c->width; ++x) {
        int bit = x * c->depth;
        // The leftmost pixel sits in the high bits. At depth 4, x = 3 gives bit 12: byte 1, shift
        // 8 - 4 - 4 = 0, the low half. x = 2 gives bit 8: byte 1, shift 4, the high half. The mask
        // drops the neighbouring pixels.
        out[x] = static_cast<uint8_t>((line[bit / 8] >> (8 - c->depth - bit % 8)) & ((1 << c->depth) - 1));
    }
    return 0;
}

bool DecodeOurs(const std::string &path, const Case &c, Bytes *pixels) {
    HGLOBAL gif = OpenGifFileW(testing_support::Widen(path).c_str(), GIF_OPEN_READ);
    if (!gif) return false;
    // Rows start out empty, so one the decoder never delivers makes the joined pixels shorter than
    // the raster and the comparison fails.
    Collected collected{c.width, DepthOf(c.tableBits), std::vector<Bytes>(c.height)};
    BOOL ok = DecodeGifImage(gif, 0, &collected, CollectRow, 0);
    CloseGifFile(gif);
    if (!ok) return false;
    pixels->clear();
    for (const Bytes &row : collected.rows) pixels->insert(pixels->end(), row.begin(), row.end());
    return true;
}

#ifdef WINGIF_HAVE_GIFLIB
// DGifSlurp already puts interlaced rows in picture order, so the pixels compare directly with a
// Raster. Their number comes from the file's descriptor, not from the case, so a wrong size in the
// file shows up as a mismatch.
bool DecodeGiflib(const std::string &path, Bytes *pixels) {
    int error = 0;
    GifFileType *file = DGifOpenFileName(path.c_str(), &error);
    if (!file) return false;
    bool ok = DGifSlurp(file) == kGiflibOk && file->ImageCount == 1;
    if (ok) {
        const SavedImage &image = file->SavedImages[0];
        size_t n = static_cast<size_t>(image.ImageDesc.Width) * image.ImageDesc.Height;
        pixels->assign(image.RasterBits, image.RasterBits + n);
    }
    DGifCloseFile(file, &error);
    return ok;
}
#endif

// In mode 'P', tobytes() gives the palette indices, one byte per pixel, and they go to a .pil file
// beside the GIF. A failed assert or load ends the script with a non-zero status, which the test
// checks.
const char kPillowScript[] = R"(import sys
from PIL import Image
for path in sys.argv[1:]:
    with Image.open(path) as im:
        im.load()
        assert im.mode == 'P', (path, im.mode)
        open(path + '.pil', 'wb').write(im.tobytes())
)";

bool HavePillow() { return system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0; }

struct Encoded {
    Case c;
    std::string path;
    Raster raster;
};

// Every case is encoded once for the whole suite, and the tests then only read the files and
// compare them with the rasters kept here. A failed encode is reported without stopping the setup.
class EncodeRoundTrip : public testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const Case &c : Cases()) {
            Encoded e{c, testing_support::TempPath(c.name() + ".gif"),
                      MakeRaster(c.width, c.height, c.tableBits,
                                 c.content, static_cast<uint32_t>(c.width * 131 + c.height))};
            // Even widths get a local colour table and odd widths a global one, so both placements
            // are covered without more cases.
            Description d = Describe(c.width, c.height, c.tableBits, /*localTable=*/c.width % 2 == 0, c.interlaced);
            HGLOBAL gif = Prepare(e.path, d);
            RowSource source;
            source.raster = &e.raster;
            source.depth = DepthOf(c.tableBits);
            BOOL ok = EncodeGifImage(gif, 0, &source, FillRow, 0);
            CloseGifFile(gif);
            EXPECT_TRUE(ok) << c.name() << " code " << GifError();
            // Rows are asked in the order they are stored.
            std::vector<int> order;
            // For height 9 the interlaced order is 0 8, 4, 2 6, 1 3 5 7. FillRow records each
            // call, so the comparison also catches a row asked twice or one past the end.
            for (int pass = 0; pass < (c.interlaced ? 4 : 1); ++pass) {
                static const int first[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
                for (int y = c.interlaced ? first[pass] : 0; y < c.height; y += c.interlaced ? step[pass] : 1)
                    order.push_back(y);
            }
            EXPECT_EQ(order, source.rowsAsked) << c.name();
            // source points into e, so e may be moved only after the last use of source.
            encoded_->push_back(std::move(e));
        }
    }
    static void TearDownTestSuite() { encoded_->clear(); }
    static std::vector<Encoded> *encoded_;
};
std::vector<Encoded> *EncodeRoundTrip::encoded_ = new std::vector<Encoded>;

}  // namespace

TEST_F(EncodeRoundTrip, OurDecoderGivesTheRowsBack) {
    for (const Encoded &e : *encoded_) {
        Bytes pixels;
        ASSERT_TRUE(DecodeOurs(e.path, e.c, &pixels)) << e.c.name() << " code " << GifError();
        ASSERT_EQ(e.raster.pixels, pixels) << e.c.name();
    }
}

TEST_F(EncodeRoundTrip, GiflibGivesTheRowsBack) {
#ifndef WINGIF_HAVE_GIFLIB
    GTEST_SKIP() << "giflib not found";
#else
    for (const Encoded &e : *encoded_) {
        Bytes pixels;
        ASSERT_TRUE(DecodeGiflib(e.path, &pixels)) << e.c.name();
        ASSERT_EQ(e.raster.pixels, pixels) << e.c.name();
    }
#endif
}

TEST_F(EncodeRoundTrip, PillowGivesTheRowsBack) {
    if (!HavePillow()) GTEST_SKIP() << "/usr/bin/python3 with PIL not found";
    std::string script = testing_support::TempPath("pillow_decode.py");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before the interpreter reads it.
    std::ofstream(script) << kPillowScript;
    // One interpreter for a batch of files keeps the run short.
    const size_t kBatch = 200;
    // The 929 cases make five commands, the last with 129 files.
    for (size_t start = 0; start < encoded_->size(); start += kBatch) {
        std::string command = "/usr/bin/python3 " + script;
        for (size_t i = start; i < std::min(encoded_->size(), start + kBatch); ++i) command += " " + (*encoded_)[i].path;
        ASSERT_EQ(0, system(command.c_str()));
    }
    for (const Encoded &e : *encoded_) {
        Bytes pixels;
        ASSERT_TRUE(testing_support::ReadFileBytes(e.path + ".pil", &pixels)) << e.c.name();
        ASSERT_EQ(e.raster.pixels, pixels) << e.c.name();
    }
}

// Images that the row callback ended early are files that the peers read
// without an error or warning: giflib gives the rows given (a sequential
// image as many rows as were given), Pillow loads them without calling
// them truncated, ImageMagick converts them with warnings taken as errors.
TEST(EncodeEndedEarly, PeersReadTheFilesWithoutComplaint) {
    // stopAtRow is a row index, not a count of calls. The sequential image gets rows 0 to 11 and
    // is stored 12 rows high. The interlaced one is asked for 0, 8, 16, 24, 4 and then 12, so it
    // gets five rows but keeps its height of 30.
    struct Case {
        const char *name;
        int width, height, stopAtRow;
        bool interlaced;
        int rowsInFile;
    } cases[] = {
        {"ended-sequential", 40, 30, 12, false, 12},
        {"ended-interlaced", 40, 30, 12, true, 30},
    };
    const bool pillow = HavePillow();
    const bool magick = system("/usr/bin/convert -version >/dev/null 2>&1") == 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Raster r = MakeRaster(c.width, c.height, 8, Content::kNoise, 7);
        const std::string path = testing_support::TempPath(std::string(c.name) + ".gif");
        HGLOBAL gif = Prepare(path, Describe(c.width, c.height, 8, false, c.interlaced));
        RowSource source;
        source.raster = &r;
        source.stopAtRow = c.stopAtRow;
        // After the first row, this code ends the image and the encode still succeeds. On the
        // first row it would be a failure.
        source.stopResult = GIF_ERR_INDEX;
        ASSERT_TRUE(EncodeGifImage(gif, 0, &source, FillRow, 0)) << GifError();
        CloseGifFile(gif);
        // Rows given keep their pixels; rows never asked for are index 0.
        Raster expected = r;
        std::vector<bool> given(c.height, false);
        // FillRow records a row before refusing it, so the last entry is the row that was not
        // given and is left out.
        for (size_t i = 0; i + 1 < source.rowsAsked.size(); ++i) given[source.rowsAsked[i]] = true;
        for (int y = 0; y < c.height; ++y)
            if (!given[y]) std::fill(expected.pixels.begin() + y * c.width, expected.pixels.begin() + (y + 1) * c.width, 0);
        // Cuts the sequential image to 40 * 12 = 480 pixels; the interlaced one keeps all 1200.
        expected.pixels.resize(static_cast<size_t>(c.width) * c.rowsInFile);
#ifdef WINGIF_HAVE_GIFLIB
        Bytes pixels;
        ASSERT_TRUE(DecodeGiflib(path, &pixels));
        EXPECT_EQ(expected.pixels, pixels);
#endif
        if (pillow) {
            // With -W error a Python warning becomes an exception and so a non-zero exit status.
            const std::string command = "/usr/bin/python3 -W error -c \"from PIL import Image; im = Image.open('" + path +
                                        "'); im.load(); im.close()\"";
            EXPECT_EQ(0, system(command.c_str())) << "Pillow";
        }
        if (magick) {
            const std::string command = "/usr/bin/convert -regard-warnings " + path + " null: 2>&1";
            EXPECT_EQ(0, system(command.c_str())) << "ImageMagick";
        }
    }
    // Comes last so that the checks that could run have run. A failure recorded above still fails
    // the test despite the skip.
    if (!pillow || !magick) GTEST_SKIP() << "Pillow or ImageMagick not found; checked with the others";
}
