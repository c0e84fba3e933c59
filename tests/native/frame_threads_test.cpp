// Thread records over the native stand-in: created on a thread's first
// call, one per thread, freed when the thread ends or the library unloads;
// a thread without a record is refused without harm.
#include <gtest/gtest.h>

#include "frame/thread_state.h"
#include "test_files.h"
#include "wingif.h"
#include "wingif_host.h"

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using testing_support::Widen;

namespace {

void OnNewThread(const std::function<void()> &body) { std::thread(body).join(); }

// Holds each arriving thread until all have arrived.
class Rendezvous {
public:
    explicit Rendezvous(int count) : waiting_(count) {}
    void ArriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (--waiting_ == 0) all_.notify_all();
        all_.wait(lock, [&] { return waiting_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable all_;
    int waiting_;
};

std::string MissingFile() { return testing_support::TempPath("missing.gif"); }

// A path of 150 characters: refused with GIF_ERR_PATH.
std::string TooLongPath() {
    std::string dir = testing_support::TempDir() + "/";
    return dir + std::string(150 - dir.size(), 'p');
}

}  // namespace

TEST(FrameThreads, FirstCallMakesTheRecordAndTheThreadsEndFreesIt) {
    GifError();
    const long records = FrameLiveThreadStates();
    const long blocks = host::OutstandingBlocks();
    OnNewThread([&] {
        EXPECT_EQ(records, FrameLiveThreadStates());  // nothing at thread start
        EXPECT_EQ(GIF_OK, GifError());
        EXPECT_EQ(records + 1, FrameLiveThreadStates());
        EXPECT_EQ(GIF_OK, SetGifError(GIF_ERR_EOF));
        EXPECT_EQ(records + 1, FrameLiveThreadStates());  // one record per thread
    });
    EXPECT_EQ(records, FrameLiveThreadStates());
    EXPECT_EQ(blocks, host::OutstandingBlocks());

    // Many short threads leave nothing behind.
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) threads.emplace_back([i] { SetGifError(i % 12); });
    for (auto &t : threads) t.join();
    EXPECT_EQ(records, FrameLiveThreadStates());
    EXPECT_EQ(blocks, host::OutstandingBlocks());
}

TEST(FrameThreads, TheAccessorIsALookupOnceTheRecordExists) {
    ThreadState *state = GetThreadState();
    ASSERT_NE(nullptr, state);
    const long allocations = host::AllocationCalls();
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(state, GetThreadState());
    EXPECT_EQ(allocations, host::AllocationCalls());
}

TEST(FrameThreads, TwoThreadsThatFailDifferentlyReadTheirOwnCodes) {
    SetGifError(GIF_ERR_COLOR);
    Rendezvous bothFailed(2);
    int codeA = -1, codeB = -1;
    std::thread a([&] {
        EXPECT_EQ(nullptr, OpenGifFileW(Widen(MissingFile()).c_str(), GIF_OPEN_READ));
        bothFailed.ArriveAndWait();
        codeA = GifError();
    });
    std::thread b([&] {
        EXPECT_EQ(nullptr, OpenGifFileW(Widen(TooLongPath()).c_str(), GIF_OPEN_READ));
        bothFailed.ArriveAndWait();
        codeB = GifError();
    });
    a.join();
    b.join();
    EXPECT_EQ(GIF_ERR_EOF, codeA);
    EXPECT_EQ(GIF_ERR_PATH, codeB);
    EXPECT_EQ(GIF_ERR_COLOR, GifError());
    SetGifError(GIF_OK);
}

TEST(FrameThreads, ARecordThatCannotBeHadRefusesEveryCallHarmlessly) {
    const long records = FrameLiveThreadStates();
    const long blocks = host::OutstandingBlocks();
    // The record's allocation fails, then storing it in the slot fails.
    for (void (*fail)(long) : {&host::FailAllocation, &host::FailSlotStore}) {
        OnNewThread([&] {
            auto without = [&](auto call) {
                fail(1);
                auto result = call();
                host::ClearFaults();
                return result;
            };
            EXPECT_EQ(GIF_ERR_NO_MEMORY, without([] { return GifError(); }));
            EXPECT_EQ(GIF_ERR_NO_MEMORY, without([] { return SetGifError(GIF_ERR_EOF); }));
            char buffer[GIF_ERROR_MESSAGE_SIZE];
            std::memset(buffer, 0x5A, sizeof buffer);
            host::ResetWindows();
            // An unknown code needs the thread's code: nothing to give.
            EXPECT_EQ(nullptr, without([&] { return GifErrorString(buffer, 99); }));
            EXPECT_EQ(nullptr, without([&] { return GifErrorString(nullptr, 99); }));
            EXPECT_EQ(0x5A, buffer[0]);
            EXPECT_TRUE(host::Windows().messageBoxes.empty());
            EXPECT_EQ(records, FrameLiveThreadStates());
            EXPECT_EQ(blocks, host::OutstandingBlocks());
            // A known code needs no record.
            EXPECT_STREQ("Not enough memory.", GifErrorString(buffer, GIF_ERR_NO_MEMORY));
            host::ClearFaults();
            // The next call that can have a record gets a fresh one: the
            // refused SetGifError stored nothing.
            EXPECT_EQ(GIF_OK, GifError());
            EXPECT_EQ(records + 1, FrameLiveThreadStates());
        });
    }
    EXPECT_EQ(records, FrameLiveThreadStates());
    EXPECT_EQ(blocks, host::OutstandingBlocks());
}

TEST(FrameThreads, UnloadFreesEveryThreadsRecordAndALoadWithoutSlotFails) {
    SetGifError(GIF_ERR_EOF);
    const long records = FrameLiveThreadStates();
    // Three threads with records live on across the unload.
    constexpr int kLiving = 3;
    Rendezvous called(kLiving + 1), unloaded(kLiving + 1);
    std::vector<std::thread> living;
    for (int i = 0; i < kLiving; ++i)
        living.emplace_back([&] {
            SetGifError(GIF_ERR_PATH);
            called.ArriveAndWait();
            unloaded.ArriveAndWait();
        });
    called.ArriveAndWait();
    EXPECT_EQ(records + kLiving, FrameLiveThreadStates());
    host::LibraryUnload();
    EXPECT_EQ(0, FrameLiveThreadStates());
    unloaded.ArriveAndWait();
    for (auto &t : living) t.join();  // their ends free nothing twice
    EXPECT_EQ(0, FrameLiveThreadStates());
    // Without a slot every call is refused.
    EXPECT_EQ(GIF_ERR_NO_MEMORY, GifError());
    EXPECT_EQ(nullptr, OpenGifFileW(Widen(MissingFile()).c_str(), GIF_OPEN_CREATE));

    // No slot left: the library refuses to load.
    std::vector<DWORD> taken;
    for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;) taken.push_back(slot);
    EXPECT_FALSE(host::LibraryLoad());
    EXPECT_EQ(GIF_ERR_NO_MEMORY, GifError());
    for (DWORD slot : taken) TlsFree(slot);

    ASSERT_TRUE(host::LibraryLoad());
    EXPECT_EQ(GIF_OK, GifError());  // a fresh record
    EXPECT_EQ(1, FrameLiveThreadStates());
}
