// DecodeGifImage through wingif.dll: corpus rasters against their
// goldens, the progress scroll bar as the callback sees it, the file held
// without sharing while the decode runs, and files deleted, rewritten or
// replaced after opening, with their bytes kept by the open or not.
#include <gtest/gtest.h>

#include "decode_helpers.h"
#include "gif_builder.h"
#include "test_files.h"
#include "wingif.h"

#include <string>
#include <vector>

using testing_support::Bytes;
using testing_support::DecodeInto;
using testing_support::GifBuilder;
using testing_support::RowCollector;

namespace {

// The handle belongs to the caller, who must pass it to CloseGifFile.
HGLOBAL OpenPath(const std::string &path) { return OpenGifFileW(testing_support::Widen(path).c_str(), GIF_OPEN_READ); }

std::string WriteTemp(const std::string &name, const Bytes &bytes) {
    std::string path = testing_support::TempPath(name);
    EXPECT_TRUE(testing_support::WriteFileBytes(path, bytes));
    return path;
}

// giflib's `.rgb` files: the screen after the last image, R G B a pixel;
// for a file of one image that is the image through its colour table. The
// record's tables hold B G R.
TEST(DecodeDll, GiflibPicturesMatchTheirRenderings) {
    WINGIF_REQUIRE_CORPUS(corpus);
    int compared = 0;
    for (const std::string &rgb : testing_support::ListFiles(corpus + "/giflib", ".rgb")) {
        std::string gifPath = rgb.substr(0, rgb.size() - 4) + ".gif";
        Bytes expected;
        ASSERT_TRUE(testing_support::ReadFileBytes(rgb, &expected));
        HGLOBAL gif = OpenPath(gifPath);
        ASSERT_NE(nullptr, gif) << gifPath;
        GifGlobalInfo global = {};
        GifLocalInfo local = {};
        GetGifGlobalInfo(gif, &global);
        // Only files with one image can be compared, because the decoder delivers the indices of a
        // single image and does not compose a screen.
        if (global.imageCount != 1) {   // an animation's composite
            CloseGifFile(gif);
            continue;
        }
        ASSERT_TRUE(GetGifLocalInfo(gif, 0, &local));
        RowCollector rows;
        auto outcome = DecodeInto(gif, 0, &rows);
        // Closed before the assertion, since a failing ASSERT_TRUE returns from the test at once
        // and would leave the handle open.
        CloseGifFile(gif);
        ASSERT_TRUE(outcome.result) << gifPath << " error " << outcome.error;
        // A local table takes precedence over the global one, as GIF prescribes.
        const BYTE *table = local.hasColorMap ? local.colorMap : global.colorMap;
        Bytes rendered;
        // An index is one byte, so the highest offset read is 3 x 255 + 2 = 767, the last byte of
        // a 256-entry table. Reading offsets 2, 1, 0 turns the stored B G R into the R G B of the
        // golden.
        for (uint8_t index : rows.Raster()) {
            rendered.push_back(table[3 * index + 2]);
            rendered.push_back(table[3 * index + 1]);
            rendered.push_back(table[3 * index]);
        }
        EXPECT_TRUE(expected == rendered) << gifPath;
        ++compared;
    }
    // Keeps the test from passing emptily when the listing finds nothing or the count check skips
    // nearly everything.
    EXPECT_GE(compared, 6);
}

// wuffs' `.indexes` goldens for a sample: plain, dithered and an animation.
TEST(DecodeDll, WuffsSampleMatchesItsIndexGoldens) {
    WINGIF_REQUIRE_CORPUS(corpus);
    struct Sample {
        const char *gif;
        int frame;
        const char *golden;
    };
    // Frames count from 0, like the image index of the decode call, so golden 007 belongs to image
    // 7.
    const std::vector<Sample> samples = {
        {"bricks-dither.gif", 0, "bricks-dither.indexes"},
        {"bricks-nodither.gif", 0, "bricks-nodither.indexes"},
        {"bricks-gray.gif", 0, "bricks-gray.indexes"},
        {"muybridge.gif", 0, "muybridge-frame-000.indexes"},
        {"muybridge.gif", 7, "muybridge-frame-007.indexes"},
    };
    for (const auto &s : samples) {
        Bytes expected;
        ASSERT_TRUE(testing_support::ReadFileBytes(corpus + "/wuffs/" + s.golden, &expected)) << s.golden;
        HGLOBAL gif = OpenPath(corpus + "/wuffs/" + s.gif);
        ASSERT_NE(nullptr, gif) << s.gif;
        RowCollector rows;
        auto outcome = DecodeInto(gif, s.frame, &rows);
        CloseGifFile(gif);
        ASSERT_TRUE(outcome.result) << s.gif << " error " << outcome.error;
        // The goldens hold colour indices, one byte a pixel, so the raster is compared directly
        // without going through a table.
        EXPECT_TRUE(expected == rows.Raster()) << s.golden;
    }
}

// What the callback finds of the progress bar on its own thread.
struct ProgressSeen {
    int rows = 0;
    int scrollBars = 0;          // scroll bars of the thread, at each row
    HWND bar = nullptr;
    // Starting at -1 keeps a range that was never read apart from a real minimum of 0.
    int rangeMin = -1, rangeMax = -1;
    bool positionsMatch = true;  // position == rows delivered, this one included
    RECT rect = {};
};

// Counts the scroll bars among the thread's windows by class name. It returns TRUE even after a
// match, so that a second bar would be counted too. EnumThreadWindows passes over child windows,
// so the bar has to be a top-level window to be found.
BOOL CALLBACK FindScrollBar(HWND window, LPARAM param) {
    WCHAR name[32] = {};
    GetClassNameW(window, name, 32);
    if (lstrcmpiW(name, L"ScrollBar") == 0) {
        auto *seen = reinterpret_cast<ProgressSeen *>(param);
        seen->scrollBars++;
        seen->bar = window;
    }
    return TRUE;
}

// Runs on the decoding thread for each row. The row is counted before the position is compared, so
// the bar must already include the row being delivered: 1 at the first call.
int WINAPI WatchProgress(BYTE *, int, void *context) {
    auto *seen = static_cast<ProgressSeen *>(context);
    seen->rows++;
    // Reset for each row, so the final value describes the last row and is not a sum over the
    // image.
    seen->scrollBars = 0;
    EnumThreadWindows(GetCurrentThreadId(), &FindScrollBar, reinterpret_cast<LPARAM>(seen));
    // Without exactly one bar there is nothing to measure; returning 0 lets the decode go on. This
    // is the path taken when progress is off.
    if (seen->scrollBars != 1) return 0;
    GetScrollRange(seen->bar, SB_CTL, &seen->rangeMin, &seen->rangeMax);
    if (GetScrollPos(seen->bar, SB_CTL) != seen->rows) seen->positionsMatch = false;
    GetWindowRect(seen->bar, &seen->rect);
    return 0;
}

Bytes PlainImage(uint16_t width, uint16_t height, bool interlaced = false) {
    GifBuilder b;
    b.Header("GIF89a", width, height, 8, std::vector<uint32_t>(256, 0x808080));
    b.ImageDescriptor(0, 0, width, height, interlaced);
    // Every pixel has index 9, and the raster is width x height long, so the decode can deliver
    // all rows.
    b.CompressedImage(8, Bytes(static_cast<size_t>(width) * height, 9));
    return b.Trailer().bytes();
}

TEST(DecodeDll, ProgressBarIsOnTheCallersThreadAndGoneAfterwards) {
    // Interlaced rows arrive out of order, but the position counts rows delivered rather than row
    // numbers, so both passes expect the same values.
    for (bool interlaced : {false, true}) {
        HGLOBAL gif = OpenPath(WriteTemp("progress.gif", PlainImage(6, 37, interlaced)));
        ASSERT_NE(nullptr, gif);
        ProgressSeen seen;
        // The last argument turns the progress bar on; the second decode below passes 0 and must
        // show none.
        EXPECT_TRUE(DecodeGifImage(gif, 0, &seen, &WatchProgress, 1));
        EXPECT_EQ(37, seen.rows);
        ASSERT_EQ(1, seen.scrollBars) << interlaced;
        EXPECT_EQ(0, seen.rangeMin);
        // The range ends at the image height, so the position reaches the end of the bar with the
        // last of the 37 rows.
        EXPECT_EQ(37, seen.rangeMax);
        EXPECT_TRUE(seen.positionsMatch) << interlaced;
        EXPECT_EQ(180, seen.rect.left);
        EXPECT_EQ(160, seen.rect.top);
        EXPECT_EQ(240, seen.rect.right - seen.rect.left);
        EXPECT_EQ(48, seen.rect.bottom - seen.rect.top);
        // The bar must be destroyed before the decode returns; the handle saved by the callback is
        // used to check that.
        EXPECT_FALSE(IsWindow(seen.bar));

        ProgressSeen none;
        EXPECT_TRUE(DecodeGifImage(gif, 0, &none, &WatchProgress, 0));
        EXPECT_EQ(0, none.scrollBars);
        CloseGifFile(gif);
    }
}

// A global because the callback's one context pointer already carries the error code out.
std::wstring gDecodedPath;

// Tries to open the file being decoded for writing; records its error.
int WINAPI OpenDuringDecode(BYTE *, int, void *context) {
    // This request shares both reading and writing, so a refusal comes from the decoder's own
    // handle not sharing writes.
    HANDLE h = CreateFileW(gDecodedPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Read straight after the open, before CloseHandle can change the thread's last error.
    DWORD error = GetLastError();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    *static_cast<DWORD *>(context) = h == INVALID_HANDLE_VALUE ? error : 0;
    return 0;
}

TEST(DecodeDll, NoWriterOpensTheFileDuringADecode) {
    std::string path = WriteTemp("shared.gif", PlainImage(4, 4));
    HGLOBAL gif = OpenPath(path);
    ASSERT_NE(nullptr, gif);
    testing_support::WideString wide = testing_support::Widen(path);
    gDecodedPath.assign(wide.begin(), wide.end());
    DWORD error = 0;
    EXPECT_TRUE(DecodeGifImage(gif, 0, &error, &OpenDuringDecode, 0));
    // A value of 0 would mean that the open for writing succeeded, or that the callback was never
    // called.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), error);
    // Closed again when the call returns.
    HANDLE h = CreateFileW(gDecodedPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The GIF handle is still open here, yet a share mode of 0 succeeds: the record keeps no file
    // handle between calls.
    EXPECT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);
    CloseGifFile(gif);
}

int WINAPI CountRows(BYTE *, int, void *context) {
    ++*static_cast<int *>(context);
    return 0;
}

// Whether or not the open kept the file's bytes (an older file's are
// kept, one written a moment ago is read at each decode).
TEST(DecodeDll, AFileDeletedAfterOpeningGivesCode5) {
    for (bool aged : {false, true}) {
        SCOPED_TRACE(aged ? "kept" : "read at each decode");
        std::string path = WriteTemp("deleted.gif", PlainImage(4, 4));
        if (aged) ASSERT_TRUE(testing_support::AgeFile(path));
        HGLOBAL gif = OpenPath(path);
        ASSERT_NE(nullptr, gif);
        ASSERT_TRUE(DeleteFileW(testing_support::Widen(path).c_str()));
        int rows = 0;
        EXPECT_FALSE(DecodeGifImage(gif, 0, &rows, &CountRows, 1));
        EXPECT_EQ(GIF_ERR_EOF, GifError());
        EXPECT_EQ(0, rows);
        CloseGifFile(gif);
    }
}

// One pixel of the given value: files of one size for every value.
Bytes OnePixel(uint8_t pixel) {
    GifBuilder b;
    b.Header("GIF89a", 1, 1, 8, std::vector<uint32_t>(256, 0));
    b.ImageDescriptor(0, 0, 1, 1);
    b.CompressedImage(8, {pixel});
    return b.Trailer().bytes();
}

// A kept file opens nothing at a decode, so a holder that shares nothing
// does not stop it; a rewrite of the same size (a new last-write time) or
// a replacement by another file is decoded as the file now is.
TEST(DecodeDll, AKeptFileFollowsTheFileOnDisk) {
    const std::string path = WriteTemp("kept.gif", OnePixel(1));
    ASSERT_TRUE(testing_support::AgeFile(path));
    const testing_support::WideString wide = testing_support::Widen(path);
    HGLOBAL gif = OpenPath(path);
    ASSERT_NE(nullptr, gif);
    auto pixel = [gif]() {
        RowCollector rows;
        if (!DecodeInto(gif, 0, &rows).result || rows.rows.size() != 1) return -1;
        return static_cast<int>(rows.rows[0][0]);
    };
    HANDLE holder = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    EXPECT_EQ(1, pixel());
    CloseHandle(holder);

    ASSERT_TRUE(testing_support::WriteFileBytes(path, OnePixel(2)));
    EXPECT_EQ(2, pixel()) << "rewritten in place";
    const std::string other = WriteTemp("other.gif", OnePixel(3));
    ASSERT_TRUE(MoveFileExW(testing_support::Widen(other).c_str(), wide.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(3, pixel()) << "replaced by another file";
    CloseGifFile(gif);
}

// The exported callback contract: the codec calls a stdcall function and
// a callback that ends the image with GIF_ERR_INDEX makes the call a
// success.
TEST(DecodeDll, CallbackResultsThroughTheDll) {
    HGLOBAL gif = OpenPath(WriteTemp("results.gif", PlainImage(3, 20)));
    ASSERT_NE(nullptr, gif);
    struct Case {
        int stopResult;
        BOOL result;
        int error;
    };
    // Result 3 ends the image as a success with GIF_OK. Other nonzero results, 8 and the negative
    // -5, make the call fail and come back unchanged as the error.
    for (const Case &c : {Case{3, TRUE, GIF_OK}, Case{8, FALSE, 8}, Case{-5, FALSE, -5}}) {
        RowCollector rows;
        rows.stopAt = 4;
        rows.stopResult = c.stopResult;
        auto outcome = DecodeInto(gif, 0, &rows);
        EXPECT_EQ(c.result, outcome.result) << c.stopResult;
        EXPECT_EQ(c.error, outcome.error) << c.stopResult;
        // Five of the 20 rows are recorded, including the one that asked to stop, so no row
        // follows a nonzero result. The same handle serves all three cases, which shows that a
        // stopped decode leaves it usable.
        EXPECT_EQ(5u, rows.order.size()) << c.stopResult;
    }
    CloseGifFile(gif);
}

}  // namespace
