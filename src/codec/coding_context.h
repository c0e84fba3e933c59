// State of one decode or encode, the codec's statuses and limits, and the
// operations its files share: the image's shape, the coding block and the
// progress bar.
#pragma once

#include "wingif.h"
#include <stddef.h>
#include <stdint.h>

namespace wingif {

// How a step of the codec ended: the codec's own values, not the public
// error codes (weezl's LzwStatus is the model), with a "done" that is no
// error. GifErrorOf maps them to the public codes, once, where the codec
// meets an export.
enum Status : int {
    kStatusOk = 0,
    kStatusNoMoreRows,       // done: the image's last row has gone (or a callback ended the image)
    kStatusEndOfData,        // the terminator was read by an earlier fill
    kStatusNoMemory,
    kStatusEof,              // the data cannot be read, or ends before the image
    kStatusCodec,            // a broken code stream; encoding: a failed write or a failed later row
    kStatusCallbackFailed,   // a LineCallback failed; its result is in callbackResult
};

// The public code of a codec status: the table the exports share
// (libnsgif's nsgif__error_from_lzw). callbackResult is the failing
// callback's own result, which is reported as it is. A row-less encode's
// kStatusNoMoreRows is GIF_ERR_INDEX; a decode never ends with it.
int GifErrorOf(int status, int callbackResult);

// What a LineCallback's result means to the codec: 0 go on, 3 (GIF_ERR_INDEX)
// end the image, anything else a failure, kept in callbackResult.
struct CodingContext;
int CallbackStatus(CodingContext *context, int result);

constexpr uint32_t kMaxDataArea = 32767;       // data area limit
constexpr int kRowSpare = 16;                  // bytes a callback may use past the row
constexpr int kDataSpare = 200;                // spare behind the data area
constexpr int kMaxCodeSize = 12;
constexpr int kMaxCodes = 1 << kMaxCodeSize;   // 4096
constexpr uint16_t kNoCode = 0xFFFF;

struct CodingContext {
    uint8_t *dataPos;
    uint8_t *rowPos;
    int32_t dataCount;
    int32_t rowBytesLeft;
    int32_t pixelsLeft;
    void *callbackContext;
    int32_t endOfData;
    // The file ended or a read failed inside the image's data: the
    // complete sub-blocks before the cut are in the data area, and no
    // fill reads again.
    int32_t dataCut;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t pixelDepth;
    int32_t rowBytes;
    int32_t row;
    HGLOBAL block;
    int32_t fileCodeSize;
    HANDLE file;
    uint32_t requestedSize;
    uint8_t *dataArea;
    uint32_t dataSize;
    uint8_t interlaced;
    uint8_t pass;
    LineCallback callback;
    uint8_t *rowArea;
    int32_t dataAreaOffset;
    int32_t showProgress;
    HWND progressWindow;
    int32_t progressPos;
    // Set when the decoder reads the image's data sub-blocks from a span
    // of memory instead of from file: the span's next byte and how many
    // are left. The end of the span reads as the end of a file.
    const uint8_t *memoryData;
    size_t memoryLeft;
    // Asked before each read of that span when set (once a data area's
    // fill, at most every 32 KiB): non-zero ends the stream there as its
    // end would, so that a caller can stop a decode whose codes give no
    // rows (a cancel). Called with callbackContext.
    int (*memoryPoll)(void *callbackContext);
    // Set when the encoder's bytes go to a byte sink (memory, a caller's
    // callback) instead of to file: true when every byte was taken.
    bool (*sinkWrite)(void *sink, const void *bytes, uint32_t size);
    void *sink;
    // The encoder's LZW minimum code size for 8-bit rows whose indices
    // need fewer bits (2..7); 0 takes it from the pixel depth.
    int32_t minCodeSize;
    // The result of the callback that failed (kStatusCallbackFailed).
    int32_t callbackResult;
    // The decoder's quirks (common/quirks.h) that are switched off; 0 in
    // what ships.
    uint32_t quirksOff;
};

// Codec pixel depth from a colour table's bitsPerPixel: 1 -> 1, 2..4 -> 4, else 8.
int CodecPixelDepth(int bitsPerPixel);

// Sets the image fields of a context (pixel depth, width, height, planes,
// row bytes, interlacing) from an image's description; the pixel depth
// comes from the colour table in use, the image's own when it has one.
void SetImageShape(CodingContext *context, const GifGlobalInfo &global, const GifLocalInfo &local);

// The coding block: row area, 16 spare bytes, data area and a spare tail.
// SizeCodingBuffers sets the data area's size (requestedSize, at most
// kMaxDataArea) and place from the row bytes and returns the block's
// bytes, 0 when they exceed 2 GiB; PlaceCodingBuffers points the areas
// into a zeroed block of that size.
uint64_t SizeCodingBuffers(CodingContext *context);
void PlaceCodingBuffers(CodingContext *context, uint8_t *block);
// Tells the exported line callbacks how far the placed row area reaches (a
// coding block of the exports' own, allocated or in the thread's working
// buffer); FreeCodingBuffers takes it back.
void RegisterRowArea(const CodingContext *context);
// Sizes, allocates and places the block (movable global memory).
int AllocateCodingBuffers(CodingContext *context);
void FreeCodingBuffers(CodingContext *context);

// Progress window shared by decode and encode; none when show is 0.
HWND CreateProgressWindow(int show, uint16_t minPos, uint16_t maxPos);
void StepProgress(CodingContext *context, int position);

}  // namespace wingif
