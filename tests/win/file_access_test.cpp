// How the libraries open and create files, through the DLLs under Wine:
// readers share a file and keep writers out; a created file stays
// exclusive until it is complete; devices and pipes are refused by both
// DLLs before anything waits on them; a failed file call leaves the
// system's error in GetLastError(); a save or encode that fails deletes
// the file it created (on a real full disk when the test runs with
// WINGIF_SMALL_DISK, a folder on a 64 KiB file system).
#include <gtest/gtest.h>

#include <windows.h>

#include "gif_builder.h"
#include "test_files.h"
#include "wingif.h"
#include "wingifx.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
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

// What a call answered: its result, the library's code (wingif.dll's
// thread code or *errorOut; 0 for wingifx.dll) and the system's error
// (GetLastError() right after the call and GifError() for wingif.dll, the
// systemError argument for wingifx.dll).
struct Answer {
    long result = -99;
    long code = -99;
    DWORD systemError = 0xBAD;
    bool operator==(const Answer &o) const {
        return result == o.result && code == o.code && systemError == o.systemError;
    }
};

std::ostream &operator<<(std::ostream &out, const Answer &a) {
    return out << "{" << a.result << ", " << a.code << ", " << a.systemError << "}";
}

// The thread's code, then GetLastError() (which GifError keeps).
Answer Legacy(long result) {
    const long code = GifError();
    return Answer{result, code, GetLastError()};
}

// The calls of wingif.dll that open files, each with what it answered.
Answer Open(const wchar_t *path, int mode = GIF_OPEN_READ) {
    HGLOBAL gif = OpenGifFileW(path, mode);
    const Answer a = Legacy(gif != nullptr);
    CloseGifFile(gif);
    return a;
}

Answer LoadDib(const wchar_t *path) {
    int code = -1;
    HGLOBAL loaded = LoadGIFIntoDIBW(path, 0, &code);
    const Answer a{loaded != nullptr, code, GetLastError()};
    if (loaded) GlobalFree(loaded);
    return a;
}

Answer LoadBitmap(const wchar_t *path) {
    int code = -1;
    HBITMAP loaded = LoadGIFIntoBitmapW(path, 0, &code);
    const Answer a{loaded != nullptr, code, GetLastError()};
    if (loaded) DeleteObject(loaded);
    return a;
}

Answer SaveDib(const wchar_t *path, HGLOBAL dib) {
    int code = -1;
    const long saved = SaveDIBInGIFFormatW(path, dib, 0, &code);
    return Answer{saved, code, GetLastError()};
}

WgxStatus CreateWriter(const wchar_t *name, unsigned flags, DWORD *error) {
    WgxWriterSettings settings{};
    settings.structSize = sizeof settings;
    settings.width = settings.height = 8;
    settings.flags = flags;
    WgxWriter *writer = nullptr;
    const WgxStatus status = WgxCreateWriterW(name, &settings, &writer, error);
    WgxCloseWriter(writer);
    return status;
}

// Names of devices and pipes through every call of both libraries that
// opens or creates a file, each call on a thread of its own: all fail at
// once, wingif.dll's with 5 and wingifx.dll's with WGX_IO_ERROR, both
// with ERROR_INVALID_HANDLE (the pipe, which has no data, would otherwise hold
// a read for ever), and a save to them is refused when the file is
// opened, before any write.
TEST(FileAccess, DevicesAndPipesAreRefusedAtOnce) {
    const wchar_t *kPipe = L"\\\\.\\pipe\\wingif-file-access-test";
    HGLOBAL dib = NoiseDib(8, 8);
    const Answer refused{0, GIF_ERR_EOF, ERROR_INVALID_HANDLE}, notCounted{-1, GIF_ERR_EOF, ERROR_INVALID_HANDLE},
        ioError{WGX_IO_ERROR, 0, ERROR_INVALID_HANDLE};
    const struct {
        const char *call;
        Answer expected;
        std::function<Answer(const wchar_t *)> run;
    } calls[] = {
        {"OpenGifFileW", refused, [](const wchar_t *name) { return Open(name); }},
        {"OpenGifFileW mode 2", refused, [](const wchar_t *name) { return Open(name, GIF_OPEN_READ_OR_NEW); }},
        {"GetNumberOfImagesInGifFileW", notCounted, [](const wchar_t *name) {
             return Legacy(GetNumberOfImagesInGifFileW(name));
         }},
        {"LoadGIFIntoDIBW", refused, [](const wchar_t *name) { return LoadDib(name); }},
        {"LoadGIFIntoBitmapW", refused, [](const wchar_t *name) { return LoadBitmap(name); }},
        {"SaveDIBInGIFFormatW", refused, [&](const wchar_t *name) { return SaveDib(name, dib); }},
        {"WgxOpenFileW", ioError, [](const wchar_t *name) {
             WgxDocument *document = nullptr;
             DWORD error = 0;
             const WgxStatus status = WgxOpenFileW(name, &document, &error);
             WgxCloseDocument(document);
             return Answer{status, 0, error};
         }},
        {"WgxCreateWriterW", ioError, [](const wchar_t *name) {
             DWORD error = 0;
             const WgxStatus status = CreateWriter(name, 0, &error);
             return Answer{status, 0, error};
         }},
        {"WgxCreateWriterW replacing", ioError, [](const wchar_t *name) {
             DWORD error = 0;
             const WgxStatus status = CreateWriter(name, WGX_WRITE_REPLACE, &error);
             return Answer{status, 0, error};
         }},
    };
    const wchar_t *names[] = {L"NUL", L"nul.gif", L"\\\\.\\NUL", L"COM1", L"AUX", kPipe};
    for (const wchar_t *name : names) {
        for (const auto &call : calls) {
            SCOPED_TRACE(testing::Message() << std::string(name, name + wcslen(name)) << " " << call.call);
            // A pipe instance of its own for each call: a client that has
            // come and gone leaves an instance busy until it is closed.
            HANDLE pipe = CreateNamedPipeW(kPipe, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, pipe);
            Answer answer;
            const bool finished = FinishesSoon([&] { answer = call.run(name); });
            CloseHandle(pipe);
            ASSERT_TRUE(finished) << "the call blocked on the device";
            EXPECT_EQ(answer, call.expected);
        }
    }
    GlobalFree(dib);
}

// A file call that fails leaves the system's error in GetLastError() as
// the export returns, beside the library's code: a missing file or
// folder, a file in use, an existing output, a folder given as a file, a
// file cut short; 0 after a success.
TEST(FileAccess, FileFailuresLeaveTheSystemsError) {
    const std::wstring good = W(WriteSample("errors.gif"));
    const std::wstring missing = W(TempPath("missing.gif")), noFolder = W(TempPath("no-folder")) + L"\\a.gif";
    const std::wstring existing = W(WriteSample("errors-existing.gif"));
    const std::wstring folder = W(TempPath("errors-folder"));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::string cutPath = TempPath("errors-cut.gif");
    ASSERT_TRUE(testing_support::WriteFileBytes(cutPath, Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1}));
    const std::wstring cut = W(cutPath);
    HGLOBAL dib = NoiseDib(8, 8);
    const auto open = [](const std::wstring &path) { return Open(path.c_str()); };
    const auto load = [](const std::wstring &path) { return LoadDib(path.c_str()); };
    const auto save = [&](const std::wstring &path) { return SaveDib(path.c_str(), dib); };
    const struct {
        const char *name;
        std::function<Answer()> call;
        Answer expected;
    } cases[] = {
        {"open a missing file", [&] { return open(missing); }, {0, GIF_ERR_EOF, ERROR_FILE_NOT_FOUND}},
        {"open in a missing folder", [&] { return open(noFolder); }, {0, GIF_ERR_EOF, ERROR_PATH_NOT_FOUND}},
        {"open a folder", [&] { return open(folder); }, {0, GIF_ERR_EOF, ERROR_ACCESS_DENIED}},
        {"open a file cut short", [&] { return open(cut); }, {0, GIF_ERR_EOF, ERROR_HANDLE_EOF}},
        {"OpenGifFileA of a missing file", [&] {
             HGLOBAL gif = OpenGifFileA(TempPath("missing-a.gif").c_str(), GIF_OPEN_READ);
             const Answer a = Legacy(gif != nullptr);
             CloseGifFile(gif);
             return a;
         }, {0, GIF_ERR_EOF, ERROR_FILE_NOT_FOUND}},
        {"count the images of a missing file", [&] { return Legacy(GetNumberOfImagesInGifFileW(missing.c_str())); },
         {-1, GIF_ERR_EOF, ERROR_FILE_NOT_FOUND}},
        {"load a missing file", [&] { return load(missing); }, {0, GIF_ERR_EOF, ERROR_FILE_NOT_FOUND}},
        {"load a file held by a writer", [&] {
             HANDLE writer = CreateFileW(good.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
             const Answer a = load(good);
             CloseHandle(writer);
             return a;
         }, {0, GIF_ERR_EOF, ERROR_SHARING_VIOLATION}},
        {"load a bitmap of a missing file", [&] { return LoadBitmap(missing.c_str()); },
         {0, GIF_ERR_EOF, ERROR_FILE_NOT_FOUND}},
        {"put a missing file on the clipboard", [&] {
             int code = -1;
             const long put = PutGIFToClipboardW(nullptr, 0, missing.c_str(), &code, 0);
             return Answer{put, code, GetLastError()};
         }, {0, GIF_ERR_EOF, ERROR_FILE_NOT_FOUND}},
        {"decode a file removed since its open", [&] {
             const std::wstring gone = W(WriteSample("errors-gone.gif"));
             HGLOBAL gif = OpenGifFileW(gone.c_str(), GIF_OPEN_READ);
             DeleteFileW(gone.c_str());
             int rows = 0;
             const Answer a = Legacy(DecodeGifImage(gif, 0, &rows, CountRow, 0));
             CloseGifFile(gif);
             return a;
         }, {0, GIF_ERR_EOF, ERROR_FILE_NOT_FOUND}},
        {"save over an existing file", [&] { return save(existing); }, {0, GIF_ERR_EOF, ERROR_FILE_EXISTS}},
        {"save into a missing folder", [&] { return save(noFolder); }, {0, GIF_ERR_EOF, ERROR_PATH_NOT_FOUND}},
        {"save that succeeds", [&] { return save(W(TempPath("errors-saved.gif"))); }, {1, GIF_OK, 0}},
        {"load that succeeds", [&] { return load(good); }, {1, GIF_OK, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0xBAD);
        EXPECT_EQ(c.call(), c.expected);
    }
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
    EXPECT_EQ(DWORD{ERROR_DISK_FULL}, GetLastError());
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
