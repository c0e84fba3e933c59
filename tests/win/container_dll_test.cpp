// The container's exports through wingif.dll: record layouts as callers
// see them, the modes and codes of the open, path lengths, and the ANSI
// forms with a path in the ANSI code page.
#include <gtest/gtest.h>

#include "gif_builder.h"
#include "test_files.h"
#include "wingif.h"

#include <cstring>
#include <string>

using testing_support::Bytes;
using testing_support::GifBuilder;
using testing_support::WideString;

namespace {

// Failures here are recorded with EXPECT_TRUE because gtest's ASSERT macros work only in functions
// returning void. The path comes back even after a failed write, so the caller's own assertion on
// the handle is what ends the test.
std::string WriteFixture(const std::string &name, const Bytes &bytes) {
    std::string path = testing_support::TempPath(name);
    EXPECT_TRUE(testing_support::WriteFileBytes(path, bytes));
    return path;
}

// The widened string is a temporary that lives until the whole call expression ends, so the
// pointer stays valid for the duration of the open but not after it.
HGLOBAL Open(const std::string &path, int mode = GIF_OPEN_READ) {
    return OpenGifFileW(testing_support::Widen(path).c_str(), mode);
}

// Two images: the second has a local table of 4 entries and is interlaced.
Bytes TwoImageGif() {
    // RecordLayoutsAsCopiedOut finds these arguments again in the raw record: depth 3 at offset
    // 304, 5 at offset 312 and 6 at offset 309. Changing a number here means changing it there.
    GifBuilder b;
    b.Header("GIF89a", 300, 200, 3, {0x102030, 0x405060}, 5, 6);
    b.Extension(0xF9, {{0x04, 0x00, 0x0A, 0x00, 0x00}});
    // The raster has one index for each pixel: 30 x 20 = 600 here, 10 x 10 = 100 for the second
    // image.
    b.ImageDescriptor(1, 2, 30, 20).CompressedImage(3, Bytes(600, 1));
    b.ImageDescriptor(3, 4, 10, 10, true, 2, {0xAABBCC, 0x112233}).CompressedImage(2, Bytes(100, 1));
    b.Extension(0xFE, {{'c'}});
    b.Trailer();
    return b.bytes();
}

// Fields are put together from single bytes, low byte first, so odd offsets such as 305 and 1081
// need no aligned access. For example 0x2C, 0x01 gives 0x012C = 300.
uint16_t Word(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The top byte is widened to unsigned before the shift; as an int, a value of 0x80 or more would
// be shifted into the sign bit.
uint32_t Dword(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Pads the temp directory and its backslash with 'p' up to exactly the given length. The length
// must not be below that of the directory part, because the subtraction is unsigned and would
// wrap.
std::string PathOfLength(size_t length) {
    std::string dir = testing_support::TempDir() + "\\";
    return dir + std::string(length - dir.size(), 'p');
}

}  // namespace

// Reads the records by byte offset rather than by member, so a change of packing, field order or
// field size in the header fails here even if the DLL was rebuilt with the same header.
TEST(ContainerDll, RecordLayoutsAsCopiedOut) {
    std::string path = WriteFixture("two.gif", TwoImageGif());
    HGLOBAL gif = Open(path);
    ASSERT_NE(nullptr, gif);

    // Copied into raw bytes with a guard behind them: exactly 1083 bytes.
    uint8_t global[1083 + 16];
    std::memset(global, 0xCD, sizeof global);
    ASSERT_EQ(1, GetGifGlobalInfo(gif, reinterpret_cast<GifGlobalInfo *>(global)));
    // The fill value must survive in the 16 bytes behind the record; a record that grew by even
    // one byte would overwrite some of them.
    for (size_t i = 1083; i < sizeof global; ++i) ASSERT_EQ(0xCD, global[i]) << i;
    WideString name = testing_support::Widen(path);
    // The name stands at offset 0 and is compared with its terminating zero. The screen width
    // follows at offset 300, which leaves the name 150 WCHARs.
    EXPECT_EQ(0, std::memcmp(global, name.c_str(), (name.size() + 1) * sizeof(WCHAR)));
    EXPECT_EQ(300, Word(global + 300));
    EXPECT_EQ(200, Word(global + 302));
    EXPECT_EQ(3, global[304]);
    // A four-byte field at the odd offset 305 shows that the record is packed: natural alignment
    // would have moved it to 308.
    EXPECT_EQ(0x80u, Dword(global + 305));
    EXPECT_EQ(6, global[309]);
    // The number of table entries follows from the depth: 2 to the power 3 = 8.
    EXPECT_EQ(8, Word(global + 310));
    EXPECT_EQ(5, global[312]);
    // Entries are stored blue, green, red, so 0x102030 becomes 30 20 10. The third triple is zero
    // because the fixture names only two colours.
    const uint8_t bgr[] = {0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(global + 313, bgr, sizeof bgr));
    // The table takes 256 x 3 = 768 bytes from offset 313, so the image count lies at 1081 and the
    // record ends at 1083.
    EXPECT_EQ(2, Word(global + 1081));

    uint8_t local[788 + 16];
    std::memset(local, 0xCD, sizeof local);
    ASSERT_EQ(1, GetGifLocalInfo(gif, 1, reinterpret_cast<GifLocalInfo *>(local)));
    // 20 bytes of fields and a 768-byte table make 788, so the guard begins there.
    for (size_t i = 788; i < sizeof local; ++i) ASSERT_EQ(0xCD, local[i]) << i;
    EXPECT_EQ(3, Word(local + 0));
    EXPECT_EQ(4, Word(local + 2));
    EXPECT_EQ(10, Word(local + 4));
    EXPECT_EQ(10, Word(local + 6));
    // Both flags keep their bit from the image descriptor's packed byte instead of becoming 1:
    // 0x80 for the local table, 0x40 for interlacing.
    EXPECT_EQ(0x80u, Dword(local + 8));
    EXPECT_EQ(0x40u, Dword(local + 12));
    EXPECT_EQ(2, Word(local + 16));
    EXPECT_EQ(4, Word(local + 18));
    const uint8_t localBgr[] = {0xCC, 0xBB, 0xAA, 0x33, 0x22, 0x11, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(local + 20, localBgr, sizeof localBgr));
    EXPECT_EQ(1, CloseGifFile(gif));
}

TEST(ContainerDll, OpenModesAndCodes) {
    std::string gifPath = WriteFixture("two.gif", TwoImageGif());
    std::string textPath = WriteFixture("text.gif", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'g', 'i', 'f'});
    std::string missing = testing_support::TempPath("missing.gif");

    // The path is held by reference, so the three strings above must outlive the table.
    struct Case { const char *what; const std::string &path; int mode; bool opens; int code; int images; };
    // Mode 2 differs from mode 0 only for the missing file, which opens with no images. Mode 3
    // ignores what the file holds, so the GIF and the text file both open with a count of 0.
    const Case cases[] = {
        {"mode 0 on a GIF", gifPath, GIF_OPEN_READ, true, GIF_OK, 2},
        {"mode 0 on a missing file", missing, GIF_OPEN_READ, false, GIF_ERR_EOF, 0},
        {"mode 0 on a non-GIF", textPath, GIF_OPEN_READ, false, GIF_ERR_FORMAT, 0},
        {"mode 2 on a GIF", gifPath, GIF_OPEN_READ_OR_NEW, true, GIF_OK, 2},
        {"mode 2 on a missing file", missing, GIF_OPEN_READ_OR_NEW, true, GIF_OK, 0},
        {"mode 2 on a non-GIF", textPath, GIF_OPEN_READ_OR_NEW, false, GIF_ERR_FORMAT, 0},
        {"mode 3 on a GIF", gifPath, GIF_OPEN_CREATE, true, GIF_OK, 0},
        {"mode 3 on a non-GIF", textPath, GIF_OPEN_CREATE, true, GIF_OK, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Plants a code that no case expects, so that a GIF_OK read below was set by the open and
        // is not left over from an earlier call.
        SetGifError(GIF_ERR_CODEC);
        HGLOBAL gif = Open(c.path, c.mode);
        EXPECT_EQ(c.opens, gif != nullptr);
        EXPECT_EQ(c.code, GifError());
        if (!gif) continue;
        GifGlobalInfo info;
        ASSERT_EQ(1, GetGifGlobalInfo(gif, &info));
        // The unary plus makes a copy of the field. EXPECT_EQ takes its arguments by reference,
        // and a member of a packed record may be misaligned for that.
        EXPECT_EQ(c.images, +info.imageCount);
        EXPECT_EQ(1, CloseGifFile(gif));
    }
    // Mode 2 opened this path successfully above, yet neither the open nor the close may have
    // created the file.
    EXPECT_FALSE(testing_support::FileExists(missing));
    // Mode 3 was also used on this file; the two images show that opening and closing in that mode
    // left its contents alone.
    EXPECT_EQ(2, GetNumberOfImagesInGifFileW(testing_support::Widen(gifPath).c_str()));
    EXPECT_EQ(-1, GetNumberOfImagesInGifFileW(testing_support::Widen(missing).c_str()));
    EXPECT_EQ(GIF_ERR_EOF, GifError());

    // The file is closed again: it can be opened without sharing at once.
    HANDLE file = CreateFileW(testing_support::Widen(gifPath).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A share mode of 0 succeeds only if no other handle to the file is open, so this catches a
    // handle left behind by any call above.
    EXPECT_NE(INVALID_HANDLE_VALUE, file);
    // ... and while someone holds it so, the open cannot read it.
    EXPECT_EQ(nullptr, Open(gifPath));
    EXPECT_EQ(GIF_ERR_EOF, GifError());
    CloseHandle(file);
}

TEST(ContainerDll, SlotsAndDescriptions) {
    HGLOBAL gif = Open(WriteFixture("two.gif", TwoImageGif()));
    ASSERT_NE(nullptr, gif);
    GifLocalInfo info;
    // Dropping empties the slot, so the following query for image 0 fails.
    EXPECT_EQ(1, DropGifImage(gif, 0));
    EXPECT_EQ(0, GetGifLocalInfo(gif, 0, &info));
    // Slots run from 0 to 999. An empty slot may be dropped with success; 1000 and -1 fall outside
    // the range and give GIF_ERR_INDEX.
    EXPECT_EQ(1, DropGifImage(gif, 999));
    EXPECT_EQ(0, DropGifImage(gif, 1000));
    EXPECT_EQ(GIF_ERR_INDEX, GifError());
    EXPECT_EQ(0, DropGifImage(gif, -1));
    EXPECT_EQ(GIF_ERR_INDEX, GifError());

    std::memset(&info, 0, sizeof info);
    info.width = 77;
    EXPECT_EQ(1, DefineGifLocalInfo(gif, 5, &info));
    EXPECT_EQ(GIF_OK, GifError());
    GifLocalInfo out;
    // Defining slot 5 does not raise the image count, so the slot stays out of reach until the
    // count is set to 6 below.
    EXPECT_EQ(0, GetGifLocalInfo(gif, 5, &out));
    GifGlobalInfo global;
    ASSERT_EQ(1, GetGifGlobalInfo(gif, &global));
    // Copies the name before the field is overwritten. The 0x41 fill leaves no terminator, and the
    // later comparison shows that DefineGifGlobalInfo keeps the record's own name.
    WideString name(global.fileName);
    std::memset(global.fileName, 0x41, sizeof global.fileName);
    global.imageCount = 6;
    EXPECT_EQ(1, DefineGifGlobalInfo(gif, &global));
    EXPECT_EQ(1, GetGifLocalInfo(gif, 5, &out));
    EXPECT_EQ(77, +out.width);
    ASSERT_EQ(1, GetGifGlobalInfo(gif, &global));
    EXPECT_EQ(name, WideString(global.fileName));
    EXPECT_EQ(1, CloseGifFile(gif));
}

// Each export must refuse a null handle, a live block of 64 bytes, too small for the 1083-byte
// record, and a handle already freed.
TEST(ContainerDll, HandlesThatAreNotRecords) {
    HGLOBAL small = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
    HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
    GlobalFree(freed);
    GifGlobalInfo global;
    GifLocalInfo local = {};
    // A recognisable fill makes any write by a refused call visible: two bytes of 0x5A read as
    // 0x5A5A.
    std::memset(&global, 0x5A, sizeof global);
    for (HGLOBAL gif : {static_cast<HGLOBAL>(nullptr), small, freed}) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(gif));
        EXPECT_EQ(0, GetGifGlobalInfo(gif, &global));
        EXPECT_EQ(0x5A5A, +global.screenWidth);
        EXPECT_EQ(0, GetGifLocalInfo(gif, 0, &local));
        EXPECT_EQ(0, DropGifImage(gif, 0));
        EXPECT_EQ(0, DefineGifGlobalInfo(gif, &global));
        EXPECT_EQ(0, DefineGifLocalInfo(gif, 0, &local));
        EXPECT_EQ(0, ModiGifFileInfoW(gif, L"x.gif"));
        EXPECT_EQ(GIF_ERR_INDEX, GifError());
        // Closing null counts as success, while closing the other two is refused. The small block
        // therefore still belongs to the test, which frees it at the end.
        EXPECT_EQ(gif ? 0 : 1, CloseGifFile(gif));
    }
    EXPECT_EQ(0x5A5A, +global.screenWidth);
    GlobalFree(small);
}

TEST(ContainerDll, PathLengths) {
    // 149 characters and the terminator fill the 150 WCHARs of the name field, so this is the
    // longest path that fits.
    std::string longest = PathOfLength(149);
    ASSERT_TRUE(testing_support::WriteFileBytes(longest, TwoImageGif()));
    HGLOBAL gif = Open(longest);
    ASSERT_NE(nullptr, gif);
    GifGlobalInfo global;
    ASSERT_EQ(1, GetGifGlobalInfo(gif, &global));
    EXPECT_EQ(testing_support::Widen(longest), WideString(global.fileName));
    // One character more is refused, and the name read back afterwards must still be the old one,
    // neither truncated nor cleared.
    EXPECT_EQ(0, ModiGifFileInfoW(gif, testing_support::Widen(PathOfLength(150)).c_str()));
    EXPECT_EQ(GIF_ERR_PATH, GifError());
    ASSERT_EQ(1, GetGifGlobalInfo(gif, &global));
    EXPECT_EQ(testing_support::Widen(longest), WideString(global.fileName));
    EXPECT_EQ(1, CloseGifFile(gif));
    EXPECT_EQ(nullptr, Open(PathOfLength(150), GIF_OPEN_CREATE));
    EXPECT_EQ(GIF_ERR_PATH, GifError());
    testing_support::RemoveFile(longest);
}

TEST(ContainerDll, AnsiFormsTakeThePathInTheAnsiCodePage) {
    // A non-ASCII character that the ANSI code page holds.
    const UINT codePage = GetACP();
    // One letter each from several scripts: two accented Latin letters, then Cyrillic, Greek,
    // Hebrew and Japanese. The first that the system's code page can hold is used.
    const WCHAR candidates[] = {0x00E9, 0x00FC, 0x0436, 0x03B1, 0x05D0, 0x3042};
    WideString tail;
    std::string ansiTail;
    for (WCHAR c : candidates) {
        WCHAR wide[] = {c, 0};
        char narrow[8] = {};
        BOOL lossy = FALSE;
        // Without WC_NO_BEST_FIT_CHARS an accented letter could quietly turn into its plain one
        // and would no longer name the same file. The source length of 1 leaves the terminator out
        // of n, which can exceed 1 in a double-byte code page.
        int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, 1, narrow, sizeof narrow, nullptr, &lossy);
        if (n > 0 && !lossy) {
            tail.assign(1, c);
            ansiTail.assign(narrow, static_cast<size_t>(n));
            break;
        }
    }
    ASSERT_FALSE(tail.empty()) << "code page " << codePage << " holds none of the candidates";
    std::cout << "ANSI code page " << codePage << ", character U+" << std::hex << static_cast<int>(tail[0]) << std::dec
              << "\n";

    WideString widePath = testing_support::Widen(testing_support::TempDir()) + L"\\caf" + tail + L".gif";
    // With a source length of -1 the result counts the terminator, so the buffer has room for it
    // and the resize below cuts it off again.
    int length = WideCharToMultiByte(CP_ACP, 0, widePath.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string ansiPath(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, widePath.c_str(), -1, &ansiPath[0], length, nullptr, nullptr);
    ansiPath.resize(static_cast<size_t>(length - 1));
    ASSERT_NE(std::string::npos, ansiPath.find(ansiTail));
    ASSERT_TRUE(testing_support::WriteFileBytes(testing_support::Narrow(widePath), TwoImageGif()));

    HGLOBAL gif = OpenGifFileA(ansiPath.c_str(), GIF_OPEN_READ);
    ASSERT_NE(nullptr, gif);
    GifGlobalInfo global;
    ASSERT_EQ(1, GetGifGlobalInfo(gif, &global));
    // The record holds the wide name whichever form opened the file, so the ANSI path must convert
    // back to exactly the original.
    EXPECT_EQ(widePath, WideString(global.fileName));
    EXPECT_EQ(2, +global.imageCount);
    EXPECT_EQ(2, GetNumberOfImagesInGifFileA(ansiPath.c_str()));

    EXPECT_EQ(1, ModiGifFileInfoA(gif, "plain.gif"));
    ASSERT_EQ(1, GetGifGlobalInfo(gif, &global));
    EXPECT_EQ(WideString(L"plain.gif"), WideString(global.fileName));
    // The limit of 149 characters holds for the ANSI form too.
    EXPECT_EQ(0, ModiGifFileInfoA(gif, std::string(150, 'a').c_str()));
    EXPECT_EQ(GIF_ERR_PATH, GifError());
    EXPECT_EQ(1, ModiGifFileInfoA(gif, ansiPath.c_str()));
    ASSERT_EQ(1, GetGifGlobalInfo(gif, &global));
    EXPECT_EQ(widePath, WideString(global.fileName));
    EXPECT_EQ(1, CloseGifFile(gif));

    // The added letter names a file that was not written, which gives -1 and the same code as a
    // missing file in the wide form.
    EXPECT_EQ(-1, GetNumberOfImagesInGifFileA((ansiPath + "x").c_str()));
    EXPECT_EQ(GIF_ERR_EOF, GifError());
}
