// Encodes that fail or are refused: the code each one leaves, what stays
// on disk, and that nothing is left allocated, locked or open. Also the
// progress window's range and steps.
#include "encode_fixtures.h"

#include "codec/coding_context.h"

#include <thread>

using namespace encode_test;
using testing_support::Widen;

TEST(EncodeFailure, ExistingFileIsLeftAsItWas) {
    std::string path = testing_support::TempPath("exists.gif");
    const Bytes original = {'k', 'e', 'e', 'p'};
    ASSERT_TRUE(testing_support::WriteFileBytes(path, original));
    Raster r = MakeRaster(4, 4, 8, Content::kNoise);
    RowSource source;
    source.raster = &r;
    HGLOBAL gif = Prepare(path, Describe(4, 4, 8));
    Outstanding before;
    EXPECT_FALSE(EncodeGifImage(gif, 0, &source, FillRow, 0));
    EXPECT_EQ(GIF_ERR_EOF, GifError());
    EXPECT_EQ("", before.Leftover()) << "existing file";
    CloseGifFile(gif);
    EXPECT_TRUE(source.rowsAsked.empty());
    Bytes now;
    ASSERT_TRUE(testing_support::ReadFileBytes(path, &now));
    EXPECT_EQ(original, now);
}

// Refused before any file is created; the callback is never called.
TEST(EncodeFailure, RefusedWithoutAFile) {
    struct Case {
        const char *what;
        int index;
        bool nullCallback;
        void (*spoil)(Description &);
        int code;
    } cases[] = {
        {"null callback", 0, true, [](Description &) {}, GIF_ERR_INDEX},
        {"index 1000", 1000, false, [](Description &) {}, GIF_ERR_INDEX},
        {"index -1", -1, false, [](Description &) {}, GIF_ERR_INDEX},
        {"global bitsPerPixel 0", 0, false, [](Description &d) { d.global.bitsPerPixel = 0; }, GIF_ERR_COLOR},
        {"global bitsPerPixel 9", 0, false, [](Description &d) { d.global.bitsPerPixel = 9; }, GIF_ERR_COLOR},
        {"local bitsPerPixel 0", 0, false, [](Description &d) { d.local.bitsPerPixel = 0; }, GIF_ERR_COLOR},
        {"local bitsPerPixel 9", 0, false, [](Description &d) { d.local.bitsPerPixel = 9; }, GIF_ERR_COLOR},
        {"global colorCount 257", 0, false, [](Description &d) { d.global.colorCount = 257; }, GIF_ERR_COLOR},
        {"local colorCount 257", 0, false, [](Description &d) { d.local.colorCount = 257; }, GIF_ERR_COLOR},
        {"colorResolution 9", 0, false, [](Description &d) { d.global.colorResolution = 9; }, GIF_ERR_COLOR},
        {"global bitsPerPixel 1, colorCount 16", 0, false,
         [](Description &d) { d.global.bitsPerPixel = 1; d.global.colorCount = 16; }, GIF_ERR_COLOR},
        {"local table of 2 bits, colorCount 5", 0, false,
         [](Description &d) { d.local.hasColorMap = 1; d.local.bitsPerPixel = 2; d.local.colorCount = 5; }, GIF_ERR_COLOR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = testing_support::TempPath("refused.gif");
        Description d = Describe(3, 2, 8);
        c.spoil(d);
        Raster r = MakeRaster(3, 2, 8, Content::kGradient);
        RowSource source;
        source.raster = &r;
        HGLOBAL gif = Prepare(path, d);
        Outstanding before;
        EXPECT_FALSE(EncodeGifImage(gif, c.index, &source, c.nullCallback ? nullptr : FillRow, 0));
        EXPECT_EQ(c.code, GifError());
        EXPECT_EQ("", before.Leftover()) << c.what;
        CloseGifFile(gif);
        EXPECT_FALSE(testing_support::FileExists(path));
        EXPECT_TRUE(source.rowsAsked.empty());
    }
}

// A null handle and an empty slot are refused without a file and leave the
// thread's code as it was.
TEST(EncodeFailure, NullHandleAndEmptySlotKeepTheCode) {
    std::string path = testing_support::TempPath("empty-slot.gif");
    HGLOBAL gif = Prepare(path, Describe(3, 2, 8));
    RowSource source;
    SetGifError(GIF_ERR_FORMAT);
    EXPECT_FALSE(EncodeGifImage(nullptr, 0, &source, FillRow, 0));
    EXPECT_EQ(GIF_ERR_FORMAT, GifError());
    EXPECT_FALSE(EncodeGifImage(gif, 1, &source, FillRow, 0));
    EXPECT_EQ(GIF_ERR_FORMAT, GifError());
    CloseGifFile(gif);
    EXPECT_FALSE(testing_support::FileExists(path));
    EXPECT_TRUE(source.rowsAsked.empty());
    SetGifError(GIF_OK);
}

// Images without rows or pixels, and callbacks that fail: the code, and no
// file left behind (the encode created it and deletes it).
TEST(EncodeFailure, RowsAndCallbackFailures) {
    struct Case {
        const char *what;
        int width, height;
        int stopAtRow, stopResult;
        int code;
    } cases[] = {
        {"height 0", 5, 0, -1, 0, GIF_ERR_INDEX},
        {"width 0", 0, 4, -1, 0, GIF_ERR_CODEC},
        {"first row fails", 5, 4, 0, 7, 7},
        {"first row ends the image", 5, 4, 0, 3, GIF_ERR_INDEX},
        {"later row fails", 5, 4, 2, 7, GIF_ERR_CODEC},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Raster r = MakeRaster(c.width, c.height, 8, Content::kNoise);
        RowSource source;
        source.raster = &r;
        source.stopAtRow = c.stopAtRow;
        source.stopResult = c.stopResult;
        Description d = Describe(c.width, c.height, 8);
        Outstanding before;
        EncodeResult out = Encode("fail.gif", d, &source);
        EXPECT_EQ("", before.Leftover()) << c.what;
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(c.code, out.code);
        EXPECT_FALSE(out.fileExists);
        if (c.stopAtRow >= 0) EXPECT_EQ(c.stopAtRow, source.rowsAsked.back());
    }
}

// A write or an allocation that fails anywhere gives the code of the step
// it hit, deletes the file it created (a full disk leaves no partial GIF
// under the caller's name, and a retry under the same name works) and
// leaves nothing allocated or locked. The image data goes out one whole
// data area (sub-blocks with their length bytes) per write.
TEST(EncodeFailure, InjectedFaults) {
    // 8-bit noise compresses to more than two data areas, so the encoder
    // writes during its run.
    Raster r = MakeRaster(300, 200, 8, Content::kNoise);
    Description d = Describe(300, 200, 8);
    RowSource source;
    source.raster = &r;
    long writesBefore = host::WriteCalls();
    EncodeResult clean = Encode("clean.gif", d, &source);
    ASSERT_TRUE(clean.ok);
    const long writes = host::WriteCalls() - writesBefore;
    // Header: signature, width, height, packed byte, background, aspect,
    // table; descriptor: separator, four fields, packed byte.
    const long kFront = 13;
    // The minimum code size byte, the full areas, the last one, terminator
    // and trailer.
    const long areas = writes - kFront - 3;
    ASSERT_GE(areas, 2);
    const size_t kAreaBytes = wingif::kMaxDataArea + 129;   // 128 sub-blocks of 255 bytes, one of 127
    const size_t front = FrontBytes(d);
    // Each write during the run was one full area; the last area is shorter.
    const size_t beforeLastArea = front + 1 + areas * kAreaBytes;
    ASSERT_GT(clean.file.size(), beforeLastArea + 2);
    ASSERT_LT(clean.file.size(), beforeLastArea + kAreaBytes + 2);

    // Writes, and the one allocation an encode may make: the thread's
    // working buffer, on a thread's first encode.
    enum Site { kWrite, kWorkingBuffer };
    struct Case {
        const char *what;
        Site site;
        long nth;
        int code;
    } cases[] = {
        {"signature", kWrite, 1, GIF_ERR_EOF},
        {"global table", kWrite, 7, GIF_ERR_EOF},
        {"separator", kWrite, 8, GIF_ERR_EOF},
        {"descriptor packed byte", kWrite, kFront, GIF_ERR_EOF},
        {"minimum code size", kWrite, kFront + 1, GIF_ERR_CODEC},
        {"first full data area", kWrite, kFront + 2, GIF_ERR_CODEC},
        {"second full data area", kWrite, kFront + 3, GIF_ERR_CODEC},
        {"last sub-blocks", kWrite, writes - 1, GIF_ERR_EOF},
        {"terminator and trailer", kWrite, writes, GIF_ERR_EOF},
        {"working buffer", kWorkingBuffer, 1, GIF_ERR_NO_MEMORY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        source.rowsAsked.clear();
        std::string path = testing_support::TempPath("fault.gif");
        HGLOBAL gif = Prepare(path, d);
        Outstanding before;
        if (c.site == kWrite) {
            host::FailWrite(c.nth);
            EXPECT_FALSE(EncodeGifImage(gif, 0, &source, FillRow, 0));
            EXPECT_EQ(c.code, GifError());
        } else {
            // A new thread, whose record is made before the fault is armed.
            std::thread([&] {
                GifError();
                host::FailRuntimeAllocation(c.nth);
                EXPECT_FALSE(EncodeGifImage(gif, 0, &source, FillRow, 0));
                host::ClearFaults();
                EXPECT_EQ(c.code, GifError());
            }).join();
        }
        host::ClearFaults();
        EXPECT_EQ("", before.Leftover()) << c.what;
        EXPECT_FALSE(testing_support::FileExists(path));
        // The same call again, without a fault, writes the whole file.
        source.rowsAsked.clear();
        EXPECT_TRUE(EncodeGifImage(gif, 0, &source, FillRow, 0));
        CloseGifFile(gif);
        Bytes file;
        ASSERT_TRUE(testing_support::ReadFileBytes(path, &file));
        EXPECT_EQ(clean.file, file);
        testing_support::RemoveFile(path);
    }
}

// Range 0..height; the first row is fetched without a step, each further
// row steps once, and asking past the last row steps to height + 1.
TEST(EncodeProgress, WindowRangeAndSteps) {
    for (int show : {0, 1}) {
        SCOPED_TRACE(show);
        host::ResetWindows();
        Raster r = MakeRaster(9, 6, 4, Content::kGradient);
        RowSource source;
        source.raster = &r;
        source.depth = 4;
        EncodeResult out = Encode("progress.gif", Describe(9, 6, 4), &source, show);
        ASSERT_TRUE(out.ok);
        const host::WindowLog &log = host::Windows();
        EXPECT_EQ(show, log.created);
        EXPECT_EQ(show, log.destroyed);
        if (!show) {
            EXPECT_TRUE(log.positions.empty());
            continue;
        }
        EXPECT_EQ(std::wstring(L"scrollbar"), log.lastClass);
        EXPECT_EQ(0, log.rangeMin);
        EXPECT_EQ(6, log.rangeMax);
        EXPECT_EQ((std::vector<int>{0, 2, 3, 4, 5, 6, 7}), log.positions);
    }
}

// A thread whose record cannot be had is refused without a file, a
// callback or an allocation left behind.
TEST(EncodeFailure, NoThreadRecord) {
    std::string path = testing_support::TempPath("no-record.gif");
    HGLOBAL gif = Prepare(path, Describe(3, 2, 8));
    Raster r = MakeRaster(3, 2, 8, Content::kFlat);
    RowSource source;
    source.raster = &r;
    const long blocks = host::OutstandingBlocks();
    BOOL ok = TRUE;
    std::thread([&] {
        host::FailAllocation(1);
        ok = EncodeGifImage(gif, 0, &source, FillRow, 0);
        host::ClearFaults();
    }).join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(blocks, host::OutstandingBlocks());
    EXPECT_FALSE(testing_support::FileExists(path));
    EXPECT_TRUE(source.rowsAsked.empty());
    CloseGifFile(gif);
}
