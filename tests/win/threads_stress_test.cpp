// Threads through the DLL: eight threads encode and decode files of their
// own at the same time for a few seconds, each checking its rows and its
// own GifError after every call (a failure it provokes must not show in
// another thread). Then threads that end must give back their per-thread
// record: the heap stays flat over thousands of short-lived threads,
// measured by a heap walk that a deliberate leak of one record's size per
// thread visibly moves.
#include <gtest/gtest.h>

#include <windows.h>

#include "process_measures_win32.h"
#include "test_files.h"
#include "wingif.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using testing_support::HeapBytesInUse;
using testing_support::Widen;

namespace {

constexpr int kThreads = 8;
constexpr DWORD kStressMillis = 3000;

struct Image {
    int width, height, bits;
    std::vector<BYTE> rows;  // packed at the codec depth
    int rowBytes;
};

int DepthOf(int bits) { return bits <= 1 ? 1 : bits <= 4 ? 4 : 8; }

Image MakeImage(int thread, int round) {
    static const int kBits[] = {1, 3, 8, 2, 8, 5, 1, 7};
    Image im;
    im.width = 23 + thread * 17 + round % 5;
    im.height = 9 + thread * 5;
    im.bits = kBits[thread % 8];
    int depth = DepthOf(im.bits);
    im.rowBytes = (depth * im.width + 7) / 8;
    im.rows.assign(static_cast<size_t>(im.rowBytes) * im.height, 0);
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            int p = ((x / (thread + 1)) ^ (y * 3) ^ round) & ((1 << depth) - 1);
            int bit = x * depth;
            im.rows[static_cast<size_t>(y) * im.rowBytes + bit / 8] |= static_cast<BYTE>(p << (8 - depth - bit % 8));
        }
    return im;
}

struct Transfer {
    const Image *image;
    int rows = 0;
    bool mismatch = false;
};

int WINAPI FillRow(BYTE *line, int row, void *context) {
    auto *t = static_cast<Transfer *>(context);
    std::memcpy(line, &t->image->rows[static_cast<size_t>(row) * t->image->rowBytes], t->image->rowBytes);
    t->rows++;
    return 0;
}

int WINAPI CompareRow(BYTE *line, int row, void *context) {
    auto *t = static_cast<Transfer *>(context);
    if (row < 0 || row >= t->image->height ||
        std::memcmp(line, &t->image->rows[static_cast<size_t>(row) * t->image->rowBytes], t->image->rowBytes) != 0)
        t->mismatch = true;
    t->rows++;
    return 0;
}

struct Tally {
    std::atomic<int> rounds{0};
    std::atomic<int> failures{0};
    std::atomic<int> provoked{0};
    char first[256] = {};
    std::atomic<bool> reported{false};
    void Fail(int thread, int round, const char *what, int code) {
        failures++;
        if (!reported.exchange(true))
            std::snprintf(first, sizeof first, "thread %d round %d: %s (code %d)", thread, round, what, code);
    }
};

void Worker(int thread, DWORD deadline, Tally *tally) {
    // At least one round each, however late a busy machine starts the thread.
    for (int round = 0; round == 0 || GetTickCount() < deadline; ++round) {
        Image im = MakeImage(thread, round);
        std::string path = testing_support::TempPath("t" + std::to_string(thread) + ".gif");
        auto wide = Widen(path);

        HGLOBAL gif = OpenGifFileW(wide.c_str(), GIF_OPEN_CREATE);
        if (!gif) { tally->Fail(thread, round, "open for creation", GifError()); return; }
        GifGlobalInfo g{};
        g.screenWidth = static_cast<WORD>(im.width);
        g.screenHeight = static_cast<WORD>(im.height);
        g.bitsPerPixel = static_cast<BYTE>(im.bits);
        g.hasColorMap = 1;
        g.colorResolution = 8;
        g.colorCount = static_cast<WORD>(1 << im.bits);
        g.imageCount = 1;
        DefineGifGlobalInfo(gif, &g);
        GifLocalInfo l{};
        l.width = static_cast<WORD>(im.width);
        l.height = static_cast<WORD>(im.height);
        l.bitsPerPixel = static_cast<WORD>(im.bits);
        l.colorCount = g.colorCount;
        DefineGifLocalInfo(gif, 0, &l);
        Transfer out{&im};
        if (!EncodeGifImage(gif, 0, &out, FillRow, 0) || GifError() != GIF_OK) tally->Fail(thread, round, "encode", GifError());
        CloseGifFile(gif);

        // A failure of this thread's own, of a kind that depends on the
        // thread; the code must still be ours after the others ran.
        int expected = thread % 2 ? GIF_ERR_INDEX : GIF_ERR_EOF;
        if (thread % 2) {
            gif = OpenGifFileW(wide.c_str(), GIF_OPEN_READ);
            Transfer none{&im};
            DecodeGifImage(gif, 1000, &none, CompareRow, 0);
            CloseGifFile(gif);
        } else {
            OpenGifFileW(Widen(path + ".missing").c_str(), GIF_OPEN_READ);
        }
        Sleep(0);
        if (GifError() != expected) tally->Fail(thread, round, "own error code lost", GifError());
        else tally->provoked++;

        gif = OpenGifFileW(wide.c_str(), GIF_OPEN_READ);
        if (!gif || GifError() != GIF_OK) { tally->Fail(thread, round, "open", GifError()); return; }
        Transfer in{&im};
        if (!DecodeGifImage(gif, 0, &in, CompareRow, 0) || GifError() != GIF_OK) tally->Fail(thread, round, "decode", GifError());
        if (in.mismatch) tally->Fail(thread, round, "decoded rows differ", in.rows);
        if (in.rows != im.height) tally->Fail(thread, round, "decoded row count differs", in.rows);
        CloseGifFile(gif);
        DeleteFileW(wide.c_str());
        tally->rounds++;
    }
}

// Many threads that each make the library create their record, one after
// the other; returns the heap bytes still in use afterwards, relative to
// before.
long long HeapGrowthOverThreads(int threads, void (*body)()) {
    long long before = HeapBytesInUse();
    for (int i = 0; i < threads; ++i) {
        std::thread t(body);
        t.join();
    }
    return HeapBytesInUse() - before;
}

void CallTheLibrary() {
    GifError();
    SetGifError(GIF_ERR_PATH);
    char text[GIF_ERROR_MESSAGE_SIZE];
    GifErrorString(text, -1);
}

void LeakARecordsWorth() {
    CallTheLibrary();
    GlobalAlloc(GPTR, 48);  // deliberately never freed: what a lost ThreadState would cost
}

}  // namespace

TEST(ThreadsStress, EightThreadsCodeAtOnceWithTheirOwnCodes) {
    Tally tally;
    // WINGIF_STRESS_MS lengthens a run by hand; CI uses the default.
    const char *asked = std::getenv("WINGIF_STRESS_MS");
    const DWORD millis = asked ? static_cast<DWORD>(std::strtoul(asked, nullptr, 10)) : kStressMillis;
    DWORD deadline = GetTickCount() + millis;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(Worker, t, deadline, &tally);
    for (auto &t : threads) t.join();
    std::printf("%d threads, %lu ms: %d encode+decode rounds, %d provoked failures kept their own code, %d failures\n",
                kThreads, millis, tally.rounds.load(), tally.provoked.load(), tally.failures.load());
    EXPECT_EQ(0, tally.failures.load()) << tally.first;
    EXPECT_GE(tally.rounds.load(), kThreads) << "every thread finished at least one round";
}

TEST(ThreadsStress, EndedThreadsGiveBackTheirRecords) {
    constexpr int kShortThreads = 2000;
    HeapGrowthOverThreads(200, CallTheLibrary);  // warm the heaps and the thread machinery
    long long growth = HeapGrowthOverThreads(kShortThreads, CallTheLibrary);
    long long leaking = HeapGrowthOverThreads(kShortThreads, LeakARecordsWorth);
    std::printf("%d short threads: heap grew %lld bytes; with one 48-byte block lost per thread: %lld bytes\n", kShortThreads,
                growth, leaking);
    // The measure sees a lost block per thread...
    EXPECT_GE(leaking, 48LL * kShortThreads);
    // ...and the library's own records are not lost.
    EXPECT_LT(growth, 8LL * kShortThreads);
}
