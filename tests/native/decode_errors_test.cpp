// How a decode fails: refused arguments, files that are gone, held, cut
// short or changed since they were indexed, exhausted memory and failed
// reads, and a thread without its record. Every failure releases all it
// took.
#include "decode_fixtures.h"

#include <algorithm>
#include <set>
#include <thread>

namespace {

using namespace decode_test;
using testing_support::LzwCompress;

int WINAPI CountRow(BYTE *, int, void *context) {
    ++*static_cast<int *>(context);
    return 0;
}

// A 40 x 30 image whose data spans two fills (1200 bytes, threshold 900).
Bytes NoisyImage(ImageShape *shape) {
    shape->width = 40;
    shape->height = 30;
    Bytes pixels(1200);
    uint32_t x = 12345;
    for (auto &p : pixels) p = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    return OneImageFile(*shape, 8, LzwCompress(8, pixels));
}

// Index, handle and callback are checked before the file is opened: with
// the file deleted they still give 3, not 5.
TEST(DecodeErrors, RefusedArgumentsOpenNothing) {
    ImageShape shape;
    std::string path = WriteTemp("refused.gif", OneImageFile(shape, 8, LzwCompress(8, {1})));
    HGLOBAL gif = OpenPath(path);
    ASSERT_NE(nullptr, gif);
    testing_support::RemoveFile(path);
    HGLOBAL notARecord = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
    struct Case {
        const char *name;
        HGLOBAL gif;
        int index;
        LineCallback callback;
    };
    const std::vector<Case> cases = {
        {"index -1", gif, -1, &CountRow},
        {"index equal to imageCount", gif, 1, &CountRow},
        {"index 999, a slot above imageCount", gif, 999, &CountRow},
        {"index 1000", gif, 1000, &CountRow},
        {"null handle", nullptr, 0, &CountRow},
        {"a block that is no record", notARecord, 0, &CountRow},
        {"null callback", gif, 0, nullptr},
    };
    Outstanding before;
    for (const auto &c : cases) {
        int rows = 0;
        SetGifError(GIF_OK);
        EXPECT_FALSE(DecodeGifImage(c.gif, c.index, &rows, c.callback, 1)) << c.name;
        EXPECT_EQ(GIF_ERR_INDEX, GifError()) << c.name;
        EXPECT_EQ(0, rows) << c.name;
    }
    before.Expect("refused calls");
    // The valid index does reach the file.
    int rows = 0;
    EXPECT_FALSE(DecodeGifImage(gif, 0, &rows, &CountRow, 0));
    EXPECT_EQ(GIF_ERR_EOF, GifError());
    GlobalFree(notARecord);
    CloseGifFile(gif);
}

TEST(DecodeErrors, ADroppedSlotIsRefused) {
    GifBuilder b;
    b.Header("GIF89a", 1, 1, 8, std::vector<uint32_t>(256, 0));
    for (int i = 0; i < 2; ++i) {
        b.ImageDescriptor(0, 0, 1, 1);
        b.CompressedImage(8, {5});
    }
    HGLOBAL gif = OpenPath(WriteTemp("dropped.gif", b.Trailer().bytes()));
    ASSERT_NE(nullptr, gif);
    ASSERT_EQ(1, DropGifImage(gif, 0));
    int rows = 0;
    EXPECT_FALSE(DecodeGifImage(gif, 0, &rows, &CountRow, 0));
    EXPECT_EQ(GIF_ERR_INDEX, GifError());
    EXPECT_TRUE(DecodeGifImage(gif, 1, &rows, &CountRow, 0));
    EXPECT_EQ(1, rows);
    CloseGifFile(gif);
}

testing_support::WideString gHeldPath;

// Counts the rows during which the decoded file could be opened again.
int WINAPI OpenAgain(BYTE *, int, void *context) {
    HANDLE h = CreateFileW(gHeldPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        ++*static_cast<int *>(context);
    }
    return 0;
}

// The file is read without sharing: a second open fails while the decode
// runs, and a decode fails while someone else holds the file.
TEST(DecodeErrors, TheFileIsHeldExclusively) {
    ImageShape shape;
    shape.height = 3;
    std::string path = WriteTemp("held.gif", OneImageFile(shape, 8, LzwCompress(8, {1, 2, 3})));
    HGLOBAL gif = OpenPath(path);
    ASSERT_NE(nullptr, gif);
    gHeldPath = testing_support::Widen(path);
    int opened = 0;
    EXPECT_TRUE(DecodeGifImage(gif, 0, &opened, &OpenAgain, 0));
    EXPECT_EQ(0, opened);

    HANDLE holder = CreateFileW(gHeldPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    int rows = 0;
    EXPECT_FALSE(DecodeGifImage(gif, 0, &rows, &CountRow, 0));
    EXPECT_EQ(GIF_ERR_EOF, GifError());
    CloseHandle(holder);
    EXPECT_TRUE(DecodeGifImage(gif, 0, &rows, &CountRow, 0));
    CloseGifFile(gif);
}

// The file is replaced after it was indexed: the decode meets what is on
// disk now. A failed first fill is 5, a failed later fill 9; more data
// than indexed is never stored past the data area.
TEST(DecodeErrors, FilesChangedAfterIndexing) {
    ImageShape shape;
    const Bytes noisy = NoisyImage(&shape);
    const size_t dataOffset = 13 + 768 + 10;   // header, global table, descriptor
    ASSERT_EQ(8, noisy[dataOffset]);
    ImageShape row;
    row.width = 40;
    const Bytes small = OneImageFile(row, 8, Bytes(100, 0x55));   // indexed: 100 bytes of data
    const Bytes larger = OneImageFile(row, 8, Bytes(2000, 0x55));
    auto cut = [](const Bytes &b, size_t keep) { return Bytes(b.begin(), b.begin() + static_cast<long>(keep)); };
    struct Case {
        const char *name;
        Bytes original;
        Bytes now;
        int error;
    };
    // The first fill stops at most 46 bytes before the end of the data.
    const std::vector<Case> cases = {
        {"cut before the minimum code size", noisy, cut(noisy, dataOffset), GIF_ERR_EOF},
        {"cut inside the first sub-block", noisy, cut(noisy, dataOffset + 100), GIF_ERR_EOF},
        {"cut inside the data of the second fill", noisy, cut(noisy, noisy.size() - 22), GIF_ERR_CODEC},
        {"a first sub-block larger than the area", small, larger, GIF_ERR_EOF},
    };
    for (const auto &c : cases) {
        std::string path = WriteTemp("changed.gif", c.original);
        HGLOBAL gif = OpenPath(path);
        ASSERT_NE(nullptr, gif);
        testing_support::RemoveFile(path);
        ASSERT_TRUE(testing_support::WriteFileBytes(path, c.now));
        Outstanding before;
        int rows = 0;
        EXPECT_FALSE(DecodeGifImage(gif, 0, &rows, &CountRow, 1)) << c.name;
        EXPECT_EQ(c.error, GifError()) << c.name;
        before.Expect(c.name);
        CloseGifFile(gif);
    }
}

// Every read of a decode, and the one allocation it may make (the
// thread's working buffer, on a thread's first decode), made to fail in
// turn: the decode fails with its code and leaves nothing behind. The
// image's data needs several fills, so that reads fail at the first fill
// (5) and at later ones (9).
TEST(DecodeErrors, InjectedFaultsFailCleanly) {
    ImageShape shape;
    shape.width = 250;
    shape.height = 200;
    Bytes pixels(static_cast<size_t>(shape.width) * shape.height);
    uint32_t x = 12345;
    for (auto &p : pixels) p = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    HGLOBAL gif = OpenPath(WriteTemp("faults.gif", OneImageFile(shape, 8, LzwCompress(8, pixels))));
    ASSERT_NE(nullptr, gif);
    struct Fault {
        const char *name;
        void (*arm)(long);
        bool freshThread;         // run on a thread of its own, without a working buffer yet
        std::vector<int> codes;   // the codes the failures give
    };
    const std::vector<Fault> faults = {
        {"working buffer", &host::FailRuntimeAllocation, true, {GIF_ERR_NO_MEMORY}},
        {"allocation", &host::FailAllocation, false, {}},
        {"read", &host::FailRead, false, {GIF_ERR_EOF, GIF_ERR_CODEC}},
    };
    for (const auto &f : faults) {
        std::set<int> seen;
        for (long nth = 1;; ++nth) {
            Outstanding before;
            int rows = 0;
            BOOL ok = FALSE;
            int code = GIF_OK;
            auto decode = [&] {
                GifError();
                f.arm(nth);
                ok = DecodeGifImage(gif, 0, &rows, &CountRow, 1);
                host::ClearFaults();
                code = GifError();
            };
            if (f.freshThread) std::thread(decode).join();
            else decode();
            before.Expect(std::string(f.name) + " " + std::to_string(nth));
            if (ok) {
                EXPECT_EQ(shape.height, rows);
                break;
            }
            EXPECT_NE(f.codes.end(), std::find(f.codes.begin(), f.codes.end(), code)) << f.name << " " << nth;
            seen.insert(code);
            ASSERT_LT(nth, 100);
        }
        EXPECT_EQ(std::set<int>(f.codes.begin(), f.codes.end()), seen) << f.name;
    }
    CloseGifFile(gif);
}

// A thread whose record cannot be allocated or stored is refused without
// a callback, an open file or any other trace.
TEST(DecodeErrors, AThreadWithoutItsRecordIsRefused) {
    ImageShape shape;
    HGLOBAL gif = OpenPath(WriteTemp("norecord.gif", OneImageFile(shape, 8, LzwCompress(8, {1}))));
    ASSERT_NE(nullptr, gif);
    for (void (*arm)(long) : {&host::FailAllocation, &host::FailSlotStore}) {
        Outstanding before;
        int rows = 0;
        BOOL ok = TRUE;
        std::thread t([&] {
            arm(1);
            ok = DecodeGifImage(gif, 0, &rows, &CountRow, 1);
            host::ClearFaults();
        });
        t.join();
        EXPECT_FALSE(ok);
        EXPECT_EQ(0, rows);
        before.Expect("no record");
    }
    CloseGifFile(gif);
}

}  // namespace
