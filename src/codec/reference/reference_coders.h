// The reference LZW coders: plain, step-by-step versions of the library's
// decoder and encoder, giving the same rows, bytes and results. They are
// built into the native tests, fuzzers and benchmarks only, never into the
// library, and serve as the yardstick the production coders are checked
// against.
#pragma once

#include "codec/coding_context.h"

namespace wingif::reference {

// kMask[n] = 2^n - 1 for n = 0..12
inline constexpr uint16_t kMask[13] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F,
                                       0x007F, 0x00FF, 0x01FF, 0x03FF, 0x07FF, 0x0FFF};
// What FetchPixel gives when the rows have run out.
constexpr uint16_t kNoPixel = 0xFFFF;

// The code numbers of the image being coded on the calling thread, beside
// the tables and bits these coders keep in the thread's record: only they
// read them, so the shipped record does not hold them.
struct ImageCodes {
    uint16_t minCodeSize;
    uint16_t clearCode;   // 1 << minCodeSize
    uint16_t endCode;     // clearCode + 1
};
inline ImageCodes &ThreadCodes() {
    static thread_local ImageCodes codes;
    return codes;
}

// RunDecoder's contract, decoding one code at a time through prefix and
// suffix tables in the thread's record.
int RunReferenceDecoder(CodingContext *context);

// RunEncoder's contract, encoding one pixel at a time through a hash table
// of 5021 slots in the thread's record; its data areas go out through
// FlushDataArea, the last one too.
int RunReferenceEncoder(CodingContext *context);

// Fills the data area with whole sub-blocks from the file, one read per
// length byte and per sub-block, until it holds more than dataSize - 300
// bytes (all of a data area of 300 bytes or less) or the block terminator
// is read. Returns kStatusOk, kStatusEndOfData when an earlier fill read
// the terminator, or kStatusEof when a sub-block cannot be read whole or
// would not fit (the bytes counted before it stay).
int FillDataArea(CodingContext *context);

// Writes the data area's bytes as sub-blocks of 255 bytes and one shorter
// tail, one write per length byte and per sub-block. Returns kStatusOk, or
// kStatusEof when a write did not reach the file whole.
int FlushDataArea(CodingContext *context);

// Packs one decoded pixel into the current row and delivers the row when
// it is full; the row status.
int StorePixel(CodingContext *context, uint8_t pixel);

// The next pixel of the image to encode, fetching rows as they are used
// up: 0..255, or kNoPixel with *status set to the row status that ended
// the rows.
uint16_t FetchPixel(CodingContext *context, int *status);

}  // namespace wingif::reference
