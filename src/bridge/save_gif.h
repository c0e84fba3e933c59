// Internal pieces of the saves shared by their source files.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "quantize/colour_quantizer.h"
#include "bridge/dib/dib_format.h"
#include "wingif.h"

namespace wingif::save {

// Pulls the rows of a true-colour (or otherwise unusual) source, top row
// first, as colours.
class RgbRowSource {
public:
    virtual ~RgbRowSource() = default;
    // False when the row cannot be read.
    virtual bool ReadRow(uint32_t row, wingif::quantize::Rgb *out) = 0;
};

// Reads a packed DIB held (locked) in memory.
class DibRowSource : public RgbRowSource {
public:
    DibRowSource(const uint8_t *block, const wingif::dib::DibLayout &layout) : block_(block), layout_(layout) {}
    bool ReadRow(uint32_t row, wingif::quantize::Rgb *out) override;

private:
    const uint8_t *block_;
    const wingif::dib::DibLayout &layout_;
};

// Reads a bitmap a strip of rows at a time with GetDIBits (32 bits a
// pixel), so that memory stays at a few rows whatever the height.
class BitmapStripSource : public RgbRowSource {
public:
    BitmapStripSource(HDC dc, HBITMAP bitmap, uint32_t width, uint32_t height);
    bool ok() const { return buffer_.data() != nullptr; }
    bool ReadRow(uint32_t row, wingif::quantize::Rgb *out) override;

private:
    HDC dc_;
    HBITMAP bitmap_;
    uint32_t width_, height_;
    wingif::quantize::LockedBuffer buffer_;  // the strip's BITMAPINFOHEADER, then its pixels
    uint32_t first_ = 0, count_ = 0;  // rows of the strip held
};

// Fills the records from a source of any colours (exact table for up to
// 256 colours, else quantised to 256), defines them at slot 0 and encodes
// slot index through a callback that maps each row. Returns the outcome's
// error code.
int EncodeMappedSource(HGLOBAL gif, int index, RgbRowSource &source, uint32_t width, uint32_t height);

// Runs EncodeGifImage and returns the code it left for the thread (for a
// slot without a description that is the code as it was).
int EncodeStatus(HGLOBAL gif, int index, void *context, LineCallback callback);

// Copies count entries of the screen's system palette into colorMap (blue,
// green, red). 1 when the colours were read, 0 when not.
int FillSystemPaletteColors(BYTE *colorMap, WORD count);

// Copies the count colours of a 16- or 256-colour bitmap into colorMap
// (blue, green, red): a DIB section's own table, the system palette for a
// device bitmap on a palette display, else what GetDIBits reports at the
// bitmap's depth. 1 when the colours were read, 0 when not (colorMap
// untouched).
int FillBitmapColors(HBITMAP bitmap, const BITMAP &description, int depth, BYTE *colorMap, WORD count);

}  // namespace wingif::save
