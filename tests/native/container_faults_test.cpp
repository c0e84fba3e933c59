// Failing allocations and reads inside the container's operations: each one
// gives its code and leaves no block, lock or open file behind.
#include "container/gif_file.h"
#include "container_fixtures.h"

#include <cstring>
#include <functional>
#include <thread>

using namespace container_test;

namespace {

// Runs call with the nth call of an operation failing, for n = 1, 2, ...
// until a run no longer reaches the nth call. check(result, failed) judges
// each run; returns how many runs had a failure injected.
int ForEachFault(void (*arm)(long), long (*calls)(), const std::function<HGLOBAL()> &call,
                 const std::function<void(HGLOBAL, long)> &check) {
    for (long nth = 1;; ++nth) {
        long before = calls();
        arm(nth);
        HGLOBAL result = call();
        bool injected = calls() - before >= nth;
        host::ClearFaults();
        if (!injected) {
            EXPECT_NE(nullptr, result) << "unfaulted run";
            CloseGifFile(result);
            return static_cast<int>(nth - 1);
        }
        check(result, nth);
    }
}

}  // namespace

TEST(ContainerFaults, EveryAllocationOfAnOpenCanFail) {
    std::string path = WriteFixture("three.gif", ThreeImageGif());
    Outstanding before;
    int runs = ForEachFault(host::FailAllocation, host::AllocationCalls, [&] { return Open(path); },
                            [&](HGLOBAL gif, long nth) {
                                EXPECT_EQ(nullptr, gif) << nth;
                                EXPECT_EQ(GIF_ERR_NO_MEMORY, GifError()) << nth;
                                EXPECT_EQ("", before.Leftover()) << "failed allocation";
                            });
    EXPECT_GE(runs, 4);  // the record and three descriptor copies
    for (long nth = 1; nth <= 4; ++nth) {
        host::FailAllocation(nth);
        EXPECT_EQ(-1, GetNumberOfImagesInGifFileW(Wide(path).c_str())) << nth;
        EXPECT_EQ(GIF_ERR_NO_MEMORY, GifError()) << nth;
        host::ClearFaults();
    }
    EXPECT_EQ("", before.Leftover()) << "counting";
}

// Three images behind comments of 100 000 bytes each: the open reads the
// file in several reads, which fail between blocks and inside sub-blocks.
Bytes ThreeImagesBehindLongComments() {
    GifBuilder b;
    b.Header("GIF89a", 16, 8, 2, {0x102030, 0x405060, 0x708090, 0xA0B0C0});
    const std::vector<Bytes> comment(400, Bytes(250, 'c'));
    for (int i = 0; i < 3; ++i) {
        b.Extension(0xFE, comment);
        b.ImageDescriptor(0, 0, 16, 8).CompressedImage(2, Bytes(16 * 8, static_cast<uint8_t>(i)));
    }
    b.Trailer();
    return b.bytes();
}

TEST(ContainerFaults, EveryReadOfAnOpenCanFail) {
    struct Case {
        const char *name;
        Bytes file;
        int minReads;
    } cases[] = {{"three.gif", ThreeImageGif(), 1}, {"long.gif", ThreeImagesBehindLongComments(), 4}};
    for (const Case &c : cases) {
        std::string path = WriteFixture(c.name, c.file);
        Outstanding before;
        int runs = ForEachFault(host::FailRead, host::ReadCalls, [&] { return Open(path); },
                                [&](HGLOBAL gif, long nth) {
                                    // A read that fails is no end of file: the
                                    // open fails instead of indexing fewer images.
                                    EXPECT_EQ(nullptr, gif) << c.name << " " << nth;
                                    EXPECT_EQ(GIF_ERR_EOF, GifError()) << c.name << " " << nth;
                                    EXPECT_EQ("", before.Leftover()) << "failed read";
                                });
        EXPECT_GE(runs, c.minReads) << c.name;
        EXPECT_EQ("", before.Leftover()) << "reads";
    }
}

// An open for the first images only stops the walk after them: the rest of
// the file is never read, so a read that would fail there does not fail it.
TEST(ContainerFaults, AnOpenForOneImageReadsNothingAfterIt) {
    std::string path = WriteFixture("long.gif", ThreeImagesBehindLongComments());
    Outstanding before;
    const WideString wide = Wide(path);
    long start = host::ReadCalls();
    HGLOBAL all = OpenGifForImages(wide.c_str(), kIndexAllImages);
    const long fullReads = host::ReadCalls() - start;
    ASSERT_NE(nullptr, all);
    EXPECT_EQ(3, +GlobalOf(all).imageCount);

    start = host::ReadCalls();
    HGLOBAL first = OpenGifForImages(wide.c_str(), 1);
    const long firstReads = host::ReadCalls() - start;
    ASSERT_NE(nullptr, first);
    EXPECT_LT(firstReads, fullReads);
    EXPECT_EQ(1, +GlobalOf(first).imageCount);
    GifLocalInfo a = LocalOf(all, 0), b = LocalOf(first, 0);
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
    GifLocalInfo untouched;
    EXPECT_EQ(0, GetGifLocalInfo(first, 1, &untouched));
    CloseGifFile(first);

    // The first read past the image fails: the full walk fails, the walk to
    // the image does not.
    host::FailRead(firstReads + 1);
    EXPECT_EQ(nullptr, OpenGifForImages(wide.c_str(), kIndexAllImages));
    EXPECT_EQ(GIF_ERR_EOF, GifError());
    host::FailRead(firstReads + 1);
    HGLOBAL again = OpenGifForImages(wide.c_str(), 1);
    host::ClearFaults();
    EXPECT_NE(nullptr, again);
    CloseGifFile(again);
    CloseGifFile(all);
    EXPECT_EQ("", before.Leftover()) << "partial opens";
}

TEST(ContainerFaults, DefineLocalInfoWithoutMemoryKeepsTheSlot) {
    Outstanding before;
    HGLOBAL gif = Open(testing_support::TempPath("new.gif"), GIF_OPEN_CREATE);
    ASSERT_NE(nullptr, gif);
    GifLocalInfo info = {};
    info.width = 9;
    ASSERT_EQ(1, DefineGifLocalInfo(gif, 0, &info));
    info.width = 10;
    host::FailAllocation(1);
    EXPECT_EQ(0, DefineGifLocalInfo(gif, 0, &info));
    EXPECT_EQ(GIF_ERR_NO_MEMORY, GifError());
    host::ClearFaults();
    GifGlobalInfo global = {};
    global.imageCount = 1;
    DefineGifGlobalInfo(gif, &global);
    EXPECT_EQ(9, +LocalOf(gif, 0).width);
    CloseGifFile(gif);
    EXPECT_EQ("", before.Leftover()) << "define";

    // The record itself cannot be allocated.
    host::FailAllocation(1);
    EXPECT_EQ(nullptr, Open(testing_support::TempPath("new.gif"), GIF_OPEN_CREATE));
    EXPECT_EQ(GIF_ERR_NO_MEMORY, GifError());
    host::ClearFaults();
    EXPECT_EQ("", before.Leftover()) << "open";
}

TEST(ContainerFaults, WithoutAThreadRecordEveryExportFails) {
    std::string path = WriteFixture("three.gif", ThreeImageGif());
    HGLOBAL gif = Open(path);
    ASSERT_NE(nullptr, gif);
    Outstanding before;
    std::thread([&] {
        // A new thread gets its record on its first call: make that
        // allocation fail before each call.
        auto without = [](auto call) {
            host::FailAllocation(1);
            auto result = call();
            host::ClearFaults();
            return result;
        };
        WideString wide = Wide(path);
        GifGlobalInfo global;
        std::memset(&global, 0x5A, sizeof global);
        const GifGlobalInfo globalPattern = global;
        GifLocalInfo local;
        std::memset(&local, 0x5A, sizeof local);
        const GifLocalInfo localPattern = local;

        EXPECT_EQ(nullptr, without([&] { return OpenGifFileW(wide.c_str(), GIF_OPEN_READ); }));
        EXPECT_EQ(nullptr, without([&] { return OpenGifFileA(path.c_str(), GIF_OPEN_CREATE); }));
        EXPECT_EQ(-1, without([&] { return GetNumberOfImagesInGifFileW(wide.c_str()); }));
        EXPECT_EQ(-1, without([&] { return GetNumberOfImagesInGifFileA(path.c_str()); }));
        EXPECT_EQ(0, without([&] { return GetGifGlobalInfo(gif, &global); }));
        EXPECT_EQ(0, without([&] { return GetGifLocalInfo(gif, 0, &local); }));
        EXPECT_EQ(0, without([&] { return DefineGifGlobalInfo(gif, &globalPattern); }));
        EXPECT_EQ(0, without([&] { return DefineGifLocalInfo(gif, 0, &localPattern); }));
        EXPECT_EQ(0, without([&] { return ModiGifFileInfoW(gif, wide.c_str()); }));
        EXPECT_EQ(0, without([&] { return ModiGifFileInfoA(gif, "other.gif"); }));
        EXPECT_EQ(0, without([&] { return DropGifImage(gif, 0); }));
        EXPECT_EQ(0, without([&] { return CloseGifFile(gif); }));
        EXPECT_EQ(0, std::memcmp(&global, &globalPattern, sizeof global));
        EXPECT_EQ(0, std::memcmp(&local, &localPattern, sizeof local));
    }).join();
    EXPECT_EQ("", before.Leftover()) << "no thread record";
    // The handle is as it was.
    GifGlobalInfo global = GlobalOf(gif);
    EXPECT_EQ(3, +global.imageCount);
    EXPECT_EQ(Wide(path), WideString(global.fileName));
    EXPECT_EQ(16, +LocalOf(gif, 0).width);
    EXPECT_EQ(1, CloseGifFile(gif));
}
