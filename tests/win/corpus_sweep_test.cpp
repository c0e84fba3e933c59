// Every file of the third-party corpus (the fuzz seeds included) through
// the DLL: count its images (as many as an independent walk of its bytes
// finds), decode each one with a callback that checks the rows, and load
// images into a DIB and a bitmap. No call may crash, each must return one
// of its documented codes, and its result must agree with the code. Each
// decoded image and loaded DIB leaves a digest in a listing
// (WINGIF_SWEEP_RASTERS names the file), which lets the x64 DLL's rasters
// be compared with the x86 DLL's.
#include <gtest/gtest.h>

#include <windows.h>

#include "decode_helpers.h"
#include "gif_walk.h"
#include "test_files.h"
#include "wingif.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

using testing_support::Widen;

namespace {

// FNV-1a, 64 bits: a digest of rasters to compare between builds.
uint64_t Fnv(uint64_t h, const void *data, size_t size) {
    const auto *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}
constexpr uint64_t kFnvBasis = 0xCBF29CE484222325ull;

struct RowCheck {
    int height = 0;
    int rowBytes = 0;
    std::vector<char> seen;
    int rows = 0;
    bool bad = false;
    uint64_t digest = kFnvBasis;  // rows in the order delivered, with their index
};

int WINAPI CheckRow(BYTE *line, int row, void *context) {
    auto *c = static_cast<RowCheck *>(context);
    if (!line || row < 0 || row >= c->height || c->seen[static_cast<size_t>(row)]) {
        c->bad = true;
        return GIF_ERR_INDEX;  // stop: the image is done for
    }
    c->seen[static_cast<size_t>(row)] = 1;
    volatile BYTE sink = line[c->rowBytes + 15];  // the row and its spare are readable
    (void)sink;
    c->rows++;
    c->digest = Fnv(Fnv(c->digest, &row, sizeof row), line, static_cast<size_t>(c->rowBytes));
    return 0;
}

bool In(int code, std::initializer_list<int> codes) { return std::set<int>(codes).count(code) != 0; }

// Images of a file that the loaders try: the first few and the last, so
// that files claiming hundreds of images stay quick.
std::vector<int> LoadIndices(int count) {
    std::vector<int> out;
    for (int i = 0; i < count && i < 3; ++i) out.push_back(i);
    if (count > 3) out.push_back(count - 1);
    out.push_back(count);  // one past the last: refused with GIF_ERR_INDEX
    return out;
}

}  // namespace

TEST(CorpusSweep, EveryFileThroughTheDll) {
    WINGIF_REQUIRE_CORPUS(dir);
    const std::vector<std::string> files = testing_support::ListFiles(dir, ".gif");
    ASSERT_GT(files.size(), 300u);

    std::map<int, int> openCodes, decodeCodes, dibCodes, bitmapCodes;
    int images = 0, gifs = 0;
    std::string rasters;  // one line per decode and DIB: file, image, code, digest
    auto note = [&rasters](const std::string &file, const char *what, int index, int code, uint64_t digest) {
        char line[64];
        std::snprintf(line, sizeof line, " %s %d code %d %016llx\n", what, index, code, static_cast<unsigned long long>(digest));
        rasters += file.substr(file.find_last_of("/\\") + 1) + line;
    };
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        const auto wide = Widen(file);

        testing_support::Bytes bytes;
        ASSERT_TRUE(testing_support::ReadFileBytes(file, &bytes));
        const testing_support::GifWalk walk = testing_support::WalkGif(bytes);
        if (walk.isGif) ++gifs;
        const int count = GetNumberOfImagesInGifFileW(wide.c_str());
        const int countCode = GifError();
        EXPECT_EQ(walk.isGif ? static_cast<int>(walk.images.size()) : -1, count);
        if (count < 0) {
            EXPECT_EQ(-1, count);
            EXPECT_TRUE(In(countCode, {GIF_ERR_EOF, GIF_ERR_FORMAT})) << countCode;
        } else {
            EXPECT_EQ(GIF_OK, countCode);
            EXPECT_LE(count, GIF_MAX_IMAGES);
        }

        HGLOBAL gif = OpenGifFileW(wide.c_str(), GIF_OPEN_READ);
        openCodes[GifError()]++;
        EXPECT_EQ(gif != nullptr, GifError() == GIF_OK);
        if (gif) {
            GifGlobalInfo global{};
            ASSERT_EQ(1, GetGifGlobalInfo(gif, &global));
            EXPECT_EQ(count, global.imageCount);
            for (int i = 0; i < global.imageCount; ++i) {
                GifLocalInfo local{};
                ASSERT_EQ(1, GetGifLocalInfo(gif, i, &local)) << "image " << i;
                RowCheck check;
                check.height = local.height;
                check.rowBytes = static_cast<int>(testing_support::RowBytesFor(
                    testing_support::RowDepthFor(local.hasColorMap ? local.bitsPerPixel : global.bitsPerPixel), local.width));
                check.seen.assign(local.height, 0);
                BOOL ok = DecodeGifImage(gif, i, &check, CheckRow, 0);
                int code = GifError();
                decodeCodes[code]++;
                ++images;
                note(file, "decode", i, code, check.digest);
                EXPECT_FALSE(check.bad) << "image " << i << ": row out of range or twice";
                EXPECT_EQ(ok == TRUE, code == GIF_OK) << "image " << i;
                EXPECT_TRUE(In(code, {GIF_OK, GIF_ERR_EOF, GIF_ERR_CODEC})) << "image " << i << " code " << code;
            }
            CloseGifFile(gif);
        }

        for (int index : LoadIndices(count < 0 ? 0 : count)) {
            int dibError = -1;
            HGLOBAL dib = LoadGIFIntoDIBW(wide.c_str(), index, &dibError);
            dibCodes[dibError]++;
            EXPECT_EQ(dibError, GifError()) << "image " << index;
            EXPECT_EQ(dib != nullptr, dibError == GIF_OK) << "image " << index << " code " << dibError;
            EXPECT_TRUE(In(dibError, {GIF_OK, GIF_ERR_NO_MEMORY, GIF_ERR_INDEX, GIF_ERR_EOF, GIF_ERR_FORMAT, GIF_ERR_CODEC}))
                << "image " << index << " DIB code " << dibError;
            // One past the last image is refused, unless the screen's DIB
            // cannot even be allocated (a 65535 x 65535 screen).
            if (count >= 0 && index == count) EXPECT_TRUE(In(dibError, {GIF_ERR_INDEX, GIF_ERR_NO_MEMORY})) << dibError;
            // The probe one past the last image is no raster, and on x86 it
            // can meet the screen's DIB failing for want of address space.
            if (!dib && index < count) note(file, "dib", index, dibError, 0);
            if (dib) {
                EXPECT_EQ(0u, GlobalFlags(dib) & GMEM_LOCKCOUNT) << "the DIB is returned unlocked";
                // The header must describe a block that holds it all.
                const SIZE_T size = GlobalSize(dib);
                ASSERT_GE(size, sizeof(BITMAPINFOHEADER));
                const auto *header = static_cast<const BITMAPINFOHEADER *>(GlobalLock(dib));
                const long long stride = ((static_cast<long long>(header->biWidth) * header->biBitCount + 31) / 32) * 4;
                EXPECT_EQ(sizeof(BITMAPINFOHEADER), header->biSize);
                EXPECT_TRUE(header->biBitCount == 1 || header->biBitCount == 4 || header->biBitCount == 8) << header->biBitCount;
                EXPECT_LE(header->biClrUsed, 256u);
                EXPECT_GE(static_cast<long long>(header->biSizeImage), stride * (header->biHeight < 0 ? -header->biHeight : header->biHeight));
                const long long used = static_cast<long long>(sizeof(BITMAPINFOHEADER)) + 4LL * header->biClrUsed + header->biSizeImage;
                EXPECT_GE(static_cast<long long>(size), used);
                note(file, "dib", index, dibError, Fnv(kFnvBasis, header, static_cast<size_t>(std::min<long long>(used, size))));
                GlobalUnlock(dib);
                GlobalFree(dib);
            }
            int bitmapError = -1;
            HBITMAP bitmap = LoadGIFIntoBitmapW(wide.c_str(), index, &bitmapError);
            bitmapCodes[bitmapError]++;
            EXPECT_EQ(bitmap != nullptr, bitmapError == GIF_OK) << "image " << index << " code " << bitmapError;
            EXPECT_TRUE(In(bitmapError, {GIF_OK, GIF_ERR_NO_MEMORY, GIF_ERR_INDEX, GIF_ERR_EOF, GIF_ERR_FORMAT, GIF_ERR_CODEC}))
                << "image " << index << " bitmap code " << bitmapError;
            if (bitmap) {
                EXPECT_EQ(OBJ_BITMAP, static_cast<int>(GetObjectType(bitmap)));
                DeleteObject(bitmap);
            }
        }
    }
    auto show = [](const char *what, const std::map<int, int> &codes) {
        std::printf("%-8s", what);
        for (auto &c : codes) std::printf(" code %d: %d;", c.first, c.second);
        std::printf("\n");
    };
    EXPECT_GT(gifs, 100);
    std::printf("corpus sweep: %zu files, %d images decoded\n", files.size(), images);
    show("open", openCodes);
    show("decode", decodeCodes);
    show("DIB", dibCodes);
    show("bitmap", bitmapCodes);
    if (const char *out = std::getenv("WINGIF_SWEEP_RASTERS")) {
        FILE *f = std::fopen(out, "wb");
        ASSERT_NE(nullptr, f) << out;
        std::fwrite(rasters.data(), 1, rasters.size(), f);
        std::fclose(f);
    }
}
