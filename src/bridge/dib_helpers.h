// DIB header and palette helpers shared by the loads and the saves: the
// header of a decoded image, the size of a DIB header's colour table, and
// the logical palette that shows a DIB's colours on a palette device.
#pragma once

#include <windows.h>
#include <stdint.h>

// Pixels a metre that a loaded DIB declares (96 dots an inch).
constexpr LONG kDibPixelsPerMeter = 3778;

// Sets header to an uncompressed (BI_RGB) BITMAPINFOHEADER of width x
// height (a positive height: bottom-up rows) at bitCount bits a pixel,
// with colours table entries declared used and important; every other
// field zero.
void SetRgbDibHeader(BITMAPINFOHEADER *header, LONG width, LONG height, WORD bitCount, DWORD colours);

// Builds the BITMAPINFO (header and RGBQUAD table of the colour table in
// use) of image index of gif in a zero-filled movable block owned by the
// caller: the logical screen's width and height, the table's own
// bitsPerPixel as bit count. An index without an image uses the global
// table. Returns null with the thread's code set to GIF_ERR_NO_MEMORY when
// the block cannot be allocated.
HGLOBAL CreateGifDibHeader(HGLOBAL gif, int index);

// Number of colour table entries of a DIB header: a core header (first
// DWORD 12) by its bcBitCount, any other by biClrUsed (low 16 bits) or,
// when that is 0, by biBitCount. Bit counts other than 1, 4 and 8 give 0.
// header must address at least the header's own bytes.
WORD DibColorCount(const void *header);

// Bytes of the colour table behind a DIB header: 3 a core entry, 4 an
// RGBQUAD. The pixel array starts at the header size plus this.
DWORD DibColorTableSize(const void *header);

// CreateDibPalette of the BITMAPINFO held in bitmapInfo; the block's lock
// count is left as it was. Null for a null handle or no palette.
HPALETTE CreateDibPaletteFromHandle(HGLOBAL bitmapInfo);

// A logical palette whose entry i is RGBQUAD i of header. Null (nothing
// reported) for a null header, a header that is not 40 bytes, no colour
// table entries, or a failure to make the palette. Owned by the caller.
HPALETTE CreateDibPalette(const BITMAPINFO *header);

// Overwrites the start of header's colour table with the 16-bit palette
// indices 0 .. biClrUsed-1, so that rows written with DIB_PAL_COLORS
// show entry i of the palette made by CreateDibPalette. The block's size
// does not change; entries past 2 * biClrUsed bytes keep their bytes.
void MakePaletteIndexTable(BITMAPINFO *header);
