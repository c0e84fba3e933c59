// wingifx.dll's writer under Wine: a 300-character path, an existing file
// refused or replaced whole, nothing left by a writer closed unfinished,
// an IStream, and a full disk (a small tmpfs, given by the test's wrapper
// in WINGIF_FULL_DIR) that leaves the old file as it was. Every file
// written is read back by the library's reader. The bytes of quantised
// animations are listed (WINGIF_WRITER_DIGESTS names the file) for the x64
// tree to check that its DLL writes what the x86 DLL writes.
#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "test_files.h"
#include "wingifx_threads_check.h"
#include "wingifx.h"

namespace {

using testing_support::Widen;
using testing_support::WideString;

// These tests run the writer of wingifx.dll end to end and judge it by what is left on disk or in
// a stream. Synthetic frames go through a create, add, finish and close sequence, and the output
// is then opened again and compared pixel by pixel. The helpers that add frames and check
// documents share one convention: frame f has a delay of 5 + f. Failure tests instead compare raw
// bytes with a known old file and count the names left in the folder. The writer must be closed
// before the output is checked, because closing is what drops an unfinished file.
constexpr unsigned kWidth = 64, kHeight = 48;

// Frames of a few colours (written exactly): a square moving over a
// checkerboard, a transparent hole in every other frame.
std::vector<std::vector<uint32_t>> Frames(unsigned count, unsigned width = kWidth, unsigned height = kHeight,
                                          bool photo = false) {
    std::vector<std::vector<uint32_t>> frames;
    for (unsigned f = 0; f < count; ++f) {
        std::vector<uint32_t> p(static_cast<size_t>(width) * height);
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x) {
                // Later assignments win over earlier ones, so the order is background, square,
                // hole. In frame 1 the square covers x 6 to 17 and y 10 to 21, while the hole
                // covers x and y 0 to 4, so the two never overlap.
                uint32_t c = ((x / 8 + y / 8) % 2) ? 0xFF204060u : 0xFFE0C0A0u;
                if (x >= 6 * f && x < 6 * f + 12 && y >= 10 && y < 22) c = 0xFFFF0000u;
                // The hole is 0 in the colour bytes too, not just in alpha, because the frames are
                // compared as whole 32-bit values after rendering.
                if ((f % 2) && x < 5 && y < 5) c = 0;
                // The photo pattern replaces everything above with opaque pixels of many colours,
                // so these frames have neither square nor hole. Only the full-disk test uses it,
                // and it never compares the rendered pixels.
                if (photo) c = 0xFF000000u | ((x * 7 + f) & 0xFF) << 16 | ((y * 5 + x) & 0xFF) << 8 | ((x * y + f * 3) & 0xFF);
                p[static_cast<size_t>(y) * width + x] = c;
            }
        frames.push_back(p);
    }
    return frames;
}

WgxWriterSettings Settings(unsigned flags = 0, unsigned width = kWidth, unsigned height = kHeight) {
    // The braces zero every field that is not set below. The test pixels have alpha 0 or 255, so a
    // threshold of 128 separates them clearly.
    WgxWriterSettings s{};
    s.structSize = sizeof s;
    s.width = width;
    s.height = height;
    s.repetitionCount = WGX_LOOP_FOREVER;
    s.alphaThreshold = 128;
    s.flags = flags;
    return s;
}

WgxStatus AddAll(WgxWriter *w, const std::vector<std::vector<uint32_t>> &frames, unsigned width = kWidth,
                 unsigned height = kHeight) {
    // Stops at the first frame that fails and returns its status, which lets the full-disk test
    // accept a failure at any frame. The stride is in bytes: 4 * 64 = 256 for the default width.
    for (size_t f = 0; f < frames.size(); ++f) {
        WgxFrameSettings frame{sizeof frame, static_cast<unsigned>(5 + f), WGX_DISPOSE_AUTO};
        const WgxStatus s = WgxAddFrameBgra(w, frames[f].data(), width, height, 4 * width, &frame);
        if (s != WGX_OK) return s;
    }
    return WGX_OK;
}

// The document shows exactly the frames, delays and loop count written.
void ExpectDocument(WgxDocument *doc, const std::vector<std::vector<uint32_t>> &frames) {
    // A failed ASSERT returns from this helper only, so the caller still goes on to close the
    // document.
    WgxDocumentInfo info{};
    info.structSize = sizeof info;
    ASSERT_EQ(WgxGetDocumentInfo(doc, &info), WGX_OK);
    ASSERT_EQ(info.frameCount, frames.size());
    EXPECT_EQ(info.repetitionCount, WGX_LOOP_FOREVER);
    // The buffer has the default size, 64 * 48 = 3072 pixels or 12288 bytes, so only documents
    // made with the default width and height can be checked here.
    std::vector<uint32_t> got(static_cast<size_t>(kWidth) * kHeight);
    for (unsigned f = 0; f < frames.size(); ++f) {
        WgxFrameInfo frame{};
        frame.structSize = sizeof frame;
        ASSERT_EQ(WgxGetFrameInfo(doc, f, &frame), WGX_OK);
        // Must match the delay given by AddAll: the third frame, f = 2, has 7 hundredths of a
        // second.
        EXPECT_EQ(frame.delayCs, 5 + f);
        ASSERT_EQ(WgxRenderDocumentFrame(doc, f, got.data(), 4 * kWidth, got.size() * 4), WGX_OK);
        EXPECT_EQ(got, frames[f]) << "frame " << f;
    }
}

void ExpectFile(const WideString &path, const std::vector<std::vector<uint32_t>> &frames) {
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenFileW(path.c_str(), &doc, nullptr), WGX_OK);
    ExpectDocument(doc, frames);
    WgxCloseDocument(doc);
}

std::vector<uint8_t> Contents(const WideString &path) {
    std::vector<uint8_t> bytes;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A file that cannot be opened gives an empty vector. That differs from kOld, so a missing old
    // file fails the comparison.
    if (f == INVALID_HANDLE_VALUE) return bytes;
    uint8_t buffer[4096];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got) bytes.insert(bytes.end(), buffer, buffer + got);
    CloseHandle(f);
    return bytes;
}

bool Put(const WideString &path, const std::vector<uint8_t> &bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    // A short write counts as a failure, so a test never starts from a half-written old file.
    const bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
    CloseHandle(f);
    return ok;
}

// The names in folder (no . or ..).
std::vector<WideString> Names(const WideString &folder) {
    std::vector<WideString> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    // A folder that cannot be listed gives an empty list, the same as an empty folder.
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const WideString name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

// A fresh, empty folder of this program's.
WideString Folder(const char *name) {
    const WideString folder = Widen(testing_support::TempPath(name));
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// Three bytes that are no GIF, so an untouched old file cannot be mistaken for a written
// animation.
const std::vector<uint8_t> kOld = {'o', 'l', 'd'};

TEST(WingifxWriterFiles, PathOf300Characters) {
    // Folders of 50 characters until the path is longer than 300, made
    // with the extended prefix; the writer gets the plain path.
    WideString path = Folder("long");
    while (path.size() < 300) {
        // Each turn adds a separator and 49 letters. From a base of 60 characters the path grows
        // to 110, 160, 210, 260 and 310, and the file name then makes it 324. The prefix is needed
        // because plain paths are normally limited to about 260 characters.
        path += L"\\" + WideString(49, L'd');
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr)) << GetLastError();
    }
    path += L"\\animation.gif";
    ASSERT_GT(path.size(), 300u);
    const auto frames = Frames(5);
    WgxWriter *writer = nullptr;
    const WgxWriterSettings s = Settings();
    ASSERT_EQ(WgxCreateWriterW(path.c_str(), &s, &writer, nullptr), WGX_OK);
    ASSERT_EQ(AddAll(writer, frames), WGX_OK);
    ASSERT_EQ(WgxFinishWriter(writer), WGX_OK);
    WgxCloseWriter(writer);
    ExpectFile(path, frames);
}

TEST(WingifxWriterFiles, ExistingFileRefusedOrReplacedWhole) {
    const WideString folder = Folder("existing");
    const WideString path = folder + L"\\out.gif";
    ASSERT_TRUE(Put(path, kOld));
    const auto frames = Frames(4);
    WgxWriter *writer = nullptr;
    DWORD error = 0;
    const WgxWriterSettings refuse = Settings(), replace = Settings(WGX_WRITE_REPLACE);
    // Without the replace flag the refusal comes at creation, before any frame is encoded, and the
    // system's code arrives through the last argument.
    EXPECT_EQ(WgxCreateWriterW(path.c_str(), &refuse, &writer, &error), WGX_IO_ERROR);
    EXPECT_EQ(error, DWORD{ERROR_FILE_EXISTS});
    EXPECT_EQ(Contents(path), kOld);

    ASSERT_EQ(WgxCreateWriterW(path.c_str(), &replace, &writer, &error), WGX_OK);
    // The variable still held ERROR_FILE_EXISTS from the refused call, so this shows that success
    // resets it to 0.
    EXPECT_EQ(error, 0u);
    ASSERT_EQ(AddAll(writer, frames), WGX_OK);
    // All frames are added but the writer is not finished, so the old bytes must still be under
    // the final name.
    EXPECT_EQ(Contents(path), kOld) << "replaced before the animation was complete";
    ASSERT_EQ(WgxFinishWriter(writer), WGX_OK);
    WgxCloseWriter(writer);
    ExpectFile(path, frames);
    EXPECT_EQ(Names(folder).size(), 1u) << "a temporary file was left";
}

TEST(WingifxWriterFiles, ClosedUnfinishedLeavesNothing) {
    const WideString folder = Folder("unfinished");
    WgxWriter *writer = nullptr;
    const WgxWriterSettings s = Settings();
    ASSERT_EQ(WgxCreateWriterW((folder + L"\\out.gif").c_str(), &s, &writer, nullptr), WGX_OK);
    ASSERT_EQ(AddAll(writer, Frames(4)), WGX_OK);
    WgxCloseWriter(writer);
    // Neither out.gif nor a temporary file may remain, since the writer was closed without
    // WgxFinishWriter.
    EXPECT_TRUE(Names(folder).empty());

    // Replacing: the old file stays as it was.
    const WideString path = folder + L"\\old.gif";
    ASSERT_TRUE(Put(path, kOld));
    const WgxWriterSettings replace = Settings(WGX_WRITE_REPLACE);
    ASSERT_EQ(WgxCreateWriterW(path.c_str(), &replace, &writer, nullptr), WGX_OK);
    ASSERT_EQ(AddAll(writer, Frames(3)), WGX_OK);
    WgxCloseWriter(writer);
    EXPECT_EQ(Contents(path), kOld);
    EXPECT_EQ(Names(folder).size(), 1u);
}

// Names of 243 to 255 characters, the most a folder takes: each is
// written (the temporary file's name is short whatever the target's);
// one of 256 is refused at create (ERROR_FILENAME_EXCED_RANGE) and leaves
// nothing.
TEST(WingifxWriterFiles, NamesUpToTheComponentLimit) {
    const WideString folder = Folder("names");
    const auto frames = Frames(2);
    const WgxWriterSettings s = Settings();
    for (size_t length = 243; length <= 256; ++length) {
        SCOPED_TRACE(length);
        const WideString path = folder + L"\\" + WideString(length - 4, L'n') + L".gif";
        WgxWriter *writer = nullptr;
        DWORD error = 0;
        const WgxStatus created = WgxCreateWriterW(path.c_str(), &s, &writer, &error);
        if (length > 255) {
            EXPECT_EQ(created, WGX_IO_ERROR);
            EXPECT_EQ(error, DWORD{ERROR_FILENAME_EXCED_RANGE});
            EXPECT_TRUE(Names(folder).empty());
            continue;
        }
        ASSERT_EQ(created, WGX_OK) << error;
        ASSERT_EQ(AddAll(writer, frames), WGX_OK);
        ASSERT_EQ(WgxFinishWriter(writer), WGX_OK) << WgxWriterSystemError(writer);
        WgxCloseWriter(writer);
        ExpectFile(path, frames);
        EXPECT_EQ(Names(folder).size(), 1u);
        DeleteFileW(path.c_str());
    }
}

// A directory at the name is refused at create, before any frame: the
// name is taken (ERROR_FILE_EXISTS), and with WGX_WRITE_REPLACE a
// directory is not a file to replace (ERROR_ACCESS_DENIED).
TEST(WingifxWriterFiles, DirectoryAtTheNameRefusedAtCreate) {
    const WideString folder = Folder("directory");
    const WideString path = folder + L"\\out.gif";
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    const struct {
        unsigned flags;
        DWORD error;
    } cases[] = {{0, ERROR_FILE_EXISTS}, {WGX_WRITE_REPLACE, ERROR_ACCESS_DENIED}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        const WgxWriterSettings s = Settings(c.flags);
        WgxWriter *writer = nullptr;
        DWORD error = 0;
        EXPECT_EQ(WgxCreateWriterW(path.c_str(), &s, &writer, &error), WGX_IO_ERROR);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(writer, nullptr);
        EXPECT_EQ(Names(folder).size(), 1u);
        EXPECT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD{FILE_ATTRIBUTE_DIRECTORY});
    }
}

// Names the system makes a device's are refused at create, whether such a
// device is there (NUL, COM1: file_access_test) or not.
TEST(WingifxWriterFiles, DeviceNamesWithoutTheirDeviceRefusedAtCreate) {
    const WgxWriterSettings s = Settings();
    for (const wchar_t *name : {L"COM9", L"LPT9", L"com9.gif"}) {
        SCOPED_TRACE(testing_support::Narrow(WideString(name)));
        WgxWriter *writer = nullptr;
        DWORD error = 0;
        EXPECT_EQ(WgxCreateWriterW(name, &s, &writer, &error), WGX_IO_ERROR);
        EXPECT_EQ(error, DWORD{ERROR_INVALID_HANDLE});
        EXPECT_EQ(writer, nullptr);
    }
}

// A relative name is fixed when the writer is created: a change of the
// current directory before WgxFinishWriter moves nothing.
TEST(WingifxWriterFiles, RelativeNameFixedAtCreate) {
    const WideString folder = Folder("relative"), elsewhere = Folder("elsewhere");
    WCHAR previous[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    const auto frames = Frames(3);
    const WgxWriterSettings s = Settings();
    WgxWriter *writer = nullptr;
    const WgxStatus created = WgxCreateWriterW(L"relative.gif", &s, &writer, nullptr);
    SetCurrentDirectoryW(elsewhere.c_str());
    ASSERT_EQ(created, WGX_OK);
    ASSERT_EQ(AddAll(writer, frames), WGX_OK);
    EXPECT_EQ(WgxFinishWriter(writer), WGX_OK) << WgxWriterSystemError(writer);
    WgxCloseWriter(writer);
    SetCurrentDirectoryW(previous);
    EXPECT_TRUE(Names(elsewhere).empty());
    ASSERT_EQ(Names(folder).size(), 1u);
    ExpectFile(folder + L"\\relative.gif", frames);
}

TEST(WingifxWriterStream, WritesFromThePositionAndReadsBack) {
    IStream *stream = nullptr;
    // TRUE makes the stream own its memory block, which is freed with the last Release.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    const uint8_t before[5] = {1, 2, 3, 4, 5};
    // Leaves the position at 5, so the GIF must start there and the five bytes must survive.
    ASSERT_EQ(stream->Write(before, sizeof before, nullptr), S_OK);
    const auto frames = Frames(6);
    WgxWriter *writer = nullptr;
    const WgxWriterSettings s = Settings();
    ASSERT_EQ(WgxCreateWriterOnStream(stream, &s, &writer), WGX_OK);
    ASSERT_EQ(AddAll(writer, frames), WGX_OK);
    ASSERT_EQ(WgxFinishWriter(writer), WGX_OK);
    WgxCloseWriter(writer);
    HGLOBAL block = nullptr;
    // The block is fetched after writing, because a growing stream may reallocate it.
    ASSERT_EQ(GetHGlobalFromStream(stream, &block), S_OK);
    STATSTG stat{};
    // The length comes from Stat, since the memory block can be larger than the data in the
    // stream.
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    const uint8_t *bytes = static_cast<const uint8_t *>(GlobalLock(block));
    EXPECT_EQ(memcmp(bytes, before, sizeof before), 0);
    WgxDocument *doc = nullptr;
    // The copy flag is needed because the block is unlocked before the document is rendered.
    ASSERT_EQ(WgxOpenMemory(bytes + sizeof before, static_cast<size_t>(stat.cbSize.QuadPart) - sizeof before,
                            WGX_MEMORY_COPY, &doc),
              WGX_OK);
    GlobalUnlock(block);
    ExpectDocument(doc, frames);
    WgxCloseDocument(doc);
    // The test holds the one remaining reference, so Release returns 0 only if the writer gave
    // back any it took.
    EXPECT_EQ(stream->Release(), 0u) << "the writer kept a reference";
}

int WGX_API Collect(void *context, const void *bytes, size_t size) {
    auto *to = static_cast<std::vector<uint8_t> *>(context);
    to->insert(to->end(), static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + size);
    return 0;
}

// Animations the quantiser makes (its floating point, the palette refit,
// dithering): one line each of its size and digest. The x86 and x64 DLLs
// must write the same bytes (the x64 tree's win_wingifx_writer_bytes_match_x86
// compares the listings).
TEST(WingifxWriterBytes, QuantisedAnimationsListed) {
    struct Case {
        const char *name;
        unsigned flags;
        bool holes;
    };
    const Case cases[] = {{"pan", 0, false}, {"pan-holes", 0, true}, {"pan-dithered", WGX_WRITE_DITHER, true}};
    // A photograph panned: a 24-bit bottom-up BMP of the corpus.
    WINGIF_REQUIRE_CORPUS(corpus);
    std::vector<uint8_t> photo;
    ASSERT_TRUE(testing_support::ReadFileBytes(corpus + "/truecolour/harvesters.bmp", &photo));
    ASSERT_GE(photo.size(), 54u);
    const uint32_t offset = photo[10] | photo[11] << 8 | photo[12] << 16, pw = photo[18] | photo[19] << 8;
    const uint32_t ph = photo[22] | photo[23] << 8, row = (pw * 3 + 3) & ~3u;
    const unsigned w = 320, h = 240;
    ASSERT_GE(photo.size(), offset + static_cast<size_t>(row) * ph);
    ASSERT_GE(pw, w + 40);
    ASSERT_GE(ph, h);
    std::string listing;
    for (const Case &c : cases) {
        std::vector<std::vector<uint32_t>> frames;
        for (unsigned f = 0; f < 4; ++f) {
            std::vector<uint32_t> p(static_cast<size_t>(w) * h);
            for (unsigned y = 0; y < h; ++y)
                for (unsigned x = 0; x < w; ++x) {
                    const uint8_t *q = &photo[offset + static_cast<size_t>(ph - 1 - y) * row + (x + f * 9) * 3];
                    uint32_t v = 0xFF000000u | uint32_t{q[2]} << 16 | uint32_t{q[1]} << 8 | q[0];
                    if (c.holes && (f % 2) && x > 40 + f * 10 && x < 90 + f * 10 && y > 30 && y < 80) v = 0;
                    p[static_cast<size_t>(y) * w + x] = v;
                }
            frames.push_back(p);
        }
        std::vector<uint8_t> bytes;
        WgxWriter *writer = nullptr;
        const WgxWriterSettings s = Settings(c.flags, w, h);
        ASSERT_EQ(WgxCreateWriterOnCallback(Collect, &bytes, &s, &writer), WGX_OK);
        ASSERT_EQ(AddAll(writer, frames, w, h), WGX_OK);
        ASSERT_EQ(WgxFinishWriter(writer), WGX_OK);
        WgxCloseWriter(writer);
        char line[128];
        snprintf(line, sizeof line, "%s %u %016llx\n", c.name, static_cast<unsigned>(bytes.size()),
                 static_cast<unsigned long long>(testing_support::PixelDigest(bytes.data(), bytes.size())));
        listing += line;
    }
    if (const char *out = getenv("WINGIF_WRITER_DIGESTS")) {
        FILE *f = fopen(out, "wb");
        ASSERT_NE(f, nullptr) << out;
        fwrite(listing.data(), 1, listing.size(), f);
        fclose(f);
    }
}

// A full disk at whatever write it comes: the system's error, and the old
// file of the name as it was, nothing else left.
TEST(WingifxWriterFiles, FullDiskKeepsTheOldFile) {
    const char *full = getenv("WINGIF_FULL_DIR");
    if (!full) GTEST_SKIP() << "WINGIF_FULL_DIR (a small tmpfs) not given";
    const WideString folder = Widen(full);
    const WideString path = folder + L"\\old.gif";
    ASSERT_TRUE(Put(path, kOld));
    const unsigned w = 640, h = 480;
    // Six frames of 640 * 480 * 4 bytes are about 7.4 million bytes of pixels, meant to give a GIF
    // that outgrows the small disk.
    const auto frames = Frames(6, w, h, true);
    WgxWriter *writer = nullptr;
    const WgxWriterSettings s = Settings(WGX_WRITE_REPLACE, w, h);
    ASSERT_EQ(WgxCreateWriterW(path.c_str(), &s, &writer, nullptr), WGX_OK);
    WgxStatus status = AddAll(writer, frames, w, h);
    // Finishing is tried only if every frame went in, so status holds the first failure wherever
    // it came.
    if (status == WGX_OK) status = WgxFinishWriter(writer);
    EXPECT_EQ(status, WGX_IO_ERROR);
    // The system error is kept in the writer, so it has to be read before the writer is closed.
    EXPECT_EQ(WgxWriterSystemError(writer), static_cast<unsigned long>(ERROR_DISK_FULL));
    WgxCloseWriter(writer);
    EXPECT_EQ(Contents(path), kOld);
    EXPECT_EQ(Names(folder).size(), 1u);
    DeleteFileW(path.c_str());
}

}  // namespace
