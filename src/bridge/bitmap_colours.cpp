// The colour table of a 16- or 256-colour bitmap: its own colours as
// GetDIBits reports them at its depth, except for a device bitmap on a
// palette display, whose pixels are indices into the system palette.
#include <string.h>

#include "bridge/colour_table.h"
#include "bridge/dib_helpers.h"
#include "bridge/gdi_guards.h"
#include "bridge/save_gif.h"
#include "common/global_memory.h"

namespace wingif::save {
namespace {

using wingif::gdi::WindowDc;

constexpr uint32_t kMaxTableEntries = wingif::kMaxColorEntries;

bool IsDibSection(HBITMAP bitmap) {
    DIBSECTION section;
    return GetObjectW(bitmap, sizeof section, &section) == static_cast<int>(sizeof section);
}

}  // namespace

int FillBitmapColors(HBITMAP bitmap, const BITMAP &description, int depth, BYTE *colorMap, WORD count) {
    WindowDc screen(nullptr);
    if (!screen) return 0;
    if (!IsDibSection(bitmap) && (GetDeviceCaps(screen.get(), RASTERCAPS) & RC_PALETTE))
        return FillSystemPaletteColors(colorMap, count);
    // One scan line read at the bitmap's own depth brings its table along.
    const uint64_t lineBytes = (static_cast<uint64_t>(description.bmWidth) * depth + 31) / 32 * 4;
    GlobalBlock block = GlobalBlock::AllocateZeroed(sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * kMaxTableEntries + lineBytes);
    GlobalLockGuard<BITMAPINFO> info(block.get());
    if (!info) return 0;
    SetRgbDibHeader(&info->bmiHeader, description.bmWidth, description.bmHeight, static_cast<WORD>(depth), 0);
    BYTE *line = reinterpret_cast<BYTE *>(info->bmiColors + kMaxTableEntries);
    if (!GetDIBits(screen.get(), bitmap, 0, 1, line, info.get(), DIB_RGB_COLORS)) return 0;
    ConvertColourTable(reinterpret_cast<const uint8_t *>(info->bmiColors), kRgbQuadColours, colorMap, kRecordColours,
                       count < kMaxTableEntries ? count : kMaxTableEntries);
    return 1;
}

}  // namespace wingif::save
