// DIB header and palette helpers: the BITMAPINFO of a GIF image, colour
// table sizes of DIB headers, and logical palettes made from them.
#include "bridge/dib_helpers.h"
#include "bridge/colour_table.h"
#include "bridge/dib/dib_header.h"

#include <string.h>

#include "common/global_memory.h"
#include "frame/thread_state.h"
#include "wingif.h"

namespace {

using wingif::dib::DibHeaderFields;
using wingif::dib::kInfoHeaderSize;
using wingif::dib::kRgbQuadSize;
using wingif::dib::ReadDibHeaderFields;

constexpr WORD kLogPaletteVersion = 0x300;

// Colour table entries of an indexed bit count; 0 for direct colour and
// bit counts a DIB does not know.
WORD ColorsOfBitCount(WORD bitCount) {
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

// The colour table in use for an image: its own when it has one.
struct ColorTableInUse {
    WORD bitsPerPixel;
    WORD colorCount;
    const BYTE *colorMap;  // blue, green, red per entry
};

ColorTableInUse ChooseColorTable(const GifGlobalInfo &global, const GifLocalInfo &local) {
    ColorTableInUse table = local.hasColorMap
        ? ColorTableInUse{local.bitsPerPixel, local.colorCount, local.colorMap}
        : ColorTableInUse{global.bitsPerPixel, global.colorCount, global.colorMap};
    // A description defined by a caller may claim more entries than the
    // record holds; never read past its 256.
    if (table.colorCount > wingif::kMaxColorEntries) table.colorCount = wingif::kMaxColorEntries;
    return table;
}

}  // namespace

HGLOBAL CreateGifDibHeader(HGLOBAL gif, int index) {
    GifGlobalInfo global;
    GifLocalInfo local;
    memset(&global, 0, sizeof global);
    memset(&local, 0, sizeof local);
    // Unchecked on purpose: an index without an image keeps the local
    // record zero, and the global table is used.
    GetGifGlobalInfo(gif, &global);
    GetGifLocalInfo(gif, index, &local);
    const ColorTableInUse table = ChooseColorTable(global, local);

    const uint64_t bytes = kInfoHeaderSize + static_cast<uint64_t>(kRgbQuadSize) * table.colorCount;
    GlobalBlock block = GlobalBlock::AllocateZeroed(bytes);
    GlobalLockGuard<BITMAPINFO> info(block.get());
    if (!info) {
        SetThreadError(GIF_ERR_NO_MEMORY);
        return nullptr;
    }
    wingif::ConvertColourTable(table.colorMap, wingif::kRecordColours, reinterpret_cast<uint8_t *>(info->bmiColors),
                               wingif::kRgbQuadColours, table.colorCount);
    SetRgbDibHeader(&info->bmiHeader, global.screenWidth, global.screenHeight, table.bitsPerPixel, table.colorCount);
    info.unlock();
    return block.release();
}

void SetRgbDibHeader(BITMAPINFOHEADER *header, LONG width, LONG height, WORD bitCount, DWORD colours) {
    memset(header, 0, sizeof *header);
    header->biSize = sizeof *header;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = bitCount;
    header->biCompression = BI_RGB;
    header->biClrUsed = colours;
    header->biClrImportant = colours;
}

WORD DibColorCount(const void *header) {
    const DibHeaderFields fields = ReadDibHeaderFields(static_cast<const uint8_t *>(header));
    // A core header has no biClrUsed: its bit count alone decides.
    if (fields.clrUsed) return static_cast<WORD>(fields.clrUsed);
    return ColorsOfBitCount(static_cast<WORD>(fields.bitCount));
}

DWORD DibColorTableSize(const void *header) {
    const DibHeaderFields fields = ReadDibHeaderFields(static_cast<const uint8_t *>(header));
    return fields.colorEntrySize * DibColorCount(header);
}

HPALETTE CreateDibPaletteFromHandle(HGLOBAL bitmapInfo) {
    if (!bitmapInfo) return nullptr;
    GlobalLockGuard<BITMAPINFO> info(bitmapInfo);
    if (!info) return nullptr;
    return CreateDibPalette(info.get());
}

HPALETTE CreateDibPalette(const BITMAPINFO *header) {
    if (!header || header->bmiHeader.biSize != kInfoHeaderSize) return nullptr;
    const WORD count = DibColorCount(header);
    if (!count) return nullptr;

    const SIZE_T bytes = offsetof(LOGPALETTE, palPalEntry) + sizeof(PALETTEENTRY) * static_cast<SIZE_T>(count);
    LOGPALETTE *palette = static_cast<LOGPALETTE *>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, bytes));
    if (!palette) return nullptr;
    palette->palVersion = kLogPaletteVersion;
    palette->palNumEntries = count;
    for (WORD i = 0; i < count; ++i) {
        const RGBQUAD &quad = header->bmiColors[i];
        PALETTEENTRY &entry = palette->palPalEntry[i];
        entry.peRed = quad.rgbRed;
        entry.peGreen = quad.rgbGreen;
        entry.peBlue = quad.rgbBlue;
        entry.peFlags = 0;
    }
    HPALETTE made = CreatePalette(palette);
    LocalFree(palette);
    return made;
}

void MakePaletteIndexTable(BITMAPINFO *header) {
    const DWORD count = header->bmiHeader.biClrUsed;
    if (!count) return;
    BYTE *table = reinterpret_cast<BYTE *>(header) + header->bmiHeader.biSize;
    for (DWORD i = 0; i < count; ++i) {
        const WORD index = static_cast<WORD>(i);
        memcpy(table + 2 * static_cast<size_t>(i), &index, sizeof index);
    }
}
