// Compressed size against giflib's EGifPutLine: the photographic images of
// the wuffs corpus, re-encoded from their own indices by both at the same
// minimum code size, must come out within 0.5 % of each other. Prints the
// table of sizes.
// giflib_peer.h comes first: it keeps giflib's names clear of wingif.h.
#include "giflib_peer.h"

#include "decode_helpers.h"
#include "encode_fixtures.h"
#include "gif_walk.h"

#include <stdio.h>

using namespace encode_test;

#ifdef WINGIF_HAVE_GIFLIB
namespace {

// Looked up under the corpus folder's wuffs directory. A name that isn't there is passed over, so
// a partial corpus still compares what it has.
const char *const kPhotographs[] = {
    "bricks-dither.gif", "bricks-gray.gif",        "bricks-nodither.gif",  "harvesters.gif",
    "hat.gif",           "hibiscus.primitive.gif", "hibiscus.regular.gif", "hippopotamus.regular.gif",
};

// tableBits is the size of the source's own colour table. The test turns it into a row depth
// before either encoder sees it.
struct Indexed {
    Raster raster;
    int tableBits = 8;
};

// Takes the first image only and ignores later frames. The result is false when giflib can't open
// or decode the file or finds no image; the file is closed on each path once it is open.
bool ReadIndices(const std::string &path, Indexed *out) {
    int error = 0;
    GifFileType *file = DGifOpenFileName(path.c_str(), &error);
    if (!file) return false;
    bool ok = DGifSlurp(file) == kGiflibOk && file->ImageCount >= 1;
    if (ok) {
        const SavedImage &image = file->SavedImages[0];
        // In GIF an image's own table takes precedence over the global one. With neither, 8 bits
        // covers every index a byte can hold.
        const ColorMapObject *map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file->SColorMap;
        out->tableBits = map ? map->BitsPerPixel : 8;
        out->raster.width = image.ImageDesc.Width;
        out->raster.height = image.ImageDesc.Height;
        // Copied out here because DGifCloseFile frees the saved images along with their pixels.
        out->raster.pixels.assign(image.RasterBits,
                                  image.RasterBits + static_cast<size_t>(image.ImageDesc.Width) * image.ImageDesc.Height);
    }
    DGifCloseFile(file, &error);
    return ok;
}

// giflib with a table of 2^depth entries, so that it codes at the same
// minimum code size as we do.
bool EncodeWithGiflib(const std::string &path, const Raster &r, int depth) {
    int error = 0;
    GifFileType *file = EGifOpenFileName(path.c_str(), false, &error);
    if (!file) return false;
    ColorMapObject *map = GifMakeMapObject(1 << depth, nullptr);
    bool ok = EGifPutScreenDesc(file, r.width, r.height, depth, 0, map) == kGiflibOk &&
              EGifPutImageDesc(file, 0, 0, r.width, r.height, false, nullptr) == kGiflibOk;
    // EGifPutLine takes one index per byte, unlike FillRow, which packs pixels at the row depth.
    // Once ok is false, no further row is sent.
    Bytes row(r.width);
    for (int y = 0; ok && y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) row[x] = r.at(x, y);
        ok = EGifPutLine(file, row.data(), r.width) == kGiflibOk;
    }
    // EGifPutScreenDesc keeps its own copy of the map, so this one still has to be freed here,
    // whether or not the writes worked.
    GifFreeMapObject(map);
    // The close stands left of the && so that it runs even after a failed write, and its own
    // failure counts too.
    return EGifCloseFile(file, &error) == kGiflibOk && ok;
}

// Measures the first image's data rather than the file size, so headers and colour tables don't
// blur the comparison. Zero stands for an unreadable file or one without images.
uint32_t DataLength(const std::string &path) {
    Bytes bytes;
    if (!testing_support::ReadFileBytes(path, &bytes)) return 0;
    testing_support::GifWalk walk = testing_support::WalkGif(bytes);
    return walk.images.empty() ? 0 : walk.images[0].dataLength;
}

}  // namespace

TEST(EncodeRatio, WithinHalfAPercentOfGiflib) {
    WINGIF_REQUIRE_CORPUS(dir);
    printf("%-26s %12s %6s %10s %10s %8s\n", "image", "size", "depth", "giflib", "wingif", "ratio");
    int compared = 0;
    for (const char *name : kPhotographs) {
        std::string source = dir + "/wuffs/" + name;
        if (!testing_support::FileExists(source)) continue;
        SCOPED_TRACE(name);
        Indexed image;
        ASSERT_TRUE(ReadIndices(source, &image));
        // One depth drives everything below: giflib's table size, FillRow's packing and our
        // described table. If they differed, the two encoders would start from different code
        // sizes and the ratio would mean nothing.
        const int depth = testing_support::RowDepthFor(image.tableBits);

        std::string theirs = testing_support::TempPath(std::string("giflib-") + name);
        ASSERT_TRUE(EncodeWithGiflib(theirs, image.raster, depth));
        RowSource rows;
        rows.raster = &image.raster;
        rows.depth = depth;
        std::string ours = testing_support::TempPath(std::string("wingif-") + name);
        HGLOBAL gif = Prepare(ours, Describe(image.raster.width, image.raster.height, depth));
        ASSERT_TRUE(EncodeGifImage(gif, 0, &rows, FillRow, 0));
        CloseGifFile(gif);

        const uint32_t giflibBytes = DataLength(theirs), wingifBytes = DataLength(ours);
        // Guards the division below. A zero on our side needs no guard, since it gives ratio 0 and
        // fails the lower bound.
        ASSERT_GT(giflibBytes, 0u);
        const double ratio = static_cast<double>(wingifBytes) / giflibBytes;
        printf("%-26s %5dx%-6d %6d %10u %10u %8.4f\n", name, image.raster.width, image.raster.height, depth,
               giflibBytes, wingifBytes, ratio);
        // If giflib needs 200000 bytes, ours may take 199000 to 201000. The lower bound matters as
        // well, because output that is much too short would suggest lost pixels.
        EXPECT_LE(ratio, 1.005);
        EXPECT_GE(ratio, 0.995);
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no photographs in the corpus";
}
#endif
