// Builds GIF files byte by byte for fixtures: header, screen descriptor,
// colour tables, extensions, image descriptors, raw sub-blocks, and a
// plain LZW encoder of the GIF standard for image data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace testing_support {

class GifBuilder {
public:
    using Bytes = std::vector<uint8_t>;

    // "GIF87a" or "GIF89a" and the logical screen descriptor; a global
    // table of 2^bitsPerPixel entries follows when colors is not empty
    // (entries r,g,b; missing entries are zero).
    GifBuilder &Header(const char *signature, uint16_t width, uint16_t height, int bitsPerPixel,
                       const std::vector<uint32_t> &colors = {}, uint8_t background = 0,
                       int colorResolution = 8);
    // An extension with one label and the given sub-blocks (each at most 255).
    GifBuilder &Extension(uint8_t label, const std::vector<Bytes> &subBlocks);
    // Image descriptor and optional local table (colors, 0xRRGGBB each).
    GifBuilder &ImageDescriptor(uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                                bool interlaced = false, int localBitsPerPixel = 0,
                                const std::vector<uint32_t> &localColors = {});
    // Minimum code size byte, data split in sub-blocks of blockSize, terminator.
    GifBuilder &ImageData(uint8_t minCodeSize, const Bytes &lzwData, int blockSize = 255);
    // Image data compressed from pixel indices (row by row, in file order).
    GifBuilder &CompressedImage(uint8_t minCodeSize, const Bytes &pixels);
    GifBuilder &Raw(std::initializer_list<uint8_t> bytes);
    GifBuilder &Raw(const Bytes &bytes);
    GifBuilder &Trailer();

    const Bytes &bytes() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

private:
    void Word(uint16_t v);
    void Table(int bitsPerPixel, const std::vector<uint32_t> &colors);
    Bytes bytes_;
};

// Packs codes of any width LSB first, as a GIF code stream holds them.
class CodeWriter {
public:
    void Put(int code, int width);
    // The bytes so far, the last partial byte included.
    std::vector<uint8_t> Done();

private:
    std::vector<uint8_t> out_;
    uint32_t buffer_ = 0;
    int count_ = 0;
};

// Standard GIF LZW (clear first, early-change-free widths, end code),
// independent of the library under test.
std::vector<uint8_t> LzwCompress(uint8_t minCodeSize, const std::vector<uint8_t> &pixels);

// Packs codes of the given widths LSB first: {code, width} pairs.
std::vector<uint8_t> PackCodes(const std::vector<std::pair<int, int>> &codes);

}  // namespace testing_support
