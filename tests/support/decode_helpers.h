// Collecting decoded images for tests in both trees: a LineCallback that
// records every delivered row, and the index raster it adds up to.
// Header-only, so that a test program resolves the library's functions
// from its own link line (the DLL's import library under Wine).
#pragma once

#include <windows.h>

#include "wingif.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace testing_support {

// Bits per pixel of the rows DecodeGifImage hands out for an image whose
// colour table has bitsPerPixel, and the bytes of one such row.
inline int RowDepthFor(int bitsPerPixel) { return bitsPerPixel <= 1 ? 1 : bitsPerPixel <= 4 ? 4 : 8; }
inline int64_t RowBytesFor(int depth, int width) { return (static_cast<int64_t>(depth) * width + 7) / 8; }

// What one decode handed to its callback.
struct RowCollector {
    int width = 0;
    int height = 0;
    int pixelDepth = 8;            // 1, 4 or 8: how the rows are packed
    int rowBytes = 0;
    int spareBytes = 0;            // recorded past each row too (a callback may use 16)
    std::vector<int> order;        // row indices in the order they came
    std::vector<std::vector<uint8_t>> rows;   // packed bytes of each delivery
    bool rowOutOfRange = false;    // a row index outside 0..height-1 came
    // The callback answers `stopResult` when handed its delivery number
    // `stopAt` (0-based); 0 otherwise.
    int stopAt = -1;
    int stopResult = 0;
    // Called on each row before it is recorded, e.g. to look at windows.
    void (*onRow)(RowCollector *self, int row) = nullptr;
    void *user = nullptr;

    void Prepare(int w, int h, int depth) {
        width = w;
        height = h;
        pixelDepth = depth;
        rowBytes = static_cast<int>(RowBytesFor(depth, w));
    }

    // Pixel x of packed row bytes at the collector's depth.
    int PixelOf(const std::vector<uint8_t> &row, int x) const {
        if (pixelDepth == 8) return row[x];
        int bit = x * pixelDepth;
        int shift = 8 - pixelDepth - (bit % 8);
        return (row[bit / 8] >> shift) & ((1 << pixelDepth) - 1);
    }

    // Pixels of every delivered row, in delivery order.
    std::vector<int> DeliveredPixels() const {
        std::vector<int> pixels;
        for (const auto &row : rows)
            for (int x = 0; x < width; ++x) pixels.push_back(PixelOf(row, x));
        return pixels;
    }

    // The width x height raster, rows placed by their index (the last
    // delivery of a row wins); rows never delivered stay at `fill`.
    std::vector<uint8_t> Raster(uint8_t fill = 0) const {
        std::vector<uint8_t> raster(static_cast<size_t>(width) * height, fill);
        for (size_t i = 0; i < order.size(); ++i) {
            int y = order[i];
            if (y < 0 || y >= height) continue;
            for (int x = 0; x < width; ++x) raster[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(PixelOf(rows[i], x));
        }
        return raster;
    }

    static int WINAPI Callback(BYTE *line, int row, void *context) {
        auto *self = static_cast<RowCollector *>(context);
        if (self->onRow) self->onRow(self, row);
        if (row < 0 || row >= self->height) self->rowOutOfRange = true;
        int delivery = static_cast<int>(self->order.size());
        self->order.push_back(row);
        self->rows.emplace_back(line, line + self->rowBytes + self->spareBytes);
        return delivery == self->stopAt ? self->stopResult : 0;
    }
};


struct DecodeOutcome {
    BOOL result = FALSE;
    int error = -1;
};

// Decodes image `index` of an opened file into `collector`, sized from
// the image's description.
inline DecodeOutcome DecodeInto(HGLOBAL gif, int index, RowCollector *collector, int showProgress = 0) {
    GifGlobalInfo global;
    GifLocalInfo local;
    std::memset(&global, 0, sizeof global);
    std::memset(&local, 0, sizeof local);
    GetGifGlobalInfo(gif, &global);
    if (GetGifLocalInfo(gif, index, &local)) {
        int bits = local.hasColorMap ? local.bitsPerPixel : global.bitsPerPixel;
        collector->Prepare(local.width, local.height, RowDepthFor(bits));
    }
    DecodeOutcome outcome;
    outcome.result = DecodeGifImage(gif, index, collector, &RowCollector::Callback, showProgress);
    outcome.error = GifError();
    return outcome;
}

}  // namespace testing_support
