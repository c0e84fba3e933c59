// The handle's life and the operations that read and change its
// descriptions: modes of the open, names, slots, bad handles, ANSI forms.
#include "container_fixtures.h"

#include "container/gif_file.h"

#include <cstring>

using namespace container_test;

namespace {

// Pads the temporary directory's path with 'p' to exactly length characters: a directory of 10,
// slash included, gets 140 of them for 150. length must not be below the directory's own, or the
// unsigned subtraction wraps.
std::string PathOfLength(size_t length) {
    std::string dir = testing_support::TempDir() + "/";
    return dir + std::string(length - dir.size(), 'p');
}

// Compares raw memory, padding included, so both structs have to start from the same fill;
// GlobalOf and LocalOf zero theirs first.
bool SameBytes(const void *a, const void *b, size_t n) { return std::memcmp(a, b, n) == 0; }

}  // namespace

TEST(ContainerHandle, OpenModes) {
    std::string gifPath = WriteFixture("three.gif", ThreeImageGif());
    std::string textPath = WriteFixture("text.gif", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    std::string missing = testing_support::TempPath("missing.gif");

    // Any mode but 0 and 2 prepares an empty record, reading nothing.
    for (int mode : {GIF_OPEN_CREATE, 1, -7}) {
        SCOPED_TRACE(mode);
        for (const std::string &path : {gifPath, textPath, missing}) {
            // An old error is planted so that the GIF_OK below shows that the open itself resets
            // the code.
            SetGifError(GIF_ERR_INDEX);
            HGLOBAL gif = Open(path, mode);
            ASSERT_NE(nullptr, gif);
            EXPECT_EQ(GIF_OK, GifError());
            GifGlobalInfo g = GlobalOf(gif);
            // This holds for gifPath too, whose file has three images: the file was not looked
            // into, only its name was kept.
            EXPECT_EQ(0, +g.imageCount);
            EXPECT_EQ(0, +g.screenWidth);
            EXPECT_EQ(Wide(path), WideString(g.fileName));
            CloseGifFile(gif);
        }
    }
    // Three of the opens above named this path in a creating mode, and none of them made the file.
    EXPECT_FALSE(testing_support::FileExists(missing));

    // Mode 2: the same record as mode 0 when the file exists ...
    HGLOBAL read = Open(gifPath, GIF_OPEN_READ);
    HGLOBAL either = Open(gifPath, GIF_OPEN_READ_OR_NEW);
    ASSERT_NE(nullptr, read);
    ASSERT_NE(nullptr, either);
    GifGlobalInfo a = GlobalOf(read), b = GlobalOf(either);
    // Both handles were opened by the same path, so even the stored names must match.
    EXPECT_TRUE(SameBytes(&a, &b, sizeof a));
    for (int i = 0; i < 3; ++i) {
        GifLocalInfo x = LocalOf(read, i), y = LocalOf(either, i);
        EXPECT_TRUE(SameBytes(&x, &y, sizeof x)) << i;
    }
    CloseGifFile(read);
    CloseGifFile(either);
    // ... the open's own errors on an existing file that is not a GIF ...
    EXPECT_EQ(nullptr, Open(textPath, GIF_OPEN_READ_OR_NEW));
    EXPECT_EQ(GIF_ERR_FORMAT, GifError());
    // ... and an empty record when it is missing, where mode 0 fails.
    HGLOBAL fresh = Open(missing, GIF_OPEN_READ_OR_NEW);
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(GIF_OK, GifError());
    EXPECT_EQ(0, +GlobalOf(fresh).imageCount);
    CloseGifFile(fresh);
    // The same missing path gave a record in mode 2 just above; in read mode it is an error,
    // reported with the code for end of file.
    EXPECT_EQ(nullptr, Open(missing, GIF_OPEN_READ));
    EXPECT_EQ(GIF_ERR_EOF, GifError());
}

TEST(ContainerHandle, PathLengths) {
    Outstanding before;
    // The two sides of the limit: 149 characters, or 150 with the terminating null, are accepted,
    // and one more is refused. Only the first path is written to disk.
    std::string longest = PathOfLength(149), tooLong = PathOfLength(150);
    ASSERT_TRUE(testing_support::WriteFileBytes(longest, ThreeImageGif()));

    HGLOBAL gif = Open(longest);
    ASSERT_NE(nullptr, gif);
    EXPECT_EQ(3, +GlobalOf(gif).imageCount);
    EXPECT_EQ(Wide(longest), WideString(GlobalOf(gif).fileName));

    // A refused rename keeps the old name and sets GIF_ERR_PATH; a good one
    // does not clear the code; a null one changes nothing.
    EXPECT_EQ(0, ModiGifFileInfoW(gif, Wide(tooLong).c_str()));
    EXPECT_EQ(GIF_ERR_PATH, GifError());
    EXPECT_EQ(Wide(longest), WideString(GlobalOf(gif).fileName));
    std::string other = testing_support::TempPath("renamed.gif");
    EXPECT_EQ(1, ModiGifFileInfoW(gif, Wide(other).c_str()));
    // This is still the code of the refused rename, not a complaint about the good one.
    EXPECT_EQ(GIF_ERR_PATH, GifError());
    EXPECT_EQ(Wide(other), WideString(GlobalOf(gif).fileName));
    EXPECT_EQ(1, ModiGifFileInfoW(gif, nullptr));
    EXPECT_EQ(Wide(other), WideString(GlobalOf(gif).fileName));
    EXPECT_EQ(3, +GlobalOf(gif).imageCount);  // the index stays
    CloseGifFile(gif);

    for (int mode : {GIF_OPEN_READ, GIF_OPEN_READ_OR_NEW, GIF_OPEN_CREATE}) {
        EXPECT_EQ(nullptr, Open(tooLong, mode)) << mode;
        // No file exists at tooLong, and a missing file would give GIF_ERR_EOF in read mode.
        // GIF_ERR_PATH shows that the length is judged before the file is looked for.
        EXPECT_EQ(GIF_ERR_PATH, GifError()) << mode;
    }
    EXPECT_EQ(-1, GetNumberOfImagesInGifFileW(Wide(tooLong).c_str()));
    EXPECT_EQ(GIF_ERR_PATH, GifError());
    testing_support::RemoveFile(longest);
    EXPECT_EQ("", before.Leftover()) << "paths";
}

TEST(ContainerHandle, DropImages) {
    Outstanding before;
    HGLOBAL gif = Open(WriteFixture("three.gif", ThreeImageGif()));
    ASSERT_NE(nullptr, gif);
    // The record and one descriptor copy for each image are allocated at this point; the drop
    // below must release exactly one block.
    const long withCopies = host::OutstandingBlocks();

    EXPECT_EQ(1, DropGifImage(gif, 1));
    EXPECT_EQ(withCopies - 1, host::OutstandingBlocks());
    {
        // The slot's data offset goes, its length stays.
        auto *record = static_cast<GifFileRecord *>(GlobalLock(gif));
        EXPECT_EQ(0, +record->dataOffset[1]);
        EXPECT_NE(0u, +record->dataLength[1]);
        EXPECT_NE(0, +record->dataOffset[2]);
        GlobalUnlock(gif);
    }
    GifLocalInfo untouched;
    std::memset(&untouched, 0xA5, sizeof untouched);
    // The probe starts with a pattern, so a refused query that wrote anything to its output would
    // show.
    GifLocalInfo probe = untouched;
    EXPECT_EQ(0, GetGifLocalInfo(gif, 1, &probe));
    EXPECT_TRUE(SameBytes(&untouched, &probe, sizeof probe));
    EXPECT_EQ(3, +GlobalOf(gif).imageCount);  // a dropped slot stays counted
    // Image 2 is the one 7 pixels wide: dropping slot 1 does not move the later slots down.
    EXPECT_EQ(7, +LocalOf(gif, 2).width);
    EXPECT_EQ(1, DropGifImage(gif, 1));      // dropping twice is harmless
    EXPECT_EQ(1, DropGifImage(gif, 999));    // an empty slot at the end

    // Cleared first, so that the check after the next drop shows that a successful drop sets no
    // error.
    SetGifError(GIF_OK);
    EXPECT_EQ(1, DropGifImage(gif, 0));
    EXPECT_EQ(GIF_OK, GifError());
    for (int index : {1000, -1}) {
        // Reset on each round, or index -1 could pass on the code left by index 1000. Slots run
        // from 0 to 999.
        SetGifError(GIF_OK);
        EXPECT_EQ(0, DropGifImage(gif, index)) << index;
        EXPECT_EQ(GIF_ERR_INDEX, GifError()) << index;
    }
    EXPECT_EQ(1, CloseGifFile(gif));  // releases slot 2 only, once
    EXPECT_EQ("", before.Leftover()) << "drop";
}

TEST(ContainerHandle, DefineDescriptions) {
    Outstanding before;
    std::string path = testing_support::TempPath("new.gif");
    HGLOBAL gif = Open(path, GIF_OPEN_CREATE);
    ASSERT_NE(nullptr, gif);

    GifLocalInfo local = {};
    local.width = 33;
    local.height = 7;
    // Byte 767 is the last of 256 colours of three bytes, so a copy that stopped short would fail
    // the comparison further down.
    local.colorMap[767] = 0xEE;
    // Planted to show that a successful define clears the code, which a successful rename does not
    // do.
    SetGifError(GIF_ERR_EOF);
    EXPECT_EQ(1, DefineGifLocalInfo(gif, 5, &local));
    EXPECT_EQ(GIF_OK, GifError());
    GifLocalInfo out = {};
    EXPECT_EQ(0, GetGifLocalInfo(gif, 5, &out));  // not below imageCount yet

    GifGlobalInfo global = {};
    // The caller's name must be ignored: the record is expected to keep the path it was opened
    // with, and reading this one as a string would run past its end.
    for (WCHAR &c : global.fileName) c = 'x';  // not even terminated
    global.screenWidth = 640;
    global.hasColorMap = 1;
    global.colorMap[0] = 0x12;
    // A count of 5 makes indices 0 to 4 readable, so slot 5 is just outside; 6 is the first count
    // that takes it in.
    global.imageCount = 5;
    EXPECT_EQ(1, DefineGifGlobalInfo(gif, &global));
    EXPECT_EQ(0, GetGifLocalInfo(gif, 5, &out));  // still not below imageCount
    global.imageCount = 6;
    SetGifError(GIF_ERR_EOF);
    EXPECT_EQ(1, DefineGifGlobalInfo(gif, &global));
    EXPECT_EQ(GIF_OK, GifError());
    GifGlobalInfo back = GlobalOf(gif);
    EXPECT_EQ(Wide(path), WideString(back.fileName));
    // Starts at screenWidth because the names before it differ on purpose; the length runs from
    // there to the end of the struct.
    EXPECT_TRUE(SameBytes(&global.screenWidth, &back.screenWidth, sizeof back - offsetof(GifGlobalInfo, screenWidth)));

    out = LocalOf(gif, 5);
    EXPECT_TRUE(SameBytes(&local, &out, sizeof out));
    EXPECT_EQ(0, GetGifLocalInfo(gif, 4, &out));  // counted but never defined

    // Redefining a slot replaces its copy; out-of-range slots are refused.
    local.width = 44;
    const long blocks = host::OutstandingBlocks();
    EXPECT_EQ(1, DefineGifLocalInfo(gif, 5, &local));
    // The new copy and the release of the old one cancel out, so an unchanged number of blocks
    // shows that the old copy was freed.
    EXPECT_EQ(blocks, host::OutstandingBlocks());
    EXPECT_EQ(44, +LocalOf(gif, 5).width);
    for (int index : {1000, -1}) {
        EXPECT_EQ(0, DefineGifLocalInfo(gif, index, &local)) << index;
        EXPECT_EQ(GIF_ERR_INDEX, GifError()) << index;
        EXPECT_EQ(0, GetGifLocalInfo(gif, index, &out)) << index;
    }
    // Fills the last slot, which the oversized count below leaves readable and the close must
    // release.
    EXPECT_EQ(1, DefineGifLocalInfo(gif, 999, &local));

    // A count that the caller raised past the slots does not take the close
    // beyond them.
    global.imageCount = 4000;
    DefineGifGlobalInfo(gif, &global);
    EXPECT_EQ(1, GetGifLocalInfo(gif, 999, &out));
    EXPECT_EQ(1, CloseGifFile(gif));
    // Neither defining descriptions nor closing the handle writes a file.
    EXPECT_FALSE(testing_support::FileExists(path));
    EXPECT_EQ("", before.Leftover()) << "define";

    // A slot defined but never counted is the record's too: the close
    // releases it.
    gif = Open(path, GIF_OPEN_CREATE);
    ASSERT_NE(nullptr, gif);
    EXPECT_EQ(1, DefineGifLocalInfo(gif, 7, &local));
    EXPECT_EQ(1, CloseGifFile(gif));
    EXPECT_EQ("", before.Leftover()) << "uncounted slot";
}

TEST(ContainerHandle, QueriesLeaveTheCode) {
    HGLOBAL gif = Open(WriteFixture("three.gif", ThreeImageGif()));
    ASSERT_NE(nullptr, gif);
    // No operation here has a reason to set this code, so finding it at the end shows that the
    // queries and the close left it alone, including the query for index 3, one past the last
    // image, which fails.
    SetGifError(GIF_ERR_CODEC);
    GifGlobalInfo g;
    GifLocalInfo l;
    EXPECT_EQ(1, GetGifGlobalInfo(gif, &g));
    EXPECT_EQ(1, GetGifLocalInfo(gif, 0, &l));
    EXPECT_EQ(0, GetGifLocalInfo(gif, 3, &l));
    EXPECT_EQ(1, CloseGifFile(gif));
    EXPECT_EQ(GIF_ERR_CODEC, GifError());
}

TEST(ContainerHandle, HandlesThatAreNotRecords) {
    Outstanding before;
    // A real block, but too small to hold a record; the next handle is a number that no allocation
    // returned. Together with null they are the three kinds the loop goes through.
    HGLOBAL small = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
    HGLOBAL bogus = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0x7654320));
    GifGlobalInfo g;
    std::memset(&g, 0x5A, sizeof g);
    const GifGlobalInfo pattern = g;
    GifLocalInfo l = {};
    for (HGLOBAL gif : {static_cast<HGLOBAL>(nullptr), small, bogus}) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(gif));
        EXPECT_EQ(0, GetGifGlobalInfo(gif, &g));
        // A refused query leaves the caller's struct as it was. The pattern has to survive all
        // three rounds, since g is filled only once.
        EXPECT_TRUE(SameBytes(&pattern, &g, sizeof g));
        EXPECT_EQ(0, GetGifLocalInfo(gif, 0, &l));
        EXPECT_EQ(0, DropGifImage(gif, 0));
        EXPECT_EQ(GIF_ERR_INDEX, GifError());
        EXPECT_EQ(0, DefineGifGlobalInfo(gif, &g));
        EXPECT_EQ(GIF_ERR_INDEX, GifError());
        EXPECT_EQ(0, DefineGifLocalInfo(gif, 0, &l));
        EXPECT_EQ(GIF_ERR_INDEX, GifError());
        // A null name succeeds on a real record, so the 0 here comes from the handle.
        EXPECT_EQ(0, ModiGifFileInfoW(gif, nullptr));
        // Closing null counts as success, closing the other two does not. The small block has to
        // outlive its refused close, because it is freed after the loop.
        EXPECT_EQ(gif ? 0 : 1, CloseGifFile(gif));
    }
    GlobalFree(small);
    // Null records to copy from or into are refused too.
    HGLOBAL gif = Open(testing_support::TempPath("x.gif"), GIF_OPEN_CREATE);
    // The handle is good this time, so each 0 below is due to the null pointer, or for the local
    // query also to a record that counts no images.
    EXPECT_EQ(0, GetGifGlobalInfo(gif, nullptr));
    EXPECT_EQ(0, GetGifLocalInfo(gif, 0, nullptr));
    EXPECT_EQ(0, DefineGifGlobalInfo(gif, nullptr));
    EXPECT_EQ(0, DefineGifLocalInfo(gif, 0, nullptr));
    CloseGifFile(gif);
    EXPECT_EQ("", before.Leftover()) << "bad handles";
}

TEST(ContainerHandle, AnsiFormsConvertThePath) {
    // The stand-in's ANSI code page is UTF-8.
    std::string path = testing_support::TempDir() + "/caf\xC3\xA9-\xE2\x82\xAC.gif";
    ASSERT_TRUE(testing_support::WriteFileBytes(path, ThreeImageGif()));
    HGLOBAL gif = OpenGifFileA(path.c_str(), GIF_OPEN_READ);
    ASSERT_NE(nullptr, gif);
    // The name is 13 bytes but 10 characters, as the accented letter takes two bytes and the
    // currency sign three. Copying byte by byte would not give this wide string.
    EXPECT_EQ(Wide(path), WideString(GlobalOf(gif).fileName));
    EXPECT_EQ(3, GetNumberOfImagesInGifFileA(path.c_str()));

    // Only the stored name changes, so nothing needs to exist at the new path.
    EXPECT_EQ(1, ModiGifFileInfoA(gif, "plain.gif"));
    EXPECT_EQ(Wide("plain.gif"), WideString(GlobalOf(gif).fileName));
    // The limit of 149 characters holds for the ANSI form as well.
    EXPECT_EQ(0, ModiGifFileInfoA(gif, PathOfLength(150).c_str()));
    EXPECT_EQ(GIF_ERR_PATH, GifError());
    EXPECT_EQ(1, ModiGifFileInfoA(gif, nullptr));
    CloseGifFile(gif);

    // A null path is refused with the same code as a missing file.
    EXPECT_EQ(nullptr, OpenGifFileA(nullptr, GIF_OPEN_READ));
    EXPECT_EQ(GIF_ERR_EOF, GifError());
    EXPECT_EQ(-1, GetNumberOfImagesInGifFileA(nullptr));
    EXPECT_EQ(GIF_ERR_EOF, GifError());
}
