// How a decode fails: refused arguments, files that are gone, held, cut
// short or changed since they were indexed, exhausted memory and failed
// reads, and a thread without its record. Every failure releases all it
// took.
#include "decode_fixtures.h"

#include <algorithm>
#include <cstdio>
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
// the file deleted they still give GIF_ERR_INDEX, not GIF_ERR_EOF.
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
    EXPECT_EQ("", before.Leftover()) << "refused calls";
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

// What other opens of the decoded file get while the decode runs.
struct OpensDuringDecode {
    int readers = 0;            // reads that share reading got in
    DWORD writerError = 0;      // the error of a writer's open
};

int WINAPI OpenAgain(BYTE *, int, void *context) {
    auto *opens = static_cast<OpensDuringDecode *>(context);
    HANDLE reader = CreateFileW(gHeldPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (reader != INVALID_HANDLE_VALUE) {
        CloseHandle(reader);
        ++opens->readers;
    }
    HANDLE writer = CreateFileW(gHeldPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    else opens->writerError = GetLastError();
    return 0;
}

}  // namespace

// The file is read with other readers welcome and writers kept out: while
// the decode runs another reader gets in and a writer fails with 32; a
// decode works beside another reader, and fails with 5 beside a writer or
// a reader that shares nothing.
TEST(DecodeErrors, ReadersShareTheFileWritersAreKeptOut) {
    ImageShape shape;
    shape.height = 3;
    std::string path = WriteTemp("held.gif", OneImageFile(shape, 8, LzwCompress(8, {1, 2, 3})));
    HGLOBAL gif = OpenPath(path);
    ASSERT_NE(nullptr, gif);
    gHeldPath = testing_support::Widen(path);
    OpensDuringDecode opens;
    EXPECT_TRUE(DecodeGifImage(gif, 0, &opens, &OpenAgain, 0));
    EXPECT_EQ(3, opens.readers);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), opens.writerError);

    struct Holder {
        const char *what;
        DWORD access, share;
        BOOL decodes;
    } holders[] = {
        {"a reader that shares reading", GENERIC_READ, FILE_SHARE_READ, TRUE},
        {"a reader that shares reading and writing", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, TRUE},
        {"a reader that shares nothing", GENERIC_READ, 0, FALSE},
        {"a writer that shares reading", GENERIC_WRITE, FILE_SHARE_READ, FALSE},
    };
    for (const Holder &h : holders) {
        SCOPED_TRACE(h.what);
        HANDLE holder = CreateFileW(gHeldPath.c_str(), h.access, h.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, holder);
        int rows = 0;
        EXPECT_EQ(h.decodes, DecodeGifImage(gif, 0, &rows, &CountRow, 0));
        EXPECT_EQ(h.decodes ? GIF_OK : GIF_ERR_EOF, GifError());
        EXPECT_EQ(h.decodes ? 3 : 0, rows);
        CloseHandle(holder);
    }
    CloseGifFile(gif);
}

namespace {

// Paths that name no disk file (a character device here; NUL, COM1 or a
// pipe on Windows) are refused at once with 5, before any read or write.
TEST(DecodeErrors, DevicesAreRefusedBeforeAnyRead) {
    const auto device = testing_support::Widen("/dev/null");
    const long reads = host::ReadCalls(), writes = host::WriteCalls();
    Outstanding before;
    EXPECT_EQ(nullptr, OpenGifFileW(device.c_str(), GIF_OPEN_READ));
    EXPECT_EQ(GIF_ERR_EOF, GifError());
    EXPECT_EQ(nullptr, OpenGifFileW(device.c_str(), GIF_OPEN_READ_OR_NEW));
    EXPECT_EQ(GIF_ERR_EOF, GifError());
    EXPECT_EQ(-1, GetNumberOfImagesInGifFileW(device.c_str()));
    EXPECT_EQ(GIF_ERR_EOF, GifError());
    // An encode to the device: refused when it is opened, nothing written.
    HGLOBAL gif = OpenGifFileW(device.c_str(), GIF_OPEN_CREATE);
    ASSERT_NE(nullptr, gif);
    GifGlobalInfo global = {};
    global.screenWidth = global.screenHeight = 1;
    global.bitsPerPixel = 1;
    global.hasColorMap = 1;
    global.colorCount = 2;
    global.imageCount = 1;
    GifLocalInfo local = {};
    local.width = local.height = 1;
    local.bitsPerPixel = 1;
    local.colorCount = 2;
    DefineGifGlobalInfo(gif, &global);
    DefineGifLocalInfo(gif, 0, &local);
    int rows = 0;
    EXPECT_FALSE(EncodeGifImage(gif, 0, &rows, &CountRow, 0));
    EXPECT_EQ(GIF_ERR_EOF, GifError());
    EXPECT_EQ(0, rows);
    CloseGifFile(gif);
    EXPECT_EQ("", before.Leftover()) << "device";
    EXPECT_EQ(reads, host::ReadCalls());
    EXPECT_EQ(writes, host::WriteCalls());
}

// The file is replaced after it was indexed: the decode meets what is on
// disk now. A cut, in the first fill or a later one, is GIF_ERR_EOF once
// the complete sub-blocks before it are decoded; more data than indexed is
// never stored past the data area.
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
        {"cut inside the data of the second fill", noisy, cut(noisy, noisy.size() - 22), GIF_ERR_EOF},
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
        EXPECT_EQ("", before.Leftover()) << c.name;
        CloseGifFile(gif);
    }
}

// Every read of a decode, and the one allocation it may make (the
// thread's working buffer, on a thread's first decode), made to fail in
// turn: the decode fails with its code and leaves nothing behind. The
// image's data needs several fills, so that reads fail at the first fill
// and at later ones (a read that fails is a cut there: 5).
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
        {"read", &host::FailRead, false, {GIF_ERR_EOF}},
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
            EXPECT_EQ("", before.Leftover()) << std::string(f.name) + " " + std::to_string(nth);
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
        EXPECT_EQ("", before.Leftover()) << "no record";
    }
    CloseGifFile(gif);
}

}  // namespace

namespace {

// A 300 x 400 noise image: about 120 KB of data, many fills.
Bytes LargeNoisyImage(ImageShape *shape, size_t *dataStart) {
    shape->width = 300;
    shape->height = 400;
    Bytes pixels(size_t{300} * 400);
    uint32_t x = 777;
    for (auto &p : pixels) p = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    *dataStart = 13 + 768 + 10 + 1;   // header, table, descriptor, minimum code size
    return OneImageFile(*shape, 8, LzwCompress(8, pixels));
}

// The file up to the last sub-block that ends at or before cut, then the
// block terminator and the trailer: the data a cut at cut leaves whole.
Bytes SealedAt(const Bytes &file, size_t dataStart, size_t cut) {
    size_t at = dataStart;
    while (at < file.size() && file[at] != 0 && at + 1 + file[at] <= cut) at += 1 + file[at];
    Bytes sealed(file.begin(), file.begin() + static_cast<long>(at));
    sealed.push_back(0x00);
    sealed.push_back(0x3B);
    return sealed;
}

}  // namespace

// A file cut anywhere in its data delivers the rows of every complete
// sub-block before the cut, the same rows as the file that ends with
// those sub-blocks and a terminator, and then fails with 5. A file whose
// data is whole but lacks its terminator and trailer decodes whole.
TEST(DecodeCut, EveryCompleteSubBlockIsDecodedBeforeTheCut) {
    ImageShape large;
    size_t dataStart = 0;
    const Bytes noisy = LargeNoisyImage(&large, &dataStart);
    ImageShape small;
    small.width = 20;
    small.height = 10;
    Bytes smallPixels(200);
    for (size_t i = 0; i < smallPixels.size(); ++i) smallPixels[i] = static_cast<uint8_t>(i * 7);
    const Bytes smallFile = OneImageFile(small, 8, LzwCompress(8, smallPixels));
    ASSERT_LT(smallFile.size() - dataStart, 300u);
    const size_t dataBytes = noisy.size() - dataStart;
    struct Case {
        const char *name;
        const Bytes *file;
        size_t keep;       // bytes of the file kept
        bool whole;        // every row is in the kept bytes
    } cases[] = {
        {"cut 40 KB into the data", &noisy, dataStart + 40000, false},
        {"cut 64 KB into the data", &noisy, dataStart + 65536, false},
        {"cut at 99 % of the data", &noisy, dataStart + dataBytes * 99 / 100, false},
        {"cut inside a sub-block of the first fill", &noisy, dataStart + 600, false},
        {"without terminator and trailer", &noisy, noisy.size() - 2, true},
        {"small image without terminator and trailer", &smallFile, smallFile.size() - 2, true},
        {"small image without trailer", &smallFile, smallFile.size() - 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes cut(c.file->begin(), c.file->begin() + static_cast<long>(c.keep));
        Decoded d = DecodeFile(cut);
        Decoded sealed = DecodeFile(SealedAt(*c.file, dataStart, c.keep));
        EXPECT_TRUE(sealed.result);
        EXPECT_EQ(c.whole, d.result == TRUE);
        EXPECT_EQ(c.whole ? GIF_OK : GIF_ERR_EOF, d.error);
        const int height = c.file == &noisy ? large.height : small.height;
        if (c.whole) EXPECT_EQ(static_cast<size_t>(height), d.rows.rows.size());
        else EXPECT_GT(d.rows.rows.size(), 0u);
        EXPECT_EQ(sealed.rows.rows.size(), d.rows.rows.size());
        EXPECT_TRUE(sealed.rows.rows == d.rows.rows) << "the rows differ";
        std::printf("%-45s %zu of %d rows, code %d\n", c.name, d.rows.rows.size(), height, d.error);
    }
}
