// Faults under threads: eight threads encode and decode files of their own
// while the main thread makes random allocations, reads and writes of the
// process fail. Whichever thread a failure hits must report it in its own
// code (GIF_ERR_NO_MEMORY, GIF_ERR_EOF or GIF_ERR_CODEC) and nothing else;
// every decode that succeeds still
// gives the rows that were encoded. When the threads have ended, their
// records are gone and no block, lock or file is left.
#include <gtest/gtest.h>

#include "frame/thread_state.h"
#include "test_files.h"
#include "wingif.h"
#include "wingif_host.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using testing_support::Widen;

namespace {

// Each worker announces itself in Shared, waits for go, then repeats create, encode, close,
// reopen, decode and remove, sorting each outcome into the atomic counters. The main thread takes
// its baselines first, releases the workers once all have checked in, and keeps arming faults
// until done reaches kThreads. FillRow and CompareRow serve the same Image, so a decoded row is
// checked against the bytes that were encoded. The totals and the leftovers are judged only after
// the joins, when no worker can still change them.
constexpr int kThreads = 8;
constexpr int kRounds = 60;

struct Image {
    int width, height;
    std::vector<uint8_t> pixels;  // 8 bits a pixel
};

// Rows are stored without padding, so row r starts at r * width. The result is 0 on every call:
// the callback adds no failure of its own to those injected.
int WINAPI FillRow(BYTE *line, int row, void *context) {
    auto *im = static_cast<const Image *>(context);
    std::memcpy(line, &im->pixels[static_cast<size_t>(row) * im->width], static_cast<size_t>(im->width));
    return 0;
}

struct Received {
    const Image *image;
    int rows = 0;
    bool mismatch = false;
};

int WINAPI CompareRow(BYTE *line, int row, void *context) {
    auto *r = static_cast<Received *>(context);
    // A difference is only noted and the decode runs on. Worker counts it as wrong only when the
    // decode then reports success, since a failed decode promises nothing about its rows.
    if (std::memcmp(line, &r->image->pixels[static_cast<size_t>(row) * r->image->width], static_cast<size_t>(r->image->width)))
        r->mismatch = true;
    r->rows++;
    return 0;
}

// The counters are atomic because the workers and the main thread use them at the same time.
// firstWrong is a plain string, so writers take m; the main thread reads it without the lock,
// after the joins.
struct Shared {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<int> done{0};
    std::atomic<int> succeeded{0}, failedAsDocumented{0}, wrong{0};
    std::mutex m;
    std::string firstWrong;
    void Wrong(const std::string &what) {
        wrong++;
        std::lock_guard<std::mutex> lock(m);
        if (firstWrong.empty()) firstWrong = what;
    }
};

// Used for encoding and decoding only. The open and define calls accept fewer codes and make their
// own checks.
bool Documented(int code) { return code == GIF_ERR_NO_MEMORY || code == GIF_ERR_EOF || code == GIF_ERR_CODEC; }

void Worker(int t, Shared *shared) {
    GifError();  // this thread's record exists before the faults start
    // Raised only after GifError has made the record, so once ready is kThreads the main thread
    // can count exactly kThreads new records.
    shared->ready++;
    while (!shared->go) std::this_thread::yield();
    // Size and pattern both depend on t, so rows that strayed between threads would show: thread 0
    // has 30 x 20 pixels, thread 7 has 107 x 41.
    Image im{30 + t * 11, 20 + t * 3, {}};
    im.pixels.resize(static_cast<size_t>(im.width) * im.height);
    // The cast keeps the low 8 bits. For t = 0, pixel 31 is 93 ^ 0 = 93 and pixel 32 is 96 ^ 1 =
    // 97.
    for (size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = static_cast<uint8_t>((i * (t + 3)) ^ (i >> 5));
    for (int round = 0; round < kRounds; ++round) {
        const std::string where = "thread " + std::to_string(t) + " round " + std::to_string(round) + ": ";
        // The name holds the thread number, so no two workers share a file; each round uses the
        // same path again.
        std::string path = testing_support::TempPath("ft" + std::to_string(t) + ".gif");
        auto wide = Widen(path);
        HGLOBAL gif = OpenGifFileW(wide.c_str(), GIF_OPEN_CREATE);
        if (!gif) {
            // Creation may fail for memory alone; a read or codec code here counts as wrong.
            if (GifError() != GIF_ERR_NO_MEMORY) shared->Wrong(where + "open for creation, code " + std::to_string(GifError()));
            else shared->failedAsDocumented++;
            continue;
        }
        GifGlobalInfo g{};
        g.screenWidth = static_cast<WORD>(im.width);
        g.screenHeight = static_cast<WORD>(im.height);
        g.bitsPerPixel = 8;
        g.hasColorMap = 1;
        g.colorResolution = 8;
        g.colorCount = 256;
        g.imageCount = 1;
        DefineGifGlobalInfo(gif, &g);
        GifLocalInfo l{};
        l.width = static_cast<WORD>(im.width);
        l.height = static_cast<WORD>(im.height);
        l.bitsPerPixel = 8;
        l.colorCount = 256;
        bool encoded = false;
        if (!DefineGifLocalInfo(gif, 0, &l)) {
            if (GifError() != GIF_ERR_NO_MEMORY) shared->Wrong(where + "define, code " + std::to_string(GifError()));
            else shared->failedAsDocumented++;
        } else if (EncodeGifImage(gif, 0, &im, FillRow, 0)) {
            // All rounds of a worker use one thread's code, so a failure left by an earlier round
            // must not show through a later success.
            if (GifError() != GIF_OK) shared->Wrong(where + "encode succeeded with code " + std::to_string(GifError()));
            encoded = true;
        } else if (Documented(GifError())) {
            shared->failedAsDocumented++;
        } else {
            shared->Wrong(where + "encode, code " + std::to_string(GifError()));
        }
        // Reached after success and failure alike, and before the same path is opened for reading.
        CloseGifFile(gif);
        if (encoded) {
            gif = OpenGifFileW(wide.c_str(), GIF_OPEN_READ);
            if (!gif) {
                // Opening to read may also meet the end of the data, for instance in a file cut
                // short by a failed write, but GIF_ERR_CODEC is not accepted here.
                if (GifError() == GIF_ERR_NO_MEMORY || GifError() == GIF_ERR_EOF) shared->failedAsDocumented++;
                else shared->Wrong(where + "open, code " + std::to_string(GifError()));
            } else {
                Received r{&im};
                if (DecodeGifImage(gif, 0, &r, CompareRow, 0)) {
                    // A failed write can leave a file that decodes: only the rows it holds must be right.
                    if (GifError() != GIF_OK) shared->Wrong(where + "decode succeeded with code " + std::to_string(GifError()));
                    else if (r.mismatch) shared->Wrong(where + "decoded rows differ");
                    else shared->succeeded++;
                } else if (Documented(GifError())) {
                    shared->failedAsDocumented++;
                } else {
                    shared->Wrong(where + "decode, code " + std::to_string(GifError()));
                }
                CloseGifFile(gif);
            }
        }
        testing_support::RemoveFile(path);
    }
    shared->done++;
}

}  // namespace

TEST(FaultInjectionThreads, FailuresStayWithTheThreadTheyHit) {
    // Gives the main thread its own record before the baseline is taken; otherwise it could later
    // be counted as a worker's.
    GifError();
    const long records = FrameLiveThreadStates();
    const long blocks = host::OutstandingBlocks();
    Shared shared;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(Worker, t, &shared);
    while (shared.ready < kThreads) std::this_thread::yield();
    // The workers are still waiting for go, so none has ended and the count stands still.
    EXPECT_EQ(records + kThreads, FrameLiveThreadStates());
    shared.go = true;
    // The fixed seed repeats the sequence of faults, but which thread each one hits still depends
    // on scheduling.
    std::mt19937 rng(11);
    int injected = 0;
    while (shared.done < kThreads) {
        // The remainder runs from 0 to 39, so nth runs from 1 to 40 and is never 0.
        long nth = 1 + static_cast<long>(rng() % 40);
        switch (rng() % 3) {
        case 0: host::FailAllocation(nth); break;
        case 1: host::FailRead(nth); break;
        default: host::FailWrite(nth); break;
        }
        ++injected;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The last fault may still be armed when the workers finish; cleared here, it cannot reach a
    // later test.
    host::ClearFaults();
    for (auto &t : threads) t.join();
    // With none wrong, each round adds one to either succeeded or failedAsDocumented, so the two
    // sum to 8 * 60 = 480.
    std::printf("%d threads x %d rounds, %d faults armed: %d clean round trips, %d failures with their documented code, %d wrong\n",
                kThreads, kRounds, injected, shared.succeeded.load(), shared.failedAsDocumented.load(), shared.wrong.load());
    EXPECT_EQ(0, shared.wrong.load()) << shared.firstWrong;
    // Without a failure the run would have tested no error path, and without a success no decoded
    // rows would have been compared.
    EXPECT_GT(shared.failedAsDocumented.load(), 0) << "no fault hit a call";
    EXPECT_GT(shared.succeeded.load(), 0);
    // Ended threads gave back their records; nothing else is left.
    EXPECT_EQ(records, FrameLiveThreadStates());
    EXPECT_EQ(blocks, host::OutstandingBlocks());
    EXPECT_EQ(0, host::OutstandingLocks());
    EXPECT_EQ(0, host::OpenFiles());
}
