// Per-thread records of wingif.dll with real threads under Wine. The DLL is
// loaded with LoadLibrary, so threads can exist before it is loaded:
// - a thread that existed before the load gets its record on its first
//   call, and so does the loading thread;
// - a thread started after the load has its record before it calls
//   anything (the thread attach made it), seen by reading the thread slots;
// - two threads that fail differently read their own codes;
// - the library needs one thread slot, fails to load without it, and
//   gives it back at each unload;
// - an unload frees the records of threads that live on.
#include <gtest/gtest.h>

#include <windows.h>

#include "process_measures_win32.h"
#include "test_files.h"
#include "wingif.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Thread slot indexes a process can have: the 64 of the thread block and
// the 1024 expansion slots.
constexpr DWORD kSlotCount = 64 + 1024;

// Every slot's value on the calling thread. Calls nothing but TlsGetValue,
// so that nothing else fills a slot meanwhile.
void Snapshot(std::vector<void *> *values) {
    for (DWORD i = 0; i < kSlotCount; ++i) (*values)[i] = TlsGetValue(i);
}

// The slots that were empty in before and are filled in after.
std::vector<DWORD> Filled(const std::vector<void *> &before, const std::vector<void *> &after) {
    std::vector<DWORD> filled;
    for (DWORD i = 0; i < kSlotCount; ++i)
        if (!before[i] && after[i]) filled.push_back(i);
    return filled;
}

using GifErrorFn = int(WINAPI *)();
using SetGifErrorFn = int(WINAPI *)(int);
using OpenGifFileWFn = HGLOBAL(WINAPI *)(LPCWSTR, int);
using CloseGifFileFn = int(WINAPI *)(HGLOBAL);

struct Library {
    HMODULE module = nullptr;
    GifErrorFn gifError = nullptr;
    SetGifErrorFn setGifError = nullptr;
    OpenGifFileWFn openGifFileW = nullptr;
    CloseGifFileFn closeGifFile = nullptr;

    bool Load() {
        module = LoadLibraryW(L"wingif.dll");
        if (!module) return false;
        gifError = reinterpret_cast<GifErrorFn>(GetProcAddress(module, "GifError"));
        setGifError = reinterpret_cast<SetGifErrorFn>(GetProcAddress(module, "SetGifError"));
        openGifFileW = reinterpret_cast<OpenGifFileWFn>(GetProcAddress(module, "OpenGifFileW"));
        closeGifFile = reinterpret_cast<CloseGifFileFn>(GetProcAddress(module, "CloseGifFile"));
        return gifError && setGifError && openGifFileW && closeGifFile;
    }
    ~Library() {
        if (module) FreeLibrary(module);
    }
};

// A manual-reset event, set once.
struct Event {
    HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Event() { CloseHandle(handle); }
    void Set() { SetEvent(handle); }
    bool Wait() { return WaitForSingleObject(handle, 120000) == WAIT_OBJECT_0; }
};

}  // namespace

TEST(ThreadsLoad, RecordsComeAtAttachOrOnTheFirstCall) {
    ASSERT_EQ(nullptr, GetModuleHandleW(L"wingif.dll")) << "the DLL must not be loaded yet";
    Library lib;

    // A thread that runs before the load waits for it. (A thread that is
    // created but has not started running yet would still hear the
    // library's thread attach.)
    Event running, loaded, earlyDone;
    std::vector<void *> earlyBefore(kSlotCount), earlyAfter(kSlotCount);
    int earlyCode = -1;
    std::thread early([&] {
        running.Set();
        if (!loaded.Wait()) return;
        Snapshot(&earlyBefore);
        earlyCode = lib.gifError();
        Snapshot(&earlyAfter);
        earlyDone.Set();
    });

    ASSERT_TRUE(running.Wait());
    ASSERT_TRUE(lib.Load());
    // The loading thread: no record until its first call.
    std::vector<void *> before(kSlotCount), after(kSlotCount);
    Snapshot(&before);
    int code = lib.gifError();
    Snapshot(&after);
    EXPECT_EQ(0, code);
    std::vector<DWORD> filled = Filled(before, after);
    ASSERT_EQ(1u, filled.size()) << "the first call should fill exactly the library's slot";
    const DWORD slot = filled[0];

    loaded.Set();
    ASSERT_TRUE(earlyDone.Wait());
    early.join();
    EXPECT_EQ(0, earlyCode);
    EXPECT_EQ(nullptr, earlyBefore[slot]) << "a thread from before the load had a record before its first call";
    EXPECT_NE(nullptr, earlyAfter[slot]) << "the first call made no record";
    EXPECT_NE(after[slot], earlyAfter[slot]) << "two threads share a record";

    // Threads started after the load: the record is there at once, and it
    // is the one the exports use.
    for (int i = 0; i < 4; ++i) {
        void *atStart = nullptr, *afterCall = nullptr;
        int stored = -1, code = -1;
        std::thread late([&] {
            atStart = TlsGetValue(slot);
            code = lib.gifError();
            lib.setGifError(GIF_ERR_PATH);
            afterCall = TlsGetValue(slot);
            if (afterCall) std::memcpy(&stored, afterCall, sizeof stored);  // errorCode leads the record
        });
        late.join();
        EXPECT_NE(nullptr, atStart) << "no record at thread attach";
        EXPECT_EQ(atStart, afterCall) << "the first call replaced the record made at attach";
        EXPECT_EQ(0, code);
        EXPECT_EQ(GIF_ERR_PATH, stored);
    }
    EXPECT_EQ(0, lib.gifError());  // the other threads' codes are theirs
}

TEST(ThreadsLoad, TwoThreadsThatFailDifferentlyReadTheirOwnCodes) {
    Library lib;
    ASSERT_TRUE(lib.Load());
    lib.setGifError(GIF_ERR_COLOR);
    std::wstring missing = testing_support::Widen(testing_support::TempPath("missing.gif"));
    std::string dir = testing_support::TempDir() + "\\";
    std::wstring tooLong = testing_support::Widen(dir + std::string(150 - dir.size(), 'q'));

    // Both fail before either reads its code.
    HANDLE bothFailed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    LONG failed = 0;
    auto failThenRead = [&](const std::wstring &path, int *code) {
        HGLOBAL gif = lib.openGifFileW(path.c_str(), GIF_OPEN_READ);
        lib.closeGifFile(gif);
        if (InterlockedIncrement(&failed) == 2) SetEvent(bothFailed);
        WaitForSingleObject(bothFailed, 120000);
        *code = lib.gifError();
    };
    int codeA = -1, codeB = -1;
    std::thread a(failThenRead, missing, &codeA);
    std::thread b(failThenRead, tooLong, &codeB);
    a.join();
    b.join();
    CloseHandle(bothFailed);
    EXPECT_EQ(GIF_ERR_EOF, codeA);
    EXPECT_EQ(GIF_ERR_PATH, codeB);
    EXPECT_EQ(GIF_ERR_COLOR, lib.gifError());
}

// The lowest thread slot nobody holds.
DWORD LowestFreeSlot() {
    DWORD slot = TlsAlloc();
    TlsFree(slot);
    return slot;
}

// The system DLLs that wingif.dll imports stay loaded, so that only the
// library's own load and unload are measured.
void KeepSystemDllsLoaded() {
    LoadLibraryW(L"user32.dll");
    LoadLibraryW(L"gdi32.dll");
}

TEST(ThreadsLoad, LoadsAndUnloadsKeepNoThreadSlot) {
    ASSERT_EQ(nullptr, GetModuleHandleW(L"wingif.dll"));
    KeepSystemDllsLoaded();
    const DWORD lowest = LowestFreeSlot();
    std::vector<void *> before(kSlotCount), after(kSlotCount);
    for (int cycle = 0; cycle < 20; ++cycle) {
        {
            Library lib;
            ASSERT_TRUE(lib.Load()) << "load " << cycle;
            // The library's slot is the lowest free one, and the only one
            // a first call fills.
            Snapshot(&before);
            ASSERT_EQ(GIF_OK, lib.setGifError(GIF_ERR_EOF)) << "a fresh record each load";
            Snapshot(&after);
            EXPECT_EQ(std::vector<DWORD>{lowest}, Filled(before, after)) << "cycle " << cycle;
        }
        ASSERT_EQ(nullptr, GetModuleHandleW(L"wingif.dll"));
        ASSERT_EQ(lowest, LowestFreeSlot()) << "cycle " << cycle << " kept a thread slot";
    }
}

TEST(ThreadsLoad, WithoutAFreeSlotTheLoadFailsAndOneSlotIsEnough) {
    ASSERT_EQ(nullptr, GetModuleHandleW(L"wingif.dll"));
    KeepSystemDllsLoaded();
    std::vector<DWORD> taken;
    for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;) taken.push_back(slot);
    ASSERT_FALSE(taken.empty());
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadLibraryW(L"wingif.dll"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_DLL_INIT_FAILED), GetLastError());
    TlsFree(taken.back());
    taken.pop_back();
    {
        Library lib;
        EXPECT_TRUE(lib.Load()) << "one free slot should do";
        if (lib.gifError) EXPECT_EQ(GIF_OK, lib.gifError());
    }
    for (DWORD slot : taken) TlsFree(slot);
}

// Unloading while other threads live on frees their records too: 8 threads
// that each call the library after every load leave the heap where it was
// over 5000 load/unload cycles (one record a thread a cycle would be
// hundreds of bytes a cycle).
TEST(ThreadsLoad, UnloadsFreeTheRecordsOfThreadsThatLiveOn) {
    ASSERT_EQ(nullptr, GetModuleHandleW(L"wingif.dll"));
    KeepSystemDllsLoaded();
    constexpr int kThreads = 8, kCycles = 5000, kWarmUp = 50;
    // One go event a thread, so that each calls exactly once a cycle.
    HANDLE go[kThreads];
    for (HANDLE &e : go) e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE done = CreateSemaphoreW(nullptr, 0, kThreads, nullptr);
    std::atomic<SetGifErrorFn> call{nullptr};
    std::atomic<bool> stop{false};
    std::atomic<int> wrongCodes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (WaitForSingleObject(go[t], 120000) == WAIT_OBJECT_0 && !stop) {
                // A fresh record each load: the code starts at 0.
                if (call.load()(GIF_ERR_PATH) != GIF_OK) ++wrongCodes;
                ReleaseSemaphore(done, 1, nullptr);
            }
        });
    auto cycle = [&] {
        Library lib;
        if (!lib.Load()) return false;
        call = lib.setGifError;
        for (HANDLE e : go) SetEvent(e);
        for (int t = 0; t < kThreads; ++t)
            if (WaitForSingleObject(done, 120000) != WAIT_OBJECT_0) return false;
        return true;
    };
    bool ok = true;
    for (int i = 0; i < kWarmUp && ok; ++i) ok = cycle();
    const long long heap = testing_support::HeapBytesInUse();
    for (int i = 0; i < kCycles && ok; ++i) ok = cycle();
    const long long growth = testing_support::HeapBytesInUse() - heap;
    stop = true;
    for (HANDLE e : go) SetEvent(e);
    for (auto &t : threads) t.join();
    for (HANDLE e : go) CloseHandle(e);
    CloseHandle(done);
    ASSERT_TRUE(ok);
    EXPECT_EQ(0, wrongCodes.load());
    std::printf("%d load/unload cycles with %d live threads: heap bytes %+lld\n", kCycles, kThreads, growth);
    EXPECT_LT(growth, 8LL * kCycles);
}
