// Sources that the GIF rows cannot take as they are (16, 24 and 32-bit
// pixels, bit fields, 2-bit indices): read as colours, given an exact or
// quantised colour table, and mapped row by row while the encoder pulls.
#include <string.h>

#include "bridge/colour_table.h"
#include "bridge/dib_helpers.h"
#include "quantize/colour_plan.h"
#include "bridge/save_gif.h"

namespace wingif::save {
namespace {

using wingif::quantize::Rgb;

constexpr uint32_t kStripRows = 32;       // rows fetched by one GetDIBits call
constexpr uint32_t kStripBitCount = 32;
constexpr uint32_t kStripPixelBytes = 4;  // B, G, R, unused
constexpr uint32_t kInfoHeaderBytes = sizeof(BITMAPINFOHEADER);
constexpr int kCallbackOk = 0;

// Context of MapSourceRow for one encode.
struct MappedRowContext {
    RgbRowSource *source;
    wingif::quantize::ColourPlanner *planner;
    Rgb *colours;      // one row
    uint8_t *indices;  // one row, a byte a pixel
    uint32_t width;
    int bitsPerPixel;
};

// The encoder's row callback: reads the row, maps it, packs it.
int WINAPI MapSourceRow(BYTE *line, int row, void *context) {
    auto *c = static_cast<MappedRowContext *>(context);
    if (!c->source->ReadRow(static_cast<uint32_t>(row), c->colours)) return GIF_ERR_COLOR;
    if (!c->planner->MapRow(c->colours, c->width, c->indices)) return GIF_ERR_NO_MEMORY;
    wingif::quantize::PackIndices(c->indices, c->width, c->bitsPerPixel, line);
    return kCallbackOk;
}

}  // namespace

bool DibRowSource::ReadRow(uint32_t row, Rgb *out) {
    wingif::dib::ReadDibRow(block_, layout_, wingif::dib::DibRowAddress(block_, layout_, row), out);
    return true;
}

BitmapStripSource::BitmapStripSource(HDC dc, HBITMAP bitmap, uint32_t width, uint32_t height)
    : dc_(dc), bitmap_(bitmap), width_(width), height_(height),
      buffer_(kInfoHeaderBytes + uint64_t{width} * kStripPixelBytes * kStripRows) {}

bool BitmapStripSource::ReadRow(uint32_t row, Rgb *out) {
    if (!ok() || row >= height_) return false;
    if (count_ == 0 || row < first_ || row >= first_ + count_) {
        first_ = row - row % kStripRows;
        count_ = height_ - first_ < kStripRows ? height_ - first_ : kStripRows;
        // A fresh header each time: GetDIBits may rewrite it.
        auto *header = reinterpret_cast<BITMAPINFOHEADER *>(buffer_.data());
        // bottom-up: scan line 0 is the last row
        SetRgbDibHeader(header, static_cast<LONG>(width_), static_cast<LONG>(height_), kStripBitCount, 0);
        const UINT firstScan = height_ - (first_ + count_);
        const int copied = GetDIBits(dc_, bitmap_, firstScan, count_, buffer_.data() + kInfoHeaderBytes,
                                     reinterpret_cast<BITMAPINFO *>(header), DIB_RGB_COLORS);
        if (copied != static_cast<int>(count_)) {
            count_ = 0;
            return false;
        }
    }
    // The strip's scan lines run bottom-up: its first is row first_+count_-1.
    const uint8_t *line = buffer_.data() + kInfoHeaderBytes +
                          uint64_t{first_ + count_ - 1 - row} * width_ * kStripPixelBytes;
    for (uint32_t x = 0; x < width_; ++x) {
        const uint8_t *p = line + uint64_t{x} * kStripPixelBytes;
        out[x] = Rgb{p[2], p[1], p[0]};
    }
    return true;
}

int EncodeMappedSource(HGLOBAL gif, int index, RgbRowSource &source, uint32_t width, uint32_t height) {
    wingif::quantize::LockedBuffer colours(uint64_t{width} * sizeof(Rgb));
    wingif::quantize::LockedBuffer indices(width);
    wingif::quantize::ColourPlanner planner;
    if (!colours.data() || !indices.data()) return GIF_ERR_NO_MEMORY;
    Rgb *row = reinterpret_cast<Rgb *>(colours.data());
    // First pass: the colours of the whole picture.
    for (uint32_t y = 0; y < height; ++y) {
        if (!source.ReadRow(y, row)) return GIF_ERR_COLOR;
        if (!planner.AddRow(row, width)) return GIF_ERR_NO_MEMORY;
    }
    if (!planner.Finish()) return GIF_ERR_NO_MEMORY;

    GifGlobalInfo global;
    GifLocalInfo local;
    memset(&global, 0, sizeof global);
    memset(&local, 0, sizeof local);
    const int bits = planner.bitsPerPixel();
    global.screenWidth = static_cast<WORD>(width);
    global.screenHeight = static_cast<WORD>(height);
    global.bitsPerPixel = static_cast<BYTE>(bits);
    global.hasColorMap = 1;
    global.colorResolution = static_cast<BYTE>(bits);
    global.colorCount = static_cast<WORD>(1u << bits);
    global.imageCount = 1;
    CopyColourTable(global.colorMap, static_cast<unsigned>(planner.colourCount()),
                    [&](unsigned i) { return planner.colours()[i]; });
    local.width = static_cast<WORD>(width);
    local.height = static_cast<WORD>(height);
    local.bitsPerPixel = static_cast<WORD>(bits);
    local.colorCount = static_cast<WORD>(1u << bits);
    DefineGifGlobalInfo(gif, &global);
    DefineGifLocalInfo(gif, 0, &local);

    MappedRowContext context{&source, &planner, row, indices.data(), width, bits};
    return EncodeStatus(gif, index, &context, MapSourceRow);
}

}  // namespace wingif::save
