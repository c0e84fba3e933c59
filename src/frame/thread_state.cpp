// Per-thread records: one thread slot for the process, one zero-filled
// ThreadState per thread, created at thread attach or on first use. Every
// record is also on one list, so that an unload while the process goes on
// frees the records of threads that are still alive.
#include "frame/thread_state.h"
#include "frame/thread_scratch.h"

#include <atomic>

#ifndef _WIN32
// Pulls the native load/unload hooks into every program that uses the core.
extern int gWingifNativeLoadAnchor;
__attribute__((used)) int *gWingifNativeLoadAnchorUse = &gWingifNativeLoadAnchor;
#endif

namespace {

// The one value that all threads share: written only by the process
// notifications.
DWORD gSlot = TLS_OUT_OF_INDEXES;

// The slot holds the address of `state`, which leads the record, so that
// a thread's slot value is its ThreadState.
struct Record {
    ThreadState state;
    Record *previous;
    Record *next;
    const uint8_t *codecRow;  // the running decode's or encode's row area
    uint32_t codecRowBytes;
    ThreadScratch scratch;
    DWORD systemError;        // kept by KeepSystemError for the running export
};

// All live records. Thread attach and detach run under the loader's lock,
// but a first call on a thread from before the load does not: a spin lock
// held for a few pointer writes guards the list. Nothing else is locked.
Record *gRecords = nullptr;
std::atomic_flag gRecordsBusy = ATOMIC_FLAG_INIT;

struct RecordsLock {
    RecordsLock() {
        while (gRecordsBusy.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~RecordsLock() { gRecordsBusy.clear(std::memory_order_release); }
};

void Link(Record *record) {
    RecordsLock lock;
    record->previous = nullptr;
    record->next = gRecords;
    if (gRecords) gRecords->previous = record;
    gRecords = record;
}

void Unlink(Record *record) {
    RecordsLock lock;
    if (record->previous) record->previous->next = record->next;
    else gRecords = record->next;
    if (record->next) record->next->previous = record->previous;
}

#ifndef _WIN32
std::atomic<long> gLiveRecords{0};
void CountRecord(long delta) { gLiveRecords += delta; }
#else
void CountRecord(long) {}
#endif

// A fresh record for the calling thread, stored in its slot; null when it
// cannot be allocated or stored (nothing is kept then).
ThreadState *CreateRecord() {
    auto *record = static_cast<Record *>(GlobalAlloc(GPTR, sizeof(Record)));
    if (!record) return nullptr;
    if (!TlsSetValue(gSlot, &record->state)) {
        GlobalFree(record);
        return nullptr;
    }
    Link(record);
    CountRecord(1);
    return &record->state;
}

void FreeRecord(Record *record) {
    ReleaseThreadScratch(&record->scratch);
    GlobalFree(record);
    CountRecord(-1);
}

}  // namespace

BOOL FrameProcessAttach() {
    gSlot = TlsAlloc();
    return gSlot != TLS_OUT_OF_INDEXES;
}

void FrameProcessDetach(bool processEnding) {
    if (gSlot == TLS_OUT_OF_INDEXES) return;
    // At process exit the other threads are gone (one may have died holding
    // the list's lock) and the system takes all memory back: nothing to free.
    if (!processEnding) {
        RecordsLock lock;
        for (Record *record = gRecords, *next; record; record = next) {
            next = record->next;
            FreeRecord(record);
        }
        gRecords = nullptr;
        TlsSetValue(gSlot, nullptr);
    }
    TlsFree(gSlot);
    gSlot = TLS_OUT_OF_INDEXES;
}

void FrameThreadAttach() {
    if (gSlot == TLS_OUT_OF_INDEXES || TlsGetValue(gSlot)) return;
    // A thread whose record cannot be made now gets another try on its
    // first call.
    CreateRecord();
}

void FrameThreadDetach() {
    if (gSlot == TLS_OUT_OF_INDEXES) return;
    if (auto *state = static_cast<ThreadState *>(TlsGetValue(gSlot))) {
        TlsSetValue(gSlot, nullptr);
        auto *record = reinterpret_cast<Record *>(state);
        Unlink(record);
        FreeRecord(record);
    }
}

ThreadScratch *ScratchOf(ThreadState *state) { return &reinterpret_cast<Record *>(state)->scratch; }

ThreadState *GetThreadState() {
    if (gSlot == TLS_OUT_OF_INDEXES) return nullptr;
    // TlsGetValue clears the thread's last error; the caller's stays (a
    // file call's error that the caller reads next, or the one an export
    // left for its caller before GifError).
    const DWORD lastError = GetLastError();
    auto *state = static_cast<ThreadState *>(TlsGetValue(gSlot));
    // A thread that existed before the load, or the loading thread itself.
    if (!state) state = CreateRecord();
    SetLastError(lastError);
    return state;
}

namespace {

// The calling thread's record when it has one; none is created here, so
// that a report never takes the place of an export's own first call.
Record *ExistingRecord() {
    if (gSlot == TLS_OUT_OF_INDEXES) return nullptr;
    const DWORD lastError = GetLastError();
    auto *record = static_cast<Record *>(TlsGetValue(gSlot));
    SetLastError(lastError);
    return record;
}

}  // namespace

void KeepSystemError(DWORD error) {
    Record *record = ExistingRecord();
    if (record && error != 0 && record->systemError == 0) record->systemError = error;
}

// A new record starts with nothing kept.
SystemErrorReport::SystemErrorReport() {
    if (Record *record = ExistingRecord()) record->systemError = 0;
}

SystemErrorReport::~SystemErrorReport() {
    const Record *record = ExistingRecord();
    SetLastError(record ? record->systemError : 0);
}

void SetCodecRowArea(const uint8_t *row, uint32_t bytes) {
    if (ThreadState *state = GetThreadState()) {
        auto *record = reinterpret_cast<Record *>(state);
        record->codecRow = row;
        record->codecRowBytes = bytes;
    }
}

uint32_t CodecRowRoom(const void *line) {
    if (gSlot == TLS_OUT_OF_INDEXES || !line) return UINT32_MAX;
    const auto *record = static_cast<const Record *>(TlsGetValue(gSlot));
    if (!record || record->codecRow != line) return UINT32_MAX;
    return record->codecRowBytes;
}

void SetThreadError(int code) {
    if (ThreadState *state = GetThreadState()) state->errorCode = code;
}

#ifndef _WIN32
long FrameLiveThreadStates() { return gLiveRecords.load(); }
#endif
