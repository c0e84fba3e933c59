// How the library opens and creates files, through the DLL under Wine:
// readers share a file and keep writers out; a created file stays
// exclusive until it is complete; devices and pipes are refused before
// anything waits on them; a save or encode that fails deletes the file it
// created (on a real full disk when the test runs with WINGIF_SMALL_DISK,
// a folder on a 64 KiB file system).
#include <gtest/gtest.h>

#include <windows.h>

#include "gif_builder.h"
#include "test_files.h"
#include "wingif.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using testing_support::Bytes;
using testing_support::FileExists;
using testing_support::GifBuilder;
using testing_support::TempPath;

namespace {

std::wstring W(const std::string &path) {
    const auto wide = testing_support::Widen(path);
    return std::wstring(wide.begin(), wide.end());
}

// A 64 x 48 noise image of 256 colours: a few KB of data.
std::string WriteSample(const char *name) {
    std::vector<uint32_t> palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = static_cast<uint32_t>(i * 0x010203);
    Bytes pixels(64 * 48);
    uint32_t x = 5;
    for (auto &p : pixels) p = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    GifBuilder b;
    b.Header("GIF89a", 64, 48, 8, palette).ImageDescriptor(0, 0, 64, 48).CompressedImage(8, pixels).Trailer();
    const std::string path = TempPath(name);
    EXPECT_TRUE(testing_support::WriteFileBytes(path, b.bytes()));
    return path;
}

int WINAPI CountRow(BYTE *, int, void *context) {
    ++*static_cast<int *>(context);
    return 0;
}

struct Job {
    std::function<void()> call;
    HANDLE done;
};

DWORD WINAPI RunJob(LPVOID p) {
    auto *job = static_cast<Job *>(p);
    job->call();
    SetEvent(job->done);
    return 0;
}

// Runs call on a thread of its own and waits at most 2 minutes for it (the
// bound only tells a hang from a busy machine): a call
// that blocks on a device fails the test instead of hanging it.
bool FinishesSoon(const std::function<void()> &call) {
    auto *job = new Job{call, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE done = job->done;
    HANDLE thread = CreateThread(nullptr, 0, RunJob, job, 0, nullptr);
    if (!thread) return false;
    const bool finished = WaitForSingleObject(done, 120000) == WAIT_OBJECT_0;
    if (finished) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(done);
        delete job;
    }  // else the blocked thread keeps its job: the process ends with the test
    CloseHandle(thread);
    return finished;
}

// An 8-bit packed DIB of width x height noise pixels.
HGLOBAL NoiseDib(int width, int height) {
    const int stride = (width + 3) & ~3;
    const SIZE_T bytes = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD) + SIZE_T(stride) * height;
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto *info = static_cast<BITMAPINFO *>(GlobalLock(dib));
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 8;
    info->bmiHeader.biClrUsed = 256;
    for (int i = 0; i < 256; ++i) info->bmiColors[i] = RGBQUAD{BYTE(i), BYTE(i * 7), BYTE(i * 13), 0};
    BYTE *bits = reinterpret_cast<BYTE *>(info->bmiColors + 256);
    uint32_t x = 99;
    for (SIZE_T i = 0; i < SIZE_T(stride) * height; ++i) bits[i] = static_cast<BYTE>((x = x * 1664525u + 1013904223u) >> 24);
    GlobalUnlock(dib);
    return dib;
}

}  // namespace

// Eight threads load and decode one file at the same time, many times
// over: every call succeeds.
TEST(FileAccess, EightThreadsReadOneFileAtOnce) {
    const std::string path = WriteSample("shared.gif");
    const std::wstring wide = W(path);
    constexpr int kThreads = 8, kRounds = 50;
    std::atomic<int> failures{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            while (ready < kThreads) Sleep(0);
            for (int i = 0; i < kRounds; ++i) {
                if (t % 2) {
                    int error = -1;
                    HGLOBAL dib = LoadGIFIntoDIBW(wide.c_str(), 0, &error);
                    if (!dib || error != GIF_OK) ++failures;
                    if (dib) GlobalFree(dib);
                } else {
                    HGLOBAL gif = OpenGifFileW(wide.c_str(), GIF_OPEN_READ);
                    int rows = 0;
                    if (!gif || !DecodeGifImage(gif, 0, &rows, CountRow, 0) || rows != 48) ++failures;
                    if (gif) CloseGifFile(gif);
                }
            }
        });
    for (auto &t : threads) t.join();
    EXPECT_EQ(0, failures.load());
}

namespace {

struct HeldOpens {
    std::wstring path;
    int readers = 0;
    DWORD writerError = 0;
};

// During a decode: another reader gets in, a writer does not.
int WINAPI TryOpens(BYTE *, int, void *context) {
    auto *h = static_cast<HeldOpens *>(context);
    HANDLE reader = CreateFileW(h->path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (reader != INVALID_HANDLE_VALUE) {
        ++h->readers;
        CloseHandle(reader);
    }
    HANDLE writer = CreateFileW(h->path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    else h->writerError = GetLastError();
    return 0;
}

// During an encode: nobody opens the file being written, not even to read.
int WINAPI FillAndTryOpen(BYTE *line, int, void *context) {
    auto *h = static_cast<HeldOpens *>(context);
    std::memset(line, 1, 8);
    HANDLE reader = CreateFileW(h->path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (reader != INVALID_HANDLE_VALUE) {
        ++h->readers;
        CloseHandle(reader);
    } else {
        h->writerError = GetLastError();
    }
    return 0;
}

}  // namespace

TEST(FileAccess, ReadersWelcomeWritersKeptOutCreatedFilesExclusive) {
    HeldOpens decode;
    decode.path = W(WriteSample("held.gif"));
    HGLOBAL gif = OpenGifFileW(decode.path.c_str(), GIF_OPEN_READ);
    ASSERT_NE(nullptr, gif);
    EXPECT_TRUE(DecodeGifImage(gif, 0, &decode, TryOpens, 0));
    CloseGifFile(gif);
    EXPECT_EQ(48, decode.readers);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), decode.writerError);

    // A file opened by someone else for reading (sharing reading) is still
    // read by every call; one opened for writing is not.
    HANDLE reader = CreateFileW(decode.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);
    EXPECT_EQ(1, GetNumberOfImagesInGifFileW(decode.path.c_str()));
    int error = -1;
    HGLOBAL dib = LoadGIFIntoDIBW(decode.path.c_str(), 0, &error);
    EXPECT_NE(nullptr, dib);
    EXPECT_EQ(GIF_OK, error);
    if (dib) GlobalFree(dib);
    CloseHandle(reader);
    HANDLE writer = CreateFileW(decode.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    EXPECT_EQ(-1, GetNumberOfImagesInGifFileW(decode.path.c_str()));
    EXPECT_EQ(GIF_ERR_EOF, GifError());
    CloseHandle(writer);

    HeldOpens encode;
    const std::string out = TempPath("exclusive.gif");
    encode.path = W(out);
    HGLOBAL created = OpenGifFileW(encode.path.c_str(), GIF_OPEN_CREATE);
    ASSERT_NE(nullptr, created);
    GifGlobalInfo g = {};
    g.screenWidth = 8;
    g.screenHeight = 4;
    g.bitsPerPixel = 8;
    g.hasColorMap = 1;
    g.colorResolution = 8;
    g.colorCount = 256;
    g.imageCount = 1;
    GifLocalInfo l = {};
    l.width = 8;
    l.height = 4;
    l.bitsPerPixel = 8;
    l.colorCount = 256;
    DefineGifGlobalInfo(created, &g);
    DefineGifLocalInfo(created, 0, &l);
    EXPECT_TRUE(EncodeGifImage(created, 0, &encode, FillAndTryOpen, 0));
    CloseGifFile(created);
    EXPECT_EQ(0, encode.readers);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), encode.writerError);
    EXPECT_EQ(1, GetNumberOfImagesInGifFileW(encode.path.c_str()));
}

// Names of devices and pipes: every call fails with 5 at once (the pipe,
// which has no data, would otherwise hold a read for ever), and a save to
// them is refused when the file is opened, before any write.
TEST(FileAccess, DevicesAndPipesAreRefusedAtOnce) {
    const wchar_t *kPipe = L"\\\\.\\pipe\\wingif-file-access-test";
    HANDLE pipe = CreateNamedPipeW(kPipe, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 4096,
                                   4096, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, pipe);
    HGLOBAL dib = NoiseDib(8, 8);
    const wchar_t *names[] = {L"NUL", L"nul.gif", L"\\\\.\\NUL", L"COM1", L"AUX", kPipe};
    for (const wchar_t *name : names) {
        SCOPED_TRACE(testing::Message() << std::string(name, name + wcslen(name)));
        int results[5] = {-1, -1, -1, -1, -1};
        int codes[5] = {-1, -1, -1, -1, -1};
        ASSERT_TRUE(FinishesSoon([&] {
            results[0] = OpenGifFileW(name, GIF_OPEN_READ) != nullptr;
            codes[0] = GifError();
            results[1] = GetNumberOfImagesInGifFileW(name);
            codes[1] = GifError();
            results[2] = LoadGIFIntoDIBW(name, 0, &codes[2]) != nullptr;
            results[3] = LoadGIFIntoBitmapW(name, 0, &codes[3]) != nullptr;
            results[4] = SaveDIBInGIFFormatW(name, dib, 0, &codes[4]);
        })) << "a call blocked on the device";
        EXPECT_EQ(0, results[0]);
        EXPECT_EQ(-1, results[1]);
        for (int i : {2, 3, 4}) EXPECT_EQ(0, results[i]) << i;
        for (int code : codes) EXPECT_EQ(GIF_ERR_EOF, code);
    }
    CloseHandle(pipe);
    GlobalFree(dib);
}

// On a full disk a save or an encode fails with its code and leaves no
// file: the same name then takes a save that fits.
TEST(FileAccess, FailedSavesOnAFullDiskLeaveNoFile) {
    const char *dir = std::getenv("WINGIF_SMALL_DISK");
    if (!dir || !*dir) GTEST_SKIP() << "WINGIF_SMALL_DISK (a folder on a 64 KiB file system) not set";
    const std::string folder(dir);
    HGLOBAL big = NoiseDib(400, 400);    // about 170 KB of GIF
    HGLOBAL small = NoiseDib(16, 16);
    const std::string path = folder + "\\saved.gif";
    DeleteFileW(W(path).c_str());

    int code = -1;
    EXPECT_EQ(0, SaveDIBInGIFFormatW(W(path).c_str(), big, 0, &code));
    EXPECT_NE(GIF_OK, code);
    EXPECT_FALSE(FileExists(path)) << "a partial file stayed after code " << code;

    // The disk full to the last byte: the first write fails.
    const std::string filler = folder + "\\filler.bin";
    HANDLE fill = CreateFileW(W(filler).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, fill);
    std::vector<BYTE> block(4096, 0xAB);
    DWORD written = 0;
    while (WriteFile(fill, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) && written == block.size()) {
    }
    while (WriteFile(fill, block.data(), 1, &written, nullptr) && written == 1) {
    }
    CloseHandle(fill);
    code = -1;
    EXPECT_EQ(0, SaveDIBInGIFFormatW(W(path).c_str(), small, 0, &code));
    EXPECT_EQ(GIF_ERR_EOF, code);
    EXPECT_FALSE(FileExists(path)) << "an empty file stayed";
    DeleteFileW(W(filler).c_str());

    code = -1;
    EXPECT_EQ(1, SaveDIBInGIFFormatW(W(path).c_str(), small, 0, &code));
    EXPECT_EQ(GIF_OK, code);
    EXPECT_TRUE(FileExists(path));
    DeleteFileW(W(path).c_str());
    GlobalFree(big);
    GlobalFree(small);
}
