// Small animated GIFs for the wingifx tests, from a compact description:
// frames with their rectangle, pixels, disposal, delay and transparent
// index over a fixed four-colour global table (R, G, B, W), and canvases
// spelled as one letter per pixel for expectations.
#pragma once

#include "gif_builder.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Global table of the fixtures: index 0..3 = red, green, blue, white.
inline const std::vector<uint32_t> &FixturePalette() {
    static const std::vector<uint32_t> palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    return palette;
}

struct FixtureFrame {
    uint16_t left, top, width, height;
    std::string pixels;          // width * height digits, '0'..'9' = index
    int disposal = 0;
    int transparent = -1;        // -1: no transparent index
    uint16_t delayCs = 0;
    bool graphicControl = true;
    std::vector<uint32_t> local; // a local table (2 bits: 4 entries) when not empty
    bool interlaced = false;
};

// A frame of width x height at (left, top); pixels as in FixtureFrame.
inline FixtureFrame FrameAt(uint16_t left, uint16_t top, uint16_t width, uint16_t height, std::string pixels,
                            int disposal = 0, int transparent = -1) {
    FixtureFrame f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    f.pixels = std::move(pixels);
    f.disposal = disposal;
    f.transparent = transparent;
    return f;
}

// A frame of one row at (left, 0), as wide as its pixels.
inline FixtureFrame Row(uint16_t left, const std::string &pixels, int disposal = 0, int transparent = -1) {
    return FrameAt(left, 0, static_cast<uint16_t>(pixels.size()), 1, pixels, disposal, transparent);
}

inline GifBuilder::Bytes GraphicControlBlock(int disposal, uint16_t delayCs, int transparent) {
    uint8_t flags = static_cast<uint8_t>((disposal & 7) << 2);
    if (transparent >= 0) flags |= 1;
    return {flags, static_cast<uint8_t>(delayCs & 0xFF), static_cast<uint8_t>(delayCs >> 8),
            static_cast<uint8_t>(transparent >= 0 ? transparent : 0)};
}

inline void AddLoop(GifBuilder &gif, uint16_t count, const char *id = "NETSCAPE2.0") {
    GifBuilder::Bytes name(id, id + 11);
    gif.Extension(0xFF, {name, {1, static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)}});
}

inline void AddFrame(GifBuilder &gif, const FixtureFrame &f) {
    if (f.graphicControl) gif.Extension(0xF9, {GraphicControlBlock(f.disposal, f.delayCs, f.transparent)});
    gif.ImageDescriptor(f.left, f.top, f.width, f.height, f.interlaced, f.local.empty() ? 0 : 2, f.local);
    GifBuilder::Bytes indices;
    for (char c : f.pixels) indices.push_back(static_cast<uint8_t>(c - '0'));
    // Pixels in file order: interlaced frames store rows pass by pass.
    if (f.interlaced) {
        GifBuilder::Bytes ordered;
        const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = starts[pass]; y < f.height; y += steps[pass])
                ordered.insert(ordered.end(), indices.begin() + y * f.width, indices.begin() + (y + 1) * f.width);
        indices = ordered;
    }
    gif.CompressedImage(4, indices);
}

// A whole GIF89a: screen, global table, frames, trailer.
inline GifBuilder::Bytes Animation(uint16_t width, uint16_t height, const std::vector<FixtureFrame> &frames,
                                   int loop = -1) {
    GifBuilder gif;
    gif.Header("GIF89a", width, height, 2, FixturePalette());
    if (loop >= 0) AddLoop(gif, static_cast<uint16_t>(loop));
    for (const auto &f : frames) AddFrame(gif, f);
    gif.Trailer();
    return gif.bytes();
}

// A canvas of BGRA pixels spelled one letter a pixel: R G B W for the
// fixture colours, K for opaque black, '.' for transparent, ? otherwise;
// rows separated by '|'.
inline std::string SpellCanvas(const uint8_t *bgra, uint32_t width, uint32_t height, size_t stride) {
    std::string s;
    for (uint32_t y = 0; y < height; ++y) {
        if (y) s += '|';
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t *p = bgra + y * stride + x * 4;
            const uint32_t v = static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
            switch (v) {
            case 0xFFFF0000u: s += 'R'; break;
            case 0xFF00FF00u: s += 'G'; break;
            case 0xFF0000FFu: s += 'B'; break;
            case 0xFFFFFFFFu: s += 'W'; break;
            case 0xFF000000u: s += 'K'; break;
            case 0x00000000u: s += '.'; break;
            default: s += '?'; break;
            }
        }
    }
    return s;
}

// Three BGRA screens of width x height for the writer: few colours, then
// more than 256 (quantised), then a change with a transparent strip.
inline std::vector<std::vector<uint32_t>> WriterScreens(int width, int height) {
    std::vector<std::vector<uint32_t>> frames(3, std::vector<uint32_t>(static_cast<size_t>(width) * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            frames[0][i] = (x / 4 + y / 4) % 2 ? 0xFF204060u : 0xFFE0C0A0u;
            frames[1][i] = 0xFF000000u | uint32_t(x * 10 & 0xFF) << 16 | uint32_t(y * 12 & 0xFF) << 8 | uint32_t((x * y) & 0xFF);
            frames[2][i] = x < 6 ? 0u : frames[1][i] ^ (y > 10 ? 0x00FF0000u : 0u);
        }
    return frames;
}

}  // namespace testing_support
