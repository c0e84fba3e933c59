// wingifx.dll against callers, files and streams that lie or ask too
// much, with small generated fixtures: canvases too large for a DIB
// (refused before anything is allocated or drawn), streams whose Stat
// claims a terabyte or whose Read reports more than asked, strides whose
// rows no address space holds, a write callback failing with code 8, a
// writer answering after its failure.
#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "animation_builder.h"
#include "process_measures_win32.h"
#include "test_files.h"
#include "wingifx.h"

namespace {

using testing_support::FrameAt;

// Committed memory may grow by this much in a call that must allocate
// nothing large (the canvases below take gigabytes).
constexpr long long kSmallGrowth = 64ll << 20;

// One 1 x 1 frame on a width x height screen: 41 bytes.
std::vector<uint8_t> OnePixelOn(uint16_t width, uint16_t height) {
    return testing_support::Animation(width, height, {FrameAt(0, 0, 1, 1, "1")});
}

// A DIB's sizes are 32-bit: a canvas of more than 2 GiB is refused by both
// DIB outputs with WGX_TOO_LARGE, on x86 as on x64, before the renderer
// allocates its canvas or draws. (Such canvases are past the default
// canvas limit, which is lifted here to reach the outputs' own check.)
TEST(WingifxHostileOutputs, CanvasTooLargeForADib) {
    struct Case {
        uint16_t width, height;
    };
    const Case cases[] = {{65535, 65535}, {23200, 23200}, {65535, 8193}};
    for (const Case &c : cases) {
        const std::vector<uint8_t> bytes = OnePixelOn(c.width, c.height);
        WgxOpenSettings unlimited = {};
        unlimited.structSize = sizeof unlimited;
        unlimited.maxCanvasPixels = WGX_NO_LIMIT;
        unlimited.maxRenderBytes = WGX_NO_LIMIT;
        WgxDocument *doc = nullptr;
        ASSERT_EQ(WgxOpenMemoryEx(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &unlimited, &doc), WGX_OK);
        WgxRenderer *renderer = nullptr;
        ASSERT_EQ(WgxCreateRenderer(doc, &renderer), WGX_OK);
        const long long before = testing_support::CommittedPrivateBytes();
        HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
        HGLOBAL dib = reinterpret_cast<HGLOBAL>(1);
        EXPECT_EQ(WgxRenderFrameToDibSection(renderer, 0, &bitmap), WGX_TOO_LARGE) << c.width << "x" << c.height;
        EXPECT_EQ(WgxRenderFrameToPackedDib(renderer, 0, &dib), WGX_TOO_LARGE) << c.width << "x" << c.height;
        EXPECT_EQ(bitmap, nullptr);
        EXPECT_EQ(dib, nullptr);
        EXPECT_LT(testing_support::CommittedPrivateBytes() - before, kSmallGrowth) << c.width << "x" << c.height;
        // The frame's own checks still come first.
        EXPECT_EQ(WgxRenderFrameToPackedDib(renderer, 1, &dib), WGX_FRAME_OUT_OF_RANGE);
        // A canvas past what a 32-bit process can address is too large for
        // the renderer's own view too, not "no memory".
        const void *view = nullptr;
        ptrdiff_t stride = 0;
        if (sizeof(void *) == 4 && uint64_t{c.width} * c.height * 4 > SIZE_MAX)
            EXPECT_EQ(WgxRenderFrameView(renderer, 0, &view, &stride), WGX_TOO_LARGE);
        WgxDestroyRenderer(renderer);
        WgxCloseDocument(doc);
    }
}

// A stream over bytes that may lie: Stat's size (claimed), Read's count
// (overReport bytes past what was asked), and reads of piece bytes at most.
class LyingStream : public IStream {
public:
    LyingStream(const std::vector<uint8_t> &bytes, uint64_t claimed, ULONG overReport, ULONG piece)
        : bytes_(bytes), claimed_(claimed), overReport_(overReport), piece_(piece) {}

    HRESULT STDMETHODCALLTYPE Read(void *into, ULONG ask, ULONG *got) override {
        ++reads_;
        size_t n = bytes_.size() - at_;
        if (n > ask) n = ask;
        if (piece_ && n > piece_) n = piece_;
        memcpy(into, bytes_.data() + at_, n);
        at_ += n;
        // A liar claims the whole ask and more.
        *got = overReport_ && n ? ask + overReport_ : static_cast<ULONG>(n);
        return n < ask && !piece_ ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG *stat, DWORD) override {
        if (!claimed_) return E_NOTIMPL;
        memset(stat, 0, sizeof *stat);
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = claimed_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position) override {
        if (origin != STREAM_SEEK_CUR || move.QuadPart != 0) return E_NOTIMPL;
        if (position) position->QuadPart = at_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Write(const void *, ULONG, ULONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream **) override { return E_NOTIMPL; }

private:
    const std::vector<uint8_t> &bytes_;
    uint64_t claimed_;
    ULONG overReport_;
    ULONG piece_;
    size_t at_ = 0;
    int reads_ = 0;
};

// Stat is a hint: a small stream claiming a terabyte (or nothing, or too
// little) opens with memory that follows its bytes; a Read that reports
// more than it was asked for is a broken stream, not bytes to index.
TEST(WingifxHostileStreams, StatAndReadThatLie) {
    std::vector<uint8_t> bytes = testing_support::Animation(40, 30, {FrameAt(0, 0, 40, 30, std::string(1200, '2'))});
    struct Case {
        const char *what;
        uint64_t claimed;   // 0: Stat fails
        ULONG overReport, piece;
        WgxStatus status;
        HRESULT error;
    };
    const Case cases[] = {
        {"claims 2^40 bytes", 1ull << 40, 0, 0, WGX_OK, S_OK},
        {"claims 2^64 - 1 bytes", ~0ull, 0, 0, WGX_OK, S_OK},
        {"says nothing", 0, 0, 0, WGX_OK, S_OK},
        {"claims 10 bytes", 10, 0, 0, WGX_OK, S_OK},
        {"gives a byte a read", 1ull << 40, 0, 1, WGX_OK, S_OK},
        {"reports a byte more than it was asked for", 1ull << 40, 1, 0, WGX_IO_ERROR, E_UNEXPECTED},
        {"reports 2^31 more than it was asked for", 0, 0x80000000u, 7, WGX_IO_ERROR, E_UNEXPECTED},
    };
    for (const Case &c : cases) {
        LyingStream stream(bytes, c.claimed, c.overReport, c.piece);
        WgxDocument *doc = reinterpret_cast<WgxDocument *>(1);
        HRESULT error = E_FAIL;
        const long long before = testing_support::CommittedPrivateBytes();
        EXPECT_EQ(WgxOpenStream(&stream, &doc, &error), c.status) << c.what;
        EXPECT_LT(testing_support::CommittedPrivateBytes() - before, kSmallGrowth) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        if (c.status != WGX_OK) {
            EXPECT_EQ(doc, nullptr) << c.what;
            continue;
        }
        WgxDocumentInfo info = {sizeof info};
        ASSERT_EQ(WgxGetDocumentInfo(doc, &info), WGX_OK);
        EXPECT_EQ(info.frameCount, 1u) << c.what;
        EXPECT_EQ(info.tailStatus, WGX_OK) << c.what;
        EXPECT_EQ(info.bytesCut, 0u) << c.what;
        WgxCloseDocument(doc);
    }
}

// A 2 x 2 screen, looping, alpha below 128 transparent.
const WgxWriterSettings kSettings = {sizeof(WgxWriterSettings), 2, 2, WGX_LOOP_FOREVER, 0, 128, 0};

int WGX_API Discard(void *, const void *, size_t) { return 0; }
int WGX_API FailWithEight(void *, const void *, size_t) { return 8; }

// INT_MIN on x86 and PTRDIFF_MIN + 1 on x64 once made the writer read
// from wrapped addresses; every such stride is refused before a read.
TEST(WingifxHostileWriter, StridesNoAddressSpaceHolds) {
    const WgxWriterSettings &s = kSettings;
    const uint32_t pixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF000000u};
    const unsigned char table[8] = {0, 0, 255, 0, 255, 0, 0, 0};
    for (const ptrdiff_t stride : {static_cast<ptrdiff_t>(INT_MIN), PTRDIFF_MIN, PTRDIFF_MIN + 1, PTRDIFF_MAX}) {
        if (sizeof(ptrdiff_t) == 8 && stride == INT_MIN) continue;   // addressable on x64
        WgxWriter *writer = nullptr;
        ASSERT_EQ(WgxCreateWriterOnCallback(Discard, nullptr, &s, &writer), WGX_OK);
        EXPECT_EQ(WgxAddFrameBgra(writer, pixels, 2, 2, stride, nullptr), WGX_BAD_FRAME) << stride;
        EXPECT_EQ(WgxAddFrameIndexed(writer, reinterpret_cast<const unsigned char *>(pixels), 2, 2, stride, table, 2, -1,
                                     nullptr),
                  WGX_BAD_FRAME)
            << stride;
        EXPECT_EQ(WgxAddFrameBgra(writer, pixels, 2, 2, 8, nullptr), WGX_OK);
        EXPECT_EQ(WgxFinishWriter(writer), WGX_OK);
        WgxCloseWriter(writer);
    }
}

// A callback's 8 is its own code (an I/O error), not out of memory; the
// writer then says it failed earlier, and keeps the code.
TEST(WingifxHostileWriter, CallbackCodeEightAndLaterCalls) {
    const WgxWriterSettings &s = kSettings;
    const uint32_t pixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF000000u};
    WgxWriter *writer = nullptr;
    ASSERT_EQ(WgxCreateWriterOnCallback(FailWithEight, nullptr, &s, &writer), WGX_OK);
    ASSERT_EQ(WgxAddFrameBgra(writer, pixels, 2, 2, 8, nullptr), WGX_OK);
    EXPECT_EQ(WgxFinishWriter(writer), WGX_IO_ERROR);
    EXPECT_EQ(WgxWriterSystemError(writer), 8ul);
    EXPECT_EQ(WgxAddFrameBgra(writer, pixels, 2, 2, 8, nullptr), WGX_WRITER_FAILED);
    EXPECT_EQ(WgxFinishWriter(writer), WGX_WRITER_FAILED);
    EXPECT_EQ(WgxWriterSystemError(writer), 8ul);
    WgxCloseWriter(writer);
}

// An edit of a file document onto its own name (WGX_WRITE_REPLACE): the
// document holds its file open, so the new file cannot replace it; the
// edit fails with the system's error, nothing is lost (the file and the
// document read as before) and no temporary is left beside it.
TEST(WingifxHostileEdit, OntoItsOwnFile) {
    const std::string folder = testing_support::TempPath("edit-onto-itself");
    CreateDirectoryW(testing_support::Widen(folder).c_str(), nullptr);
    const std::string path = folder + "\\a.gif";
    const std::vector<uint8_t> bytes =
        testing_support::Animation(2, 1, {FrameAt(0, 0, 2, 1, "01"), FrameAt(1, 0, 1, 1, "2")});
    ASSERT_TRUE(testing_support::WriteFileBytes(path, bytes));
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenFileW(testing_support::Widen(path).c_str(), &doc, nullptr), WGX_OK);
    WgxEditSettings s = {};
    s.structSize = sizeof s;
    s.flags = WGX_WRITE_REPLACE | WGX_EDIT_SET_LOOP;
    s.repetitionCount = WGX_LOOP_FOREVER;
    DWORD error = 0;
    const WgxStatus status = WgxEditToFileW(doc, &s, testing_support::Widen(path).c_str(), &error);
    if (status == WGX_OK) {
        // Where the system lets the name be replaced while open, the
        // document still reads the frames it had.
        uint32_t pixels[2];
        EXPECT_EQ(WgxRenderDocumentFrame(doc, 1, pixels, 8, sizeof pixels), WGX_OK);
        EXPECT_EQ(pixels[1], 0xFF0000FFu);
    } else {
        EXPECT_EQ(status, WGX_IO_ERROR);
        EXPECT_NE(error, 0u);
        std::vector<uint8_t> after;
        ASSERT_TRUE(testing_support::ReadFileBytes(path, &after));
        EXPECT_EQ(after, bytes);
    }
    WgxCloseDocument(doc);
    // Only a.gif in the folder.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(testing_support::Widen(folder + "\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    int files = 0;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_EQ(files, 1) << "status " << status << " error " << error;
    testing_support::RemoveFile(path);
    RemoveDirectoryW(testing_support::Widen(folder).c_str());
}

}  // namespace
