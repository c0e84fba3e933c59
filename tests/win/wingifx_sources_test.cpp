// wingifx.dll's sources and Windows outputs under Wine: a document from
// borrowed and copied memory, from an IStream, from a path of 300
// characters (as given and with \\?\), a file another reader holds open
// (and which an open document keeps from writers), the system's error for
// a file that is missing or held for writing; DIB
// sections and packed DIBs of a frame; eight threads on one document.
#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>

#include "animation_builder.h"
#include "test_files.h"
#include "wingifx.h"
#include "wingifx_threads_check.h"

#include <string>
#include <vector>

namespace {

using testing_support::FixtureFrame;
using testing_support::SpellCanvas;
using testing_support::Widen;
using testing_support::WideString;

using testing_support::Row;

// Two frames: RRRR, then a restore leaves RGGR for the second.
std::vector<uint8_t> Sample() { return testing_support::Animation(4, 1, {Row(0, "0000", 1), Row(1, "11", 3)}, 0); }

std::string Spell(WgxDocument *doc, unsigned frame) {
    std::vector<uint8_t> pixels(16);
    EXPECT_EQ(WgxRenderDocumentFrame(doc, frame, pixels.data(), 16, pixels.size()), WGX_OK);
    return SpellCanvas(pixels.data(), 4, 1, 16);
}

TEST(WingifxSources, MemoryBorrowedAndCopied) {
    std::vector<uint8_t> bytes = Sample();
    WgxDocument *borrowed = nullptr, *copied = nullptr;
    ASSERT_EQ(WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &borrowed), WGX_OK);
    ASSERT_EQ(WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_COPY, &copied), WGX_OK);
    // The copy no longer depends on the caller's bytes; the borrowed
    // document reads them as they are now.
    const std::vector<uint8_t> original = bytes;
    std::fill(bytes.begin(), bytes.end(), 0);
    EXPECT_EQ(Spell(copied, 1), "RGGR");
    EXPECT_EQ(Spell(borrowed, 1), "....");
    std::copy(original.begin(), original.end(), bytes.begin());
    EXPECT_EQ(Spell(borrowed, 1), "RGGR");
    WgxCloseDocument(borrowed);
    WgxCloseDocument(copied);
}

TEST(WingifxSources, StreamFromItsPosition) {
    std::vector<uint8_t> bytes(5, 0xAA);   // bytes before the GIF, skipped by a seek
    const std::vector<uint8_t> gif = Sample();
    bytes.insert(bytes.end(), gif.begin(), gif.end());
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    ASSERT_NE(block, nullptr);
    memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    IStream *stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
    LARGE_INTEGER five;
    five.QuadPart = 5;
    ASSERT_EQ(stream->Seek(five, STREAM_SEEK_SET, nullptr), S_OK);
    WgxDocument *doc = nullptr;
    HRESULT error = E_FAIL;
    ASSERT_EQ(WgxOpenStream(stream, &doc, &error), WGX_OK);
    EXPECT_EQ(error, S_OK);
    EXPECT_EQ(Spell(doc, 0), "RRRR");
    EXPECT_EQ(Spell(doc, 1), "RGGR");
    WgxCloseDocument(doc);
    stream->Release();
    EXPECT_EQ(WgxOpenStream(nullptr, &doc, &error), WGX_BAD_ARGUMENT);
}

// A folder path longer than 300 characters, made through \\?\.
WideString LongFolder() {
    WideString path = Widen(testing_support::TempDir());
    const WideString part = L"\\a-folder-name-of-fifty-characters-to-make-it-long";
    while (path.size() < 300) {
        path += part;
        WideString prefixed = L"\\\\?\\" + path;
        if (!CreateDirectoryW(prefixed.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return L"";
    }
    return path;
}

bool WriteWide(const WideString &path, const std::vector<uint8_t> &bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

TEST(WingifxSources, PathOf300CharactersAsGivenAndPrefixed) {
    const WideString folder = LongFolder();
    ASSERT_FALSE(folder.empty());
    const WideString path = folder + L"\\animation.gif";
    ASSERT_GT(path.size(), 300u);
    ASSERT_TRUE(WriteWide(L"\\\\?\\" + path, Sample()));
    for (const WideString &name : {path, WideString(L"\\\\?\\") + path}) {
        WgxDocument *doc = nullptr;
        DWORD error = 1;
        ASSERT_EQ(WgxOpenFileW(name.c_str(), &doc, &error), WGX_OK);
        EXPECT_EQ(error, 0u);
        EXPECT_EQ(Spell(doc, 1), "RGGR");
        WgxCloseDocument(doc);
    }
}

// A file larger than the index's reads (4 MiB): comments of 100 KB before
// each frame put blocks and sub-blocks across every read's end. The file
// document must agree with the same bytes in memory.
TEST(WingifxSources, FileLargerThanOneRead) {
    testing_support::GifBuilder gif;
    gif.Header("GIF89a", 16, 16, 2, testing_support::FixturePalette());
    std::vector<testing_support::GifBuilder::Bytes> comment(400, testing_support::GifBuilder::Bytes(251, 'c'));
    for (int i = 0; i < 48; ++i) {
        comment[0][0] = static_cast<uint8_t>('A' + i % 26);
        gif.Extension(0xFE, comment);
        FixtureFrame f;
        f.left = static_cast<uint16_t>(i % 8);
        f.top = static_cast<uint16_t>(i % 5);
        f.width = 8;
        f.height = 9;
        for (int p = 0; p < 72; ++p) f.pixels += static_cast<char>('0' + (p * 7 + i) % 5);
        f.disposal = i % 4;
        f.transparent = i % 2 ? 1 : -1;
        testing_support::AddFrame(gif, f);
    }
    gif.Trailer();
    ASSERT_GT(gif.size(), 4u << 20);
    const WideString path = Widen(testing_support::TempPath("large.gif"));
    ASSERT_TRUE(WriteWide(path, gif.bytes()));

    WgxDocument *fromFile = nullptr, *fromMemory = nullptr;
    DWORD error = 0;
    ASSERT_EQ(WgxOpenFileW(path.c_str(), &fromFile, &error), WGX_OK);
    ASSERT_EQ(WgxOpenMemory(gif.bytes().data(), gif.size(), WGX_MEMORY_BORROW, &fromMemory), WGX_OK);
    WgxDocumentInfo a = {sizeof a}, b = {sizeof b};
    ASSERT_EQ(WgxGetDocumentInfo(fromFile, &a), WGX_OK);
    ASSERT_EQ(WgxGetDocumentInfo(fromMemory, &b), WGX_OK);
    EXPECT_EQ(a.frameCount, 48u);
    EXPECT_EQ(a.commentCount, 48u);
    EXPECT_EQ(a.tailStatus, WGX_OK);
    EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
    std::vector<char> text(200000);
    size_t length = 0;
    ASSERT_EQ(WgxGetComment(fromFile, 47, text.data(), text.size(), &length), WGX_OK);
    EXPECT_EQ(length, 400u * 251);
    EXPECT_EQ(text[0], 'A' + 47 % 26);
    EXPECT_EQ(testing_support::FrameDigests(fromFile), testing_support::FrameDigests(fromMemory));
    WgxCloseDocument(fromFile);
    WgxCloseDocument(fromMemory);
}

TEST(WingifxSources, SharingAndSystemErrors) {
    const WideString path = Widen(testing_support::TempPath("shared.gif"));
    ASSERT_TRUE(WriteWide(path, Sample()));
    WgxDocument *doc = nullptr;
    DWORD error = 0;

    // Another reader that shares reading does not keep the file from us.
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    ASSERT_EQ(WgxOpenFileW(path.c_str(), &doc, &error), WGX_OK);
    WgxCloseDocument(doc);
    CloseHandle(reader);

    // A writer holding it: a sharing violation, with the system's code.
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WgxOpenFileW(path.c_str(), &doc, &error), WGX_IO_ERROR);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(doc, nullptr);
    CloseHandle(writer);

    // While the document is open others may read the file but not write it,
    // and frames still render from it; after closing, a writer may open it.
    ASSERT_EQ(WgxOpenFileW(path.c_str(), &doc, &error), WGX_OK);
    HANDLE second = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    CloseHandle(second);
    writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(Spell(doc, 1), "RGGR");
    WgxCloseDocument(doc);
    writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);

    const WideString missing = Widen(testing_support::TempPath("missing.gif"));
    EXPECT_EQ(WgxOpenFileW(missing.c_str(), &doc, &error), WGX_IO_ERROR);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(WgxOpenFileW(nullptr, &doc, &error), WGX_BAD_ARGUMENT);

    const WideString text = Widen(testing_support::TempPath("text.gif"));
    ASSERT_TRUE(WriteWide(text, {'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(WgxOpenFileW(text.c_str(), &doc, &error), WGX_NOT_GIF);
    EXPECT_EQ(error, 0u);
}

TEST(WingifxOutputs, DibSectionAndPackedDib) {
    // 2 x 2: a full frame, then one pixel at the bottom right restored after.
    const FixtureFrame full = testing_support::FrameAt(0, 0, 2, 2, "0123", 1);
    FixtureFrame corner = Row(1, "0", 3);
    corner.top = 1;
    const std::vector<uint8_t> bytes = testing_support::Animation(2, 2, {full, corner});
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
    WgxRenderer *renderer = nullptr;
    ASSERT_EQ(WgxCreateRenderer(doc, &renderer), WGX_OK);

    HBITMAP bitmap = nullptr;
    ASSERT_EQ(WgxRenderFrameToDibSection(renderer, 1, &bitmap), WGX_OK);
    DIBSECTION section = {};
    ASSERT_EQ(GetObjectW(bitmap, sizeof section, &section), static_cast<int>(sizeof section));
    EXPECT_EQ(section.dsBm.bmWidth, 2);
    EXPECT_EQ(section.dsBm.bmHeight, 2);
    EXPECT_EQ(section.dsBmih.biBitCount, 32);
    // Top-down: the first row in memory is the top one.
    EXPECT_EQ(SpellCanvas(static_cast<const uint8_t *>(section.dsBm.bmBits), 2, 2, 8), "RG|BR");
    DeleteObject(bitmap);

    HGLOBAL dib = nullptr;
    ASSERT_EQ(WgxRenderFrameToPackedDib(renderer, 0, &dib), WGX_OK);
    ASSERT_EQ(GlobalSize(dib), sizeof(BITMAPINFOHEADER) + 16);
    const auto *header = static_cast<const BITMAPINFOHEADER *>(GlobalLock(dib));
    EXPECT_EQ(header->biWidth, 2);
    EXPECT_EQ(header->biHeight, -2);
    EXPECT_EQ(header->biBitCount, 32);
    EXPECT_EQ(header->biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(SpellCanvas(reinterpret_cast<const uint8_t *>(header + 1), 2, 2, 8), "RG|BW");
    GlobalUnlock(dib);
    GlobalFree(dib);

    EXPECT_EQ(WgxRenderFrameToPackedDib(renderer, 2, &dib), WGX_FRAME_OUT_OF_RANGE);
    EXPECT_EQ(dib, nullptr);
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(doc);
}

TEST(WingifxThreads, EightThreadsOnOneDocument) {
    std::vector<FixtureFrame> frames;
    for (int i = 0; i < 30; ++i) {
        FixtureFrame f;
        f.left = static_cast<uint16_t>(i % 5);
        f.top = static_cast<uint16_t>(i % 3);
        f.width = static_cast<uint16_t>(2 + i % 4);
        f.height = static_cast<uint16_t>(2 + i % 3);
        for (int p = 0; p < f.width * f.height; ++p) f.pixels += static_cast<char>('0' + (p * 3 + i) % 5);
        f.disposal = i % 4;
        f.transparent = i % 2 ? 4 : -1;
        frames.push_back(f);
    }
    const auto bytes = testing_support::Animation(8, 6, frames, 0);
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
    testing_support::ExpectThreadsRenderAsOne(doc, 10);
    WgxCloseDocument(doc);

    const std::string dir = testing_support::CorpusDir();
    testing_support::Bytes muybridge;
    if (dir.empty() || !testing_support::ReadFileBytes(dir + "/wuffs/muybridge.gif", &muybridge)) return;
    const WideString path = Widen(dir + "/wuffs/muybridge.gif");
    DWORD error = 0;
    ASSERT_EQ(WgxOpenFileW(path.c_str(), &doc, &error), WGX_OK);
    testing_support::ExpectThreadsRenderAsOne(doc, 1);
    WgxCloseDocument(doc);
}

}  // namespace
