// State of one DecodeGifImage or EncodeGifImage call, and the codec's
// internal operations.
#pragma once

#include "wingif.h"
#include <stdint.h>

namespace wingif {

// Statuses inside the codec are error codes; 3 and 4 have codec meanings.
enum Status : int {
    kStatusOk = GIF_OK,
    kStatusNoMemory = GIF_ERR_NO_MEMORY,
    kStatusNoMoreRows = GIF_ERR_INDEX,   // also "end the image" from a callback
    kStatusEndOfData = GIF_ERR_STRIP,    // the terminator was read by an earlier fill
    kStatusEof = GIF_ERR_EOF,
    kStatusCodec = GIF_ERR_CODEC,
};

constexpr uint32_t kMaxDataArea = 32767;       // data area limit
constexpr int kRowSpare = 16;                  // bytes a callback may use past the row
constexpr int kDataSpare = 200;                // spare behind the data area
constexpr int kMaxCodeSize = 12;
constexpr int kMaxCodes = 1 << kMaxCodeSize;   // 4096
constexpr uint16_t kNoCode = 0xFFFF;
constexpr uint16_t kNoPixel = 0xFFFF;

// mask[n] = 2^n - 1 for n = 0..12
extern const uint16_t kMask[13];

}  // namespace wingif

struct CodingContext {
    uint8_t *dataPos;
    uint8_t *rowPos;
    int32_t dataCount;
    int32_t rowBytesLeft;
    int32_t pixelsLeft;
    void *callbackContext;
    int32_t endOfData;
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
};

// Codec pixel depth from a colour table's bitsPerPixel: 1 -> 1, 2..4 -> 4, else 8.
int CodecPixelDepth(int bitsPerPixel);

// Sets the image fields of a context (pixel depth, width, height, planes,
// row bytes, interlacing) from an image's description; the pixel depth
// comes from the colour table in use, the image's own when it has one.
void SetImageShape(CodingContext *context, const GifGlobalInfo &global, const GifLocalInfo &local);

// Coding block and sub-block stream.
int AllocateCodingBuffers(CodingContext *context);
void FreeCodingBuffers(CodingContext *context);
int ReadDataSubBlock(HANDLE file, uint8_t *destination);
int FillDataArea(CodingContext *context);
int FlushDataArea(CodingContext *context);

// Rows and pixels.
int StorePixel(CodingContext *context, uint8_t pixel);
int DeliverRow(CodingContext *context);
int FetchRow(CodingContext *context);
// Returns a pixel 0..255, or wingif::kNoPixel with *status set to the row
// status that ended the rows.
uint16_t FetchPixel(CodingContext *context, int *status);

// Decoder.
int RunDecoder(CodingContext *context);
// Same rows, order and results as RunDecoder; the one DecodeGifImage runs.
int RunFastDecoder(CodingContext *context);
int StartDecoding(CodingContext *context);
int DecodeLzw(CodingContext *context);
uint16_t ReadCode(CodingContext *context);
int UnwindString(int position, uint16_t code);

// Encoder.
int RunEncoder(CodingContext *context);
// Same output bytes and results as RunEncoder; the one EncodeGifImage runs.
int RunFastEncoder(CodingContext *context);
int StartEncoding(CodingContext *context);
int EncodeLzw(CodingContext *context);
int FindHashSlot(uint16_t prefix, uint16_t pixel);
bool WriteCode(CodingContext *context, uint16_t code);
bool FlushCodeBits(CodingContext *context);

// Progress window shared by decode and encode; none when show is 0.
HWND CreateProgressWindow(int show, uint16_t minPos, uint16_t maxPos);
void StepProgress(CodingContext *context, int position);
