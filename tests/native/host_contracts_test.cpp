// The native kernel stand-in keeps the contracts of the Win32 calls that
// the core relies on: file sharing and creation, movable memory with lock
// counts, thread slots and their exit hook, code page conversion, and the
// failures a test can inject.
#include <gtest/gtest.h>

#include "frame/thread_state.h"
#include "test_files.h"
#include "wingif.h"
#include "wingif_host.h"

#include <windows.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
// Set only when the AddressSanitizer build also brings in the leak checker's header. The feature
// test sits inside its own #if because a compiler without __has_feature could not parse it on the
// same line as defined().
#define WINGIF_HAVE_LSAN 1
#endif
#endif

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

using testing_support::Bytes;
using testing_support::WideString;
using testing_support::Widen;

namespace {

// The caller owns the returned handle and has to close it, since several tests end by expecting
// host::OpenFiles() to be 0. The default disposition opens only a file that already exists.
HANDLE Open(const std::string &path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
    return CreateFileW(Widen(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A failed write is recorded as a test failure but does not stop the test, and the path is
// returned either way.
std::string FileWith(const Bytes &bytes) {
    std::string path = testing_support::TempPath("file.bin");
    EXPECT_TRUE(testing_support::WriteFileBytes(path, bytes));
    return path;
}

constexpr DWORD kRead = GENERIC_READ, kWrite = GENERIC_WRITE;
constexpr DWORD kShareRead = FILE_SHARE_READ, kShareBoth = FILE_SHARE_READ | FILE_SHARE_WRITE;

}  // namespace

TEST(HostFiles, SharingFollowsTheWindowsRules) {
    struct Case {
        const char *name;
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool secondOpens;
    };
    // Sharing has to agree in both directions. In the third row the first handle shares
    // everything, yet the second open is refused because it shares nothing while a reader is
    // already there. In the fifth row the writer is refused because the first handle shares only
    // reading.
    const Case cases[] = {
        {"exclusive read, then shared read", kRead, 0, kRead, kShareBoth, false},
        {"exclusive write, then exclusive read", kWrite, 0, kRead, 0, false},
        {"shared read, then exclusive read", kRead, kShareBoth, kRead, 0, false},
        {"shared reads", kRead, kShareRead, kRead, kShareRead, true},
        {"read sharing read, then write", kRead, kShareRead, kWrite, kShareRead, false},
        {"write sharing both, then read sharing both", kWrite, kShareBoth, kRead, kShareBoth, true},
        {"no data access ignores an exclusive open", kRead, 0, 0, 0, true},
    };
    std::string path = FileWith({1, 2, 3});
    for (const Case &c : cases) {
        HANDLE first = Open(path, c.firstAccess, c.firstShare);
        ASSERT_NE(INVALID_HANDLE_VALUE, first) << c.name;
        HANDLE second = Open(path, c.secondAccess, c.secondShare);
        EXPECT_EQ(c.secondOpens, second != INVALID_HANDLE_VALUE) << c.name;
        if (second == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError()) << c.name;
        } else {
            CloseHandle(second);
        }
        // The first handle has to stay open through the second attempt, and has to be gone before
        // the next row, because all rows use the same path.
        CloseHandle(first);
    }
    // Once the exclusive handle is closed, the file opens again.
    HANDLE first = Open(path, kRead, 0);
    CloseHandle(first);
    HANDLE again = Open(path, kRead, 0);
    EXPECT_NE(INVALID_HANDLE_VALUE, again);
    CloseHandle(again);
    EXPECT_EQ(0, host::OpenFiles());
}

TEST(HostFiles, CreateNewNeverTouchesAnExistingFile) {
    std::string path = FileWith({7, 7, 7});
    // Even while the file is open exclusively, the answer is "exists".
    HANDLE holder = Open(path, kRead, 0);
    // The holder shares nothing, so a sharing check made before the existence check would give
    // ERROR_SHARING_VIOLATION here instead.
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(path, kWrite, 0, CREATE_NEW));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), GetLastError());
    CloseHandle(holder);
    // The same refusal with no handle open shows that it comes from the existing file alone.
    // Reading the bytes back then shows that neither attempt truncated it.
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(path, kWrite, 0, CREATE_NEW));
    Bytes kept;
    ASSERT_TRUE(testing_support::ReadFileBytes(path, &kept));
    EXPECT_EQ((Bytes{7, 7, 7}), kept);

    std::string fresh = testing_support::TempPath("fresh.bin");
    HANDLE created = Open(fresh, kWrite, 0, CREATE_NEW);
    ASSERT_NE(INVALID_HANDLE_VALUE, created);
    CloseHandle(created);
    EXPECT_TRUE(testing_support::FileExists(fresh));

    std::string inMissingFolder = testing_support::TempDir() + "/no-such-folder/x.gif";
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(inMissingFolder, kWrite, 0, CREATE_NEW));
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(testing_support::TempPath("missing"), kRead, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS, which Open does not pass.
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(testing_support::TempDir(), kRead, 0));  // a folder
    EXPECT_EQ(0, host::OpenFiles());
}

TEST(HostFiles, ReadsWritesAndSeeks) {
    std::string path = testing_support::TempPath("rw.bin");
    HANDLE file = Open(path, kRead | kWrite, 0, CREATE_NEW);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, data, sizeof data, &done, nullptr));
    EXPECT_EQ(10u, done);
    // The write left the position at 10. Moving it to 3 leaves 7 bytes, so the 16-byte read below
    // reports 7 and its first byte is 3.
    EXPECT_EQ(3u, SetFilePointer(file, 3, nullptr, FILE_BEGIN));
    uint8_t back[16] = {};
    ASSERT_TRUE(ReadFile(file, back, sizeof back, &done, nullptr));
    EXPECT_EQ(7u, done);  // a short read at the end is no failure
    EXPECT_EQ(3, back[0]);
    // At the end of the file ReadFile still succeeds, so a caller has to recognise the end by the
    // count of 0 and not by the return value.
    ASSERT_TRUE(ReadFile(file, back, sizeof back, &done, nullptr));
    EXPECT_EQ(0u, done);
    EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(file, -1, nullptr, FILE_BEGIN));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NEGATIVE_SEEK), GetLastError());
    // Counted from the end, 10 - 2 = 8, so the result does not depend on where the refused seek
    // left the position.
    EXPECT_EQ(8u, SetFilePointer(file, -2, nullptr, FILE_END));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_FALSE(CloseHandle(file));  // closed handles are refused, not reused
    EXPECT_FALSE(ReadFile(file, back, 1, &done, nullptr));
}

TEST(HostMemory, MovableBlocksCountTheirLocks) {
    // Blocks are counted against this baseline, so any that were allocated earlier do not disturb
    // the test.
    const long blocks = host::OutstandingBlocks();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(blocks + 1, host::OutstandingBlocks());
    auto *first = static_cast<uint8_t *>(GlobalLock(block));
    ASSERT_NE(nullptr, first);
    EXPECT_NE(static_cast<void *>(first), block);  // a handle, not an address
    for (int i = 0; i < 64; ++i) ASSERT_EQ(0, first[i]);
    // A second lock gives the same address and raises the count to 2, so two unlocks are needed to
    // release the block.
    EXPECT_EQ(first, GlobalLock(block));
    // GlobalFlags returns the lock count together with other flags, and the mask keeps just the
    // count.
    EXPECT_EQ(2u, GlobalFlags(block) & GMEM_LOCKCOUNT);
    EXPECT_EQ(2, host::OutstandingLocks());
    EXPECT_TRUE(GlobalUnlock(block));  // still locked once
    // GlobalUnlock returns FALSE both when the last lock goes and when it fails, so only the last
    // error tells them apart. Planting 1 first proves that the call itself wrote ERROR_SUCCESS.
    SetLastError(1);
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());  // now unlocked
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_LOCKED), GetLastError());
    EXPECT_EQ(0, host::OutstandingLocks());
    // GlobalFree reports success with null and failure by handing the handle back, which is why
    // the two calls expect opposite results.
    EXPECT_EQ(nullptr, GlobalFree(block));
    EXPECT_EQ(block, GlobalFree(block));  // a freed handle is refused
    EXPECT_EQ(nullptr, GlobalLock(block));
    EXPECT_EQ(static_cast<UINT>(GMEM_INVALID_HANDLE), GlobalFlags(block));
    EXPECT_EQ(blocks, host::OutstandingBlocks());

    // A movable block of no bytes is discarded: it has no memory to lock.
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(nullptr, GlobalLock(empty));
    EXPECT_TRUE(GlobalFlags(empty) & GMEM_DISCARDED);
    GlobalFree(empty);
}

TEST(HostMemory, LeakSanitizerSeesABlockNobodyFrees) {
#ifndef WINGIF_HAVE_LSAN
    GTEST_SKIP() << "built without the sanitizers";
#else
    // The recoverable check returns nonzero on leaks and lets the program go on, so it can run
    // three times here. Starting from 0 ties the later report to the two blocks lost below.
    ASSERT_EQ(0, __lsan_do_recoverable_leak_check()) << "leaks before the test";
    // The handles are kept disguised, as a lost handle would be.
    constexpr uintptr_t kMask = 0x5A5A5A5A;
    // The leak checker treats a block as reachable while it finds a pointer to it in live memory.
    // The XORed value is no such pointer, and a second XOR with the same mask restores the handle
    // for freeing.
    uintptr_t movable = reinterpret_cast<uintptr_t>(GlobalAlloc(GHND, 100)) ^ kMask;
    uintptr_t fixed = reinterpret_cast<uintptr_t>(GlobalAlloc(GPTR, 100)) ^ kMask;
    fprintf(stderr, "two blocks are lost on purpose; the leak report below is expected\n");
    EXPECT_NE(0, __lsan_do_recoverable_leak_check());
    GlobalFree(reinterpret_cast<HGLOBAL>(movable ^ kMask));
    GlobalFree(reinterpret_cast<HGLOBAL>(fixed ^ kMask));
    EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
#endif
}

TEST(HostMemory, ReallocationMovesOnlyWhatMayMove) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4);
    // The block stays locked after this copy, and the next two reallocations depend on that.
    std::memcpy(GlobalLock(block), "abcd", 4);
    // Locked, without GMEM_MOVEABLE: it may only change in place.
    EXPECT_EQ(nullptr, GlobalReAlloc(block, 4096, GMEM_ZEROINIT));
    // GMEM_MOVEABLE lets even a locked block move. The handle stays the same but an address from
    // an earlier lock may no longer hold, so the data is locked afresh before it is checked.
    EXPECT_EQ(block, GlobalReAlloc(block, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT));
    GlobalUnlock(block);
    EXPECT_EQ(block, GlobalReAlloc(block, 8192, GMEM_ZEROINIT));  // unlocked: free to move
    EXPECT_EQ(8192u, GlobalSize(block));
    auto *data = static_cast<uint8_t *>(GlobalLock(block));
    EXPECT_EQ(0, std::memcmp(data, "abcd", 4));
    for (int i = 4; i < 8192; ++i) ASSERT_EQ(0, data[i]) << i;
    GlobalUnlock(block);
    // A refused reallocation leaves the old block intact and still owned by the caller, so it has
    // to be freed afterwards.
    EXPECT_EQ(nullptr, GlobalReAlloc(block, 0x80000000u, GMEM_MOVEABLE));  // more than a 32-bit process has
    EXPECT_EQ(nullptr, GlobalFree(block));
}

TEST(HostFaults, TheNthCallFailsOnceAndOnlyIt) {
    // Both members are plain function pointers, so the lambdas in the table cannot capture
    // anything.
    struct Site {
        const char *name;
        void (*arm)(long);
        bool (*call)();
    };
    // Static locals can be used in a lambda without a capture, which lets the call sites share
    // this file and block.
    static HANDLE file;
    static HGLOBAL block;
    // The block is movable and never locked, so the reallocation site can grow it by 8 bytes a
    // call without its handle changing.
    block = GlobalAlloc(GHND, 8);
    std::string path = FileWith(Bytes(64, 1));
    file = Open(path, kRead | kWrite, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    const Site sites[] = {
        {"allocation", host::FailAllocation,
         [] {
             HGLOBAL h = GlobalAlloc(GHND, 8);
             GlobalFree(h);
             return h != nullptr;
         }},
        {"reallocation", host::FailAllocation,
         [] { return GlobalReAlloc(block, GlobalSize(block) + 8, GMEM_ZEROINIT) != nullptr; }},
        {"run-time allocation", host::FailRuntimeAllocation,
         [] {
             void *p = host::RuntimeCalloc(4, 2);
             host::RuntimeFree(p);
             return p != nullptr;
         }},
        {"read", host::FailRead,
         [] {
             uint8_t b;
             DWORD n;
             return ReadFile(file, &b, 1, &n, nullptr) != FALSE;
         }},
        {"write", host::FailWrite,
         [] {
             DWORD n;
             return WriteFile(file, "x", 1, &n, nullptr) != FALSE;
         }},
        {"slot store", host::FailSlotStore,
         [] {
             DWORD slot = TlsAlloc();
             // The address of file serves only as a value that is not null. The result is kept so
             // that the slot can be freed whether or not the store failed.
             bool ok = TlsSetValue(slot, &file) != FALSE;
             TlsFree(slot);
             return ok;
         }},
    };
    for (const Site &s : sites) {
        // Armed with 3, calls 1 and 2 pass, call 3 fails and call 4 passes again. This works only
        // if each site reaches the counted function once per call.
        s.arm(3);
        EXPECT_TRUE(s.call()) << s.name << " 1";
        EXPECT_TRUE(s.call()) << s.name << " 2";
        EXPECT_FALSE(s.call()) << s.name << " 3";
        EXPECT_TRUE(s.call()) << s.name << " 4";
        // Armed with 1, the very next call would fail, so its success shows that ClearFaults
        // disarmed the fault. It also leaves nothing armed for the next site.
        s.arm(1);
        host::ClearFaults();
        EXPECT_TRUE(s.call()) << s.name << " cleared";
    }
    CloseHandle(file);
    GlobalFree(block);
}

TEST(HostThreads, SlotsArePerThreadAndEmptyWhenReallocated) {
    DWORD slot = TlsAlloc();
    ASSERT_NE(TLS_OUT_OF_INDEXES, slot);
    int value = 0;
    ASSERT_TRUE(TlsSetValue(slot, &value));
    EXPECT_EQ(&value, TlsGetValue(slot));
    std::thread([&] { EXPECT_EQ(nullptr, TlsGetValue(slot)); }).join();

    // Free and allocate again: every thread's value is gone.
    int other = 0;
    std::mutex m;
    std::condition_variable cv;
    bool stored = false, reallocated = false;
    // The holder has to store its value, stay alive while the slot is freed and allocated again,
    // and only then look. The two flags under the mutex enforce that order.
    std::thread holder([&] {
        TlsSetValue(slot, &other);
        std::unique_lock<std::mutex> lock(m);
        stored = true;
        cv.notify_all();
        // Waiting releases the mutex so that the main thread can go on, and the predicate guards
        // against spurious wakeups.
        cv.wait(lock, [&] { return reallocated; });
        EXPECT_EQ(nullptr, TlsGetValue(slot)) << "another thread's value survived TlsFree";
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return stored; });
        EXPECT_TRUE(TlsFree(slot));
        EXPECT_FALSE(TlsFree(slot));
        // Null is also what an empty but valid slot gives, so the last error is needed to show
        // that the index was refused.
        EXPECT_EQ(nullptr, TlsGetValue(slot));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
        // Getting the same index back matters, because the holder reads that number again and
        // would otherwise be looking at a different slot.
        EXPECT_EQ(slot, TlsAlloc());  // the lowest free index comes back
        EXPECT_EQ(nullptr, TlsGetValue(slot));
        reallocated = true;
        cv.notify_all();
    }
    // The holder uses the mutex, the condition variable and other by reference, so it has to end
    // before they go out of scope.
    holder.join();
    TlsFree(slot);
}

namespace {
std::atomic<int> gExits{0};
void CountExit() {
    gExits++;
    FrameThreadDetach();  // the library still hears of the thread's end
}
}  // namespace

TEST(HostThreads, TheExitHookRunsForThreadsThatStoredAValue) {
    // This replaces FrameThreadDetach as the hook, so the last line of the test puts it back for
    // the tests that follow.
    host::SetThreadExitHook(&CountExit);
    std::thread([] {}).join();
    EXPECT_EQ(0, gExits.load());
    // GifError makes the library store a value for this thread, unlike the empty thread above, so
    // the count goes from 0 to 1. The join ensures that the thread has ended before the count is
    // read.
    std::thread([] { GifError(); }).join();
    EXPECT_EQ(1, gExits.load());
    host::SetThreadExitHook(&FrameThreadDetach);
}

TEST(HostStrings, TheAnsiCodePageIsUtf8) {
    struct Case {
        const char *name;
        std::string source;
        std::u16string wide;
    };
    // Lengths count 16-bit units, so the four-byte character becomes a surrogate pair and n is 2.
    // The stray 0xFF turns into U+FFFD and the text after it is kept. Its literal is split so that
    // the b is not read as another hex digit.
    const Case cases[] = {
        {"ascii", "a.gif", u"a.gif"},
        {"two bytes", "\xC3\xBC", u"\u00FC"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"stray byte", "a\xFF" "b", u"a\uFFFD" "b"},
    };
    for (const Case &c : cases) {
        WCHAR out[16];
        // Filling every byte with 0x5A makes an untouched unit read 0x5A5A, which shows below
        // whether anything was written past the n converted units.
        std::memset(out, 0x5A, sizeof out);
        int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, c.source.data(), static_cast<int>(c.source.size()), out, 16);
        ASSERT_EQ(static_cast<int>(c.wide.size()), n) << c.name;
        EXPECT_EQ(0, std::memcmp(out, c.wide.data(), n * sizeof(WCHAR))) << c.name;
        EXPECT_EQ(0x5A5A, out[n]) << c.name << ": no terminator for an explicit length";
    }
    WCHAR small[2];
    // Three units do not fit into two, and the call returns 0 instead of a shortened count.
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "abc", 3, small, 2));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(3, MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 0));  // the size needed
}
