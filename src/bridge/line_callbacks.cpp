// The exported line callbacks that move decoded or encoded rows between
// the codec and a Windows bitmap (SetDIBLine, GetDIBLine) or a DIB's pixel
// array in memory (DllFlushGifLineDIB, DllFillGifLineDIB). GIF row 0 is
// the top row; bitmaps and DIBs here are bottom-up, so row r goes to scan
// line height - 1 - r. None of them stops the codec or reports an error:
// a row they cannot place is skipped.
#include <windows.h>
#include <stdint.h>
#include <string.h>

#include "common/global_memory.h"
#include "frame/thread_state.h"
#include "wingif.h"

namespace {

// The callbacks always let the codec go on.
constexpr int kLineContinue = 0;

// Scan line of GIF row row in a bottom-up image of height scan lines, or
// -1 when the row lies outside it (a caller's context that does not match
// its image must not send a write elsewhere).
int64_t BottomUpScanLine(int row, int64_t height) {
    if (row < 0 || row >= height) return -1;
    return height - 1 - row;
}

// Bytes of one row that fit a scan line of the pixel array: never more
// than the distance to the next scan line, nor than the codec's row area
// when line is the row area of the codec running on this thread.
uint32_t DibCopyBytes(const DibLineContext &context, const BYTE *line) {
    if (context.rowBytes <= 0) return 0;
    int64_t stride = context.stride < 0 ? -static_cast<int64_t>(context.stride) : context.stride;
    uint64_t bytes = static_cast<uint64_t>(context.rowBytes < stride ? context.rowBytes : stride);
    uint32_t room = CodecRowRoom(line);
    return static_cast<uint32_t>(bytes < room ? bytes : room);
}

// The highest address of the process's application address space.
uint64_t HighestApplicationAddress() {
    static uint64_t highest = 0;  // computed once; every thread gets the same value
    if (!highest) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        highest = reinterpret_cast<uintptr_t>(info.lpMaximumApplicationAddress);
    }
    return highest;
}

// Address of the scan line of row in the context's pixel array, or null
// when the row is outside it or when the scan line, `bytes` long, does not
// lie in the application address space: the offset is computed in 64 bits
// and never wraps to some other address.
BYTE *DibScanLine(const DibLineContext &context, int row, uint32_t bytes) {
    if (!context.bits) return nullptr;
    int64_t scanLine = BottomUpScanLine(row, context.height);
    if (scanLine < 0) return nullptr;
    const int64_t offset = scanLine * context.stride;  // |offset| < 2^62
    const uint64_t base = reinterpret_cast<uintptr_t>(context.bits);
    const uint64_t top = HighestApplicationAddress();
    if (base > top) return nullptr;
    uint64_t address;
    if (offset >= 0) {
        if (static_cast<uint64_t>(offset) > top - base) return nullptr;
        address = base + static_cast<uint64_t>(offset);
    } else {
        const uint64_t back = static_cast<uint64_t>(-offset);
        if (back > base) return nullptr;
        address = base - back;
    }
    if (bytes > top - address + 1) return nullptr;
    return reinterpret_cast<BYTE *>(static_cast<uintptr_t>(address));
}

// Runs transfer(dc, bitmap, scanLine, info) for the row with both blocks of
// the BitmapLineContext locked for the one call.
template <typename Transfer>
int WithBitmapLine(void *lineContext, int row, Transfer transfer) {
    GlobalLockGuard<BitmapLineContext> context(static_cast<HGLOBAL>(lineContext));
    if (!context) return kLineContinue;
    GlobalLockGuard<BITMAPINFO> info(context->bitmapInfo);
    if (!info) return kLineContinue;
    // biHeight is read at every call: the header may describe a different
    // bitmap by the next row.
    int64_t scanLine = BottomUpScanLine(row, info->bmiHeader.biHeight);
    if (scanLine >= 0) transfer(*context, static_cast<UINT>(scanLine), info.get());
    return kLineContinue;
}

}  // namespace

extern "C" int WINAPI SetDIBLine(BYTE *line, int row, void *lineContext) {
    return WithBitmapLine(lineContext, row, [line](const BitmapLineContext &context, UINT scanLine, BITMAPINFO *info) {
        // A row the bitmap refuses is left unstored; the decode goes on.
        SetDIBits(context.dc, context.bitmap, scanLine, 1, line, info, context.colorUse);
    });
}

extern "C" int WINAPI GetDIBLine(BYTE *line, int row, void *lineContext) {
    return WithBitmapLine(lineContext, row, [line](const BitmapLineContext &context, UINT scanLine, BITMAPINFO *info) {
        GetDIBits(context.dc, context.bitmap, scanLine, 1, line, info, DIB_RGB_COLORS);
    });
}

extern "C" int WINAPI DllFlushGifLineDIB(BYTE *line, int row, void *lineContext) {
    const DibLineContext *context = static_cast<const DibLineContext *>(lineContext);
    if (!context) return kLineContinue;
    // The caller's callback sees the row first and may change what is stored.
    if (context->userCallback) context->userCallback(line, row, lineContext);
    const uint32_t bytes = DibCopyBytes(*context, line);
    BYTE *scanLine = DibScanLine(*context, row, bytes);
    if (scanLine) memcpy(scanLine, line, bytes);
    return kLineContinue;
}

extern "C" int WINAPI DllFillGifLineDIB(BYTE *line, int row, void *lineContext) {
    const DibLineContext *context = static_cast<const DibLineContext *>(lineContext);
    if (!context) return kLineContinue;
    // Told which row comes next; whatever it writes into line is replaced.
    if (context->userCallback) context->userCallback(line, row, lineContext);
    const uint32_t bytes = DibCopyBytes(*context, line);
    const BYTE *scanLine = DibScanLine(*context, row, bytes);
    if (scanLine) memcpy(line, scanLine, bytes);
    return kLineContinue;
}
