// Placing and clipping decoded rows of an image inside a screen-sized
// DIB or bitmap.
#include "bridge/load_gif_placement.h"

#include <string.h>

namespace {

constexpr int kBitsPerByte = 8;
constexpr int kLineContinue = 0;

// Pixels of one image row that land inside the screen, from the image's
// first pixel; 0 when the row lies wholly outside.
uint32_t VisiblePixels(const ImagePlacement &place) {
    if (place.left >= place.screenWidth) return 0;
    int64_t room = static_cast<int64_t>(place.screenWidth) - place.left;
    return static_cast<uint32_t>(place.width < room ? place.width : room);
}

// Screen row of image row row, or -1 outside the screen.
int64_t ScreenRow(const ImagePlacement &place, int row) {
    if (row < 0 || row >= place.height) return -1;
    int64_t screenRow = static_cast<int64_t>(place.top) + row;
    return screenRow < place.screenHeight ? screenRow : -1;
}

uint32_t PixelAt(const BYTE *row, uint32_t pixel, int depth) {
    const uint32_t perByte = kBitsPerByte / depth;
    const uint32_t shift = kBitsPerByte - depth * (pixel % perByte + 1);
    return (row[pixel / perByte] >> shift) & ((1u << depth) - 1);
}

void SetPixelAt(BYTE *row, uint32_t pixel, uint32_t value, int depth) {
    const uint32_t perByte = kBitsPerByte / depth;
    const uint32_t shift = kBitsPerByte - depth * (pixel % perByte + 1);
    const uint32_t mask = ((1u << depth) - 1) << shift;
    BYTE &byte = row[pixel / perByte];
    byte = static_cast<BYTE>((byte & ~mask) | ((value << shift) & mask));
}

}  // namespace

bool CoversScreenExactly(const ImagePlacement &place) {
    return place.left == 0 && place.top == 0 && place.width == place.screenWidth &&
           place.height == place.screenHeight;
}

void CopyPixels(BYTE *destination, uint32_t firstPixel, const BYTE *source, uint32_t count, int depth) {
    if (!count) return;
    if (depth == kBitsPerByte) {
        memcpy(destination + firstPixel, source, count);
        return;
    }
    const uint32_t perByte = kBitsPerByte / depth;
    uint32_t done = 0;
    if (firstPixel % perByte == 0) {
        // Byte-aligned: whole bytes at once, then the pixels of a last
        // partial byte one by one so that its other bits stay.
        const uint32_t wholeBytes = count / perByte;
        memcpy(destination + firstPixel / perByte, source, wholeBytes);
        done = wholeBytes * perByte;
    }
    for (; done < count; ++done)
        SetPixelAt(destination, firstPixel + done, PixelAt(source, done, depth), depth);
}

int WINAPI PlaceDibRow(BYTE *line, int row, void *context) {
    const PlacedDibRows *rows = static_cast<const PlacedDibRows *>(context);
    const int64_t screenRow = ScreenRow(rows->place, row);
    const uint32_t visible = VisiblePixels(rows->place);
    if (screenRow < 0 || !visible) return kLineContinue;
    const DibLineContext &dib = rows->dib;
    BYTE *scanLine = dib.bits + static_cast<ptrdiff_t>((dib.height - 1 - screenRow) * dib.stride);
    CopyPixels(scanLine, static_cast<uint32_t>(rows->place.left), line, visible, rows->pixelDepth);
    return kLineContinue;
}

int WINAPI PlaceBitmapRow(BYTE *line, int row, void *context) {
    const PlacedBitmapRows *rows = static_cast<const PlacedBitmapRows *>(context);
    const int64_t screenRow = ScreenRow(rows->place, row);
    const uint32_t visible = VisiblePixels(rows->place);
    if (screenRow < 0 || !visible) return kLineContinue;
    // rowInfo describes exactly the decoded row, so GDI reads no byte past
    // the row's scan line, which the codec's spare bytes cover.
    SetDIBitsToDevice(rows->dc, rows->place.left, static_cast<int>(screenRow), visible, 1, 0, 0, 0, 1, line,
                      rows->rowInfo, rows->colorUse);
    return kLineContinue;
}
