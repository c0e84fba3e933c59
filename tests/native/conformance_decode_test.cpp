// Decoding third-party files: the index rasters giflib gives, the wuffs
// `.indexes` goldens and the gif-test-suite's accept/reject expectations
// (corpus_sweep_test.cpp takes every file, malformed ones included).
// giflib_peer.h comes first: it keeps giflib's names clear of wingif.h.
#include "giflib_peer.h"

#include <gtest/gtest.h>

#include "decode_helpers.h"
#include "test_files.h"
#include "wingif.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

using testing_support::Bytes;
using testing_support::DecodeInto;
using testing_support::ListFiles;
using testing_support::RowCollector;

// Opens in read mode, where a file that is missing or is no GIF gives null instead of an empty
// record; the suite test below counts that null as a rejection. A handle that is not null must go
// to CloseGifFile.
HGLOBAL OpenPath(const std::string &path) { return OpenGifFileW(testing_support::Widen(path).c_str(), GIF_OPEN_READ); }

// A path without a slash comes back whole: find_last_of gives npos, and npos + 1 wraps to 0.
std::string BaseName(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

// The raster cut to the row depth, as the library's rows hold it.
std::vector<uint8_t> Masked(std::vector<uint8_t> raster, int depth) {
    // At depth 4 the mask is 0x0F, so index 0x1F becomes 0x0F; at depth 8 it is 0xFF and every
    // index stays as it was.
    for (auto &p : raster) p = static_cast<uint8_t>(p & ((1 << depth) - 1));
    return raster;
}

#ifdef WINGIF_HAVE_GIFLIB
// Every image giflib decodes completely gives the same indices, rows
// placed by their index (interlaced images included).
TEST(ConformanceDecode, MatchesGiflibOnEveryImageItDecodes) {
    WINGIF_REQUIRE_CORPUS(corpus);
    int compared = 0;
    for (const std::string &path : ListFiles(corpus, ".gif")) {
        int error = 0;
        GifFileType *peer = DGifOpenFileName(path.c_str(), &error);
        if (!peer) continue;
        // A file giflib can open but not decode to the end gives no raster to compare with, so it
        // is left out. Its giflib handle is open all the same and has to be closed before moving
        // on.
        if (DGifSlurp(peer) != kGiflibOk) {
            DGifCloseFile(peer, &error);
            continue;
        }
        HGLOBAL gif = OpenPath(path);
        ASSERT_NE(nullptr, gif) << path;
        GifGlobalInfo global = {};
        GetGifGlobalInfo(gif, &global);
        EXPECT_EQ(peer->ImageCount, static_cast<int>(global.imageCount)) << path;
        // The count check above does not end the test, so the smaller count keeps i valid both for
        // SavedImages and for the library's handle.
        int images = std::min<int>(peer->ImageCount, global.imageCount);
        for (int i = 0; i < images; ++i) {
            const SavedImage &image = peer->SavedImages[i];
            RowCollector rows;
            auto outcome = DecodeInto(gif, i, &rows);
            ASSERT_TRUE(outcome.result) << path << " image " << i << " error " << outcome.error;
            // These two checks are fatal because the raster copy below takes its length from
            // rows.width and rows.height. A larger size than giflib's would read past the end of
            // RasterBits.
            ASSERT_EQ(image.ImageDesc.Width, rows.width) << path;
            ASSERT_EQ(image.ImageDesc.Height, rows.height) << path;
            EXPECT_FALSE(rows.rowOutOfRange) << path;
            // One delivery for each row: an interlaced image must not repeat rows to fill the gaps
            // between its passes.
            EXPECT_EQ(static_cast<size_t>(rows.height), rows.order.size()) << path << " image " << i;
            size_t pixels = static_cast<size_t>(rows.width) * rows.height;
            // giflib keeps one byte a pixel and DGifSlurp has already put interlaced rows in
            // display order, so a 5x4 image is 20 bytes from top to bottom. The cast above makes
            // the product a size_t before it can overflow an int.
            std::vector<uint8_t> expected(image.RasterBits, image.RasterBits + pixels);
            EXPECT_TRUE(Masked(expected, rows.pixelDepth) == rows.Raster()) << path << " image " << i;
            ++compared;
        }
        CloseGifFile(gif);
        DGifCloseFile(peer, &error);
    }
    // Without a lower bound the test would pass when every file was skipped.
    EXPECT_GT(compared, 50);
}
#endif

// wuffs' goldens: one index byte a pixel, rows top to bottom. An
// animation's frames are named <stem>-frame-NNN.indexes.
TEST(ConformanceDecode, MatchesWuffsIndexGoldens) {
    WINGIF_REQUIRE_CORPUS(corpus);
    int compared = 0;
    for (const std::string &golden : ListFiles(corpus + "/wuffs", ".indexes")) {
        // Cuts the suffix by its length: "a/b-frame-012.indexes" becomes "a/b-frame-012".
        std::string stem = golden.substr(0, golden.size() - std::string(".indexes").size());
        int frame = 0;
        size_t mark = stem.rfind("-frame-");
        if (mark != std::string::npos) {
            // The mark is 7 characters long, so "a/b-frame-012" gives "012", which stoi reads as
            // decimal 12, and the stem becomes "a/b". The number is used directly as the 0-based
            // image index. A golden without the mark stands for image 0.
            frame = std::stoi(stem.substr(mark + 7));
            stem = stem.substr(0, mark);
        }
        std::string gifPath = stem + ".gif";
        // A golden with no GIF of the same stem beside it is passed over and not counted.
        if (!testing_support::FileExists(gifPath)) continue;
        Bytes expected;
        ASSERT_TRUE(testing_support::ReadFileBytes(golden, &expected));
        HGLOBAL gif = OpenPath(gifPath);
        ASSERT_NE(nullptr, gif) << gifPath;
        RowCollector rows;
        auto outcome = DecodeInto(gif, frame, &rows);
        // Closed before the fatal check, so a failed decode does not return with the handle still
        // open. The collector and the outcome are used after this point, the handle is not.
        CloseGifFile(gif);
        ASSERT_TRUE(outcome.result) << gifPath << " frame " << frame << " error " << outcome.error;
        // Compared without masking, unlike the giflib rasters; vector equality covers the length
        // as well as the bytes.
        EXPECT_TRUE(expected == rows.Raster()) << golden;
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

// gif-test-suite: `frames =` empty means a decoder rejects the file; a
// file is accepted here when it opens and every image in it decodes.
// Where this decoder knowingly departs, the reason is given.
const std::map<std::string, std::string> kSuiteExceptions = {
    {"zero-width", "the logical screen size is not checked; a file without images opens and has nothing to decode"},
    {"zero-height", "the logical screen size is not checked; a file without images opens and has nothing to decode"},
    {"zero-size", "the logical screen size is not checked; a file without images opens and has nothing to decode"},
    {"max-size", "the logical screen size is not checked; a file without images opens and has nothing to decode"},
    {"invalid-colors", "indices beyond the colour table are delivered as they stand"},
    {"invalid-code", "a code above the next entry is taken as that entry, and the image's 4 pixels are complete "
                     "before its data ends; codes after the last pixel are not read"},
    {"plain-text", "every extension is skipped, so the file opens and its image decodes"},
    {"image-zero-width", "the file ends right after the image descriptor: no data, so the decode fails with GIF_ERR_EOF"},
    {"image-zero-height", "the file ends right after the image descriptor: no data, so the decode fails with GIF_ERR_EOF"},
    {"image-zero-size", "the file ends right after the image descriptor: no data, so the decode fails with GIF_ERR_EOF"},
};

// Gives the key and value pairs found before the first [frame section. A file that cannot be
// opened gives an empty map, and a key that occurs twice keeps its later value.
std::map<std::string, std::string> ReadConf(const std::string &path) {
    std::map<std::string, std::string> keys;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line[0] == '[') {
            // rfind with position 0 can match only at the start of the line, so this is a prefix
            // test.
            if (line.rfind("[frame", 0) == 0) break;   // only [config] matters
            continue;
        }
        // Splits at the first '=', so a value may contain further ones.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        auto trim = [](std::string s) {
            size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
            // A string of nothing but spaces has no first character to keep; substr from npos
            // would throw, hence the separate empty result.
            return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
        };
        keys[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return keys;
}

TEST(ConformanceDecode, GifTestSuiteAcceptsAndRejectsAsExpected) {
    WINGIF_REQUIRE_CORPUS(corpus);
    const std::string suite = corpus + "/gif-test-suite";
    int cases = 0;
    for (const std::string &conf : ListFiles(suite, ".conf")) {
        auto keys = ReadConf(conf);
        std::string name = BaseName(conf);
        // Drops the 5 characters of ".conf"; what is left is the key looked up in
        // kSuiteExceptions.
        name = name.substr(0, name.size() - 5);
        // operator[] yields an empty string for an absent key, so a missing `frames` reads as an
        // expected rejection, just like an empty one.
        std::string frames = keys["frames"];
        // "a,b,c" has two commas and gives 3. Below, only whether the number is above zero
        // matters; it is not compared with the images found.
        int expectedFrames = frames.empty() ? 0 : 1 + static_cast<int>(std::count(frames.begin(), frames.end(), ','));

        bool decoded = false;
        int images = 0;
        if (HGLOBAL gif = OpenPath(suite + "/" + keys["input"])) {
            GifGlobalInfo global = {};
            GetGifGlobalInfo(gif, &global);
            images = global.imageCount;
            // Set as soon as the file opens, so a file with no images counts as accepted. One
            // image that fails turns it off for good, but the loop goes on so that the row range
            // of the later images is checked too.
            decoded = true;
            for (int i = 0; i < images; ++i) {
                RowCollector rows;
                if (!DecodeInto(gif, i, &rows).result) decoded = false;
                EXPECT_FALSE(rows.rowOutOfRange) << name;
            }
            CloseGifFile(gif);
        }
        ++cases;
        auto exception = kSuiteExceptions.find(name);
        if (exception != kSuiteExceptions.end()) {
            // The expectation is turned round: a listed file passes only while the decoder
            // disagrees with the suite, for example no frames expected but decoded is true. An
            // entry that has gone stale therefore fails the test instead of hiding there.
            EXPECT_NE(expectedFrames > 0, decoded) << name << ": listed as an exception (" << exception->second
                                                   << ") but now behaves as the suite expects";
            continue;
        }
        EXPECT_EQ(expectedFrames > 0, decoded) << name << " images " << images;
    }
    EXPECT_GT(cases, 50);
}

}  // namespace
