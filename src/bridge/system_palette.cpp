// The screen's system palette as a GIF colour table, for bitmaps of 16 or
// 256 colours, whose pixels are indices into it.
#include <string.h>

#include "bridge/colour_table.h"
#include "bridge/gdi_guards.h"
#include "bridge/save_gif.h"
#include "common/global_memory.h"

namespace wingif::save {
namespace {

using wingif::gdi::GdiObject;
using wingif::gdi::PaletteSelection;
using wingif::gdi::WindowDc;

constexpr WORD kPaletteVersion = 0x300;
constexpr uint64_t kLogPaletteHeaderBytes = 8;
constexpr COLORREF kPaletteIndexFlag = 0x01000000;  // PALETTEINDEX(i)

}  // namespace

int FillSystemPaletteColors(BYTE *colorMap, WORD count) {
    GlobalBlock block = GlobalBlock::AllocateZeroed(kLogPaletteHeaderBytes + uint64_t{sizeof(PALETTEENTRY)} * count);
    if (!block) return 0;
    GlobalLockGuard<LOGPALETTE> palette(block.get());
    if (!palette) return 0;
    palette->palVersion = kPaletteVersion;
    palette->palNumEntries = count;
    // Entries that refer to hardware palette index i, in case the system
    // palette cannot be read.
    for (WORD i = 0; i < count; ++i) {
        palette->palPalEntry[i].peRed = static_cast<BYTE>(i & 0xFF);
        palette->palPalEntry[i].peGreen = static_cast<BYTE>(i >> 8);
        palette->palPalEntry[i].peBlue = 0;
        palette->palPalEntry[i].peFlags = PC_EXPLICIT;
    }
    WindowDc screen(nullptr);
    if (!screen) return 0;
    GetSystemPaletteEntries(screen.get(), 0, count, palette->palPalEntry);
    GdiObject<HPALETTE> created(CreatePalette(palette.get()));
    if (!created) return 0;
    {
        PaletteSelection selected(screen.get(), created.get());
        RealizePalette(screen.get());
        CopyColourTable(colorMap, count, [&](unsigned i) {
            const COLORREF colour = GetNearestColor(screen.get(), kPaletteIndexFlag | i);
            return quantize::Rgb{GetRValue(colour), GetGValue(colour), GetBValue(colour)};
        });
    }  // the previous palette goes back before the created one is deleted
    return 1;
}

}  // namespace wingif::save
