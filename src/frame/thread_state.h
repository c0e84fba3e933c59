// The calling thread's record: its last error code and the LZW coder's
// working state. One record per thread, reached through one thread slot.
#pragma once

#include <windows.h>
#include <stdint.h>

#pragma pack(push, 1)
struct ThreadState {
    int32_t errorCode;          // outcome of the thread's last operation
    uint16_t *hashCodes;        // encoder: code of each hash slot
    uint16_t *prefixes;         // prefix code of each string
    uint8_t *suffixes;          // last pixel of each string
    uint8_t *stack;             // decoder: pixels of the string being expanded
    uint32_t bitBuffer;         // code bits in transit, oldest at bit 0
    int32_t bitCount;           // valid bits in bitBuffer
    int32_t codeSize;           // current code width
    int32_t pixelBitCount;      // valid bits in pixelAccumulator
    uint16_t pixelAccumulator;  // pixels narrower than a byte in transit
    uint16_t maxCode;           // (1 << codeSize) - 1
};
#pragma pack(pop)

static_assert(sizeof(ThreadState) == 24 + 4 * sizeof(void *), "ThreadState is packed without gaps");

// Empties the coder's code bits and packed pixels at the start of an image.
inline void ClearCodingBits(ThreadState *state) {
    state->bitBuffer = 0;
    state->bitCount = 0;
    state->pixelBitCount = 0;
    state->pixelAccumulator = 0;
}

// The calling thread's record, created on first use. Null only when no
// record can be allocated or stored; every export then fails without
// touching memory.
ThreadState *GetThreadState();

// The row area of the decode or encode running on this thread (null, 0
// when none runs), so that the exported line callbacks, which the codec
// calls with it, never move more bytes than it holds.
void SetCodecRowArea(const uint8_t *row, uint32_t bytes);
// Bytes a line callback may move at line: the row area's size when line
// is the row area of the codec running on this thread, else UINT32_MAX.
uint32_t CodecRowRoom(const void *line);

// The thread's reusable working buffer (see thread_scratch.h), kept with
// its record and freed with it.
struct ThreadScratch {
    uint8_t *bytes;   // null until first used
    uint32_t size;
    bool busy;        // an operation holds it
};
ThreadScratch *ScratchOf(ThreadState *state);

// Sets the calling thread's error code; does nothing without a record.
void SetThreadError(int code);

// The system's error behind an export's failure. The file calls keep the
// error of the first one that fails (io::, common/file_io.h), since the
// calls that follow a failure (unlocking, freeing, deleting a partial
// file, restoring the cursor) change GetLastError(); an export that
// opens files holds a SystemErrorReport for its whole body, which leaves
// the kept error in GetLastError() as the export returns: 0 when no file
// call failed. Neither changes GetLastError() on the way, and
// GetThreadState() does not either.
void KeepSystemError(DWORD error);   // the first non-zero one since the report began

class SystemErrorReport {
public:
    SystemErrorReport();
    ~SystemErrorReport();
    SystemErrorReport(const SystemErrorReport &) = delete;
    SystemErrorReport &operator=(const SystemErrorReport &) = delete;
};

// The library's process and thread notifications. DllMain calls them on
// Windows; the native stand-in calls them from its load/unload and
// thread-exit hooks. processEnding: the process exits (DLL_PROCESS_DETACH
// with a non-null reserved argument); otherwise the library is unloaded
// while the process goes on, and every thread's record is freed.
BOOL FrameProcessAttach();
void FrameProcessDetach(bool processEnding);
void FrameThreadAttach();
void FrameThreadDetach();

#ifndef _WIN32
// Records allocated and not yet freed, over all threads (native tree only,
// for tests that check that thread ends and unloads free them).
long FrameLiveThreadStates();
#endif
