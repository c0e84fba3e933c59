// Placing an image that does not cover the logical screen exactly (the
// later frames of most animations) into a result of the screen's size:
// each row goes to the image's left, top and is clipped at the screen's
// edges; nothing is read past the decoded row, nothing written outside
// the result.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "wingif.h"

// Where an image lies on its logical screen.
struct ImagePlacement {
    int32_t left;
    int32_t top;
    int32_t width;          // of the image: pixels in each decoded row
    int32_t height;
    int32_t screenWidth;    // of the result
    int32_t screenHeight;
};

// True when the image is exactly the screen: rows then go straight to the
// exported callbacks.
bool CoversScreenExactly(const ImagePlacement &place);

// Copies count pixels of depth bits (1, 4 or 8) from the start of source
// to pixel firstPixel of destination, leftmost pixel in the most
// significant bits. Bits of destination outside those pixels keep their
// values; no byte outside them is read or written.
void CopyPixels(BYTE *destination, uint32_t firstPixel, const BYTE *source, uint32_t count, int depth);

// Context of PlaceDibRow: the DIB's line context (stride, bits, height as
// for DllFlushGifLineDIB) and where the image lies.
struct PlacedDibRows {
    DibLineContext dib;
    ImagePlacement place;
    int32_t pixelDepth;
};

// Decode side: copies the visible part of image row row into its scan
// line of the screen-sized DIB. Returns 0.
int WINAPI PlaceDibRow(BYTE *line, int row, void *context);

// Context of PlaceBitmapRow: a memory DC holding the bitmap (and the
// palette when colorUse is DIB_PAL_COLORS), and a BITMAPINFO that
// describes one decoded row (the image's width, height 1).
struct PlacedBitmapRows {
    HDC dc;
    const BITMAPINFO *rowInfo;
    UINT colorUse;
    ImagePlacement place;
};

// Decode side: draws image row row at its place in the bitmap; GDI clips
// at the bitmap's edges. Returns 0.
int WINAPI PlaceBitmapRow(BYTE *line, int row, void *context);
