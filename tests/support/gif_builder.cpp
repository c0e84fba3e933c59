/*
 * Assembles GIF streams in memory by appending bytes, and packs LZW codes for the image data. The
 * builder's methods append to one shared byte vector and return the builder, so the order of the
 * calls is the order of the blocks in the stream. Compressed pixels pass through LzwCompress,
 * whose codes a CodeWriter joins into bytes, and then through ImageData, which cuts those bytes
 * into sub-blocks.
 */
#include "gif_builder.h"

#include <algorithm>
#include <map>
#include <utility>

namespace testing_support {

void GifBuilder::Word(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v & 0xFF));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

// Colours past 2^bitsPerPixel are dropped, because a reader takes the table's length from the
// packed byte alone: 2 bits and five colours still give four entries, 12 bytes.
void GifBuilder::Table(int bitsPerPixel, const std::vector<uint32_t> &colors) {
    int n = 1 << bitsPerPixel;
    for (int i = 0; i < n; ++i) {
        uint32_t c = i < static_cast<int>(colors.size()) ? colors[i] : 0;
        bytes_.push_back(static_cast<uint8_t>(c >> 16));
        bytes_.push_back(static_cast<uint8_t>(c >> 8));
        bytes_.push_back(static_cast<uint8_t>(c));
    }
}

GifBuilder &GifBuilder::Header(const char *signature, uint16_t width, uint16_t height, int bitsPerPixel,
                               const std::vector<uint32_t> &colors, uint8_t background, int colorResolution) {
    for (int i = 0; i < 6; ++i) bytes_.push_back(static_cast<uint8_t>(signature[i]));
    Word(width);
    Word(height);
    // Both sizes are stored less one: 8 bits of resolution and 2 bits per pixel give 0x71, and
    // 0xF1 once the global table flag is added.
    uint8_t packed = static_cast<uint8_t>(((colorResolution - 1) & 7) << 4 | ((bitsPerPixel - 1) & 7));
    if (!colors.empty()) packed |= 0x80;
    bytes_.push_back(packed);
    bytes_.push_back(background);
    bytes_.push_back(0);
    if (!colors.empty()) Table(bitsPerPixel, colors);
    return *this;
}

GifBuilder &GifBuilder::Extension(uint8_t label, const std::vector<Bytes> &subBlocks) {
    bytes_.push_back(0x21);
    bytes_.push_back(label);
    for (auto &b : subBlocks) {
        // An empty sub-block would write a length of 0, which readers take for the terminator.
        bytes_.push_back(static_cast<uint8_t>(b.size()));
        bytes_.insert(bytes_.end(), b.begin(), b.end());
    }
    bytes_.push_back(0);
    return *this;
}

GifBuilder &GifBuilder::ImageDescriptor(uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                                        bool interlaced, int localBitsPerPixel,
                                        const std::vector<uint32_t> &localColors) {
    bytes_.push_back(0x2C);
    Word(left);
    Word(top);
    Word(width);
    Word(height);
    uint8_t packed = interlaced ? 0x40 : 0;
    if (localBitsPerPixel > 0) packed |= static_cast<uint8_t>((localBitsPerPixel - 1) & 7);
    if (!localColors.empty()) packed |= 0x80;
    bytes_.push_back(packed);
    // With local colours, localBitsPerPixel must be 1 to 8, so that the entries written match the
    // size in the packed byte.
    if (!localColors.empty()) Table(localBitsPerPixel, localColors);
    return *this;
}

GifBuilder &GifBuilder::ImageData(uint8_t minCodeSize, const Bytes &data, int blockSize) {
    bytes_.push_back(minCodeSize);
    // blockSize must be 1 to 255, as the length is one byte and 0 would never advance pos. 600
    // bytes at 255 become blocks of 255, 255 and 90; empty data leaves just the terminator.
    for (size_t pos = 0; pos < data.size();) {
        size_t n = std::min<size_t>(static_cast<size_t>(blockSize), data.size() - pos);
        bytes_.push_back(static_cast<uint8_t>(n));
        bytes_.insert(bytes_.end(), data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + n));
        pos += n;
    }
    bytes_.push_back(0);
    return *this;
}

GifBuilder &GifBuilder::CompressedImage(uint8_t minCodeSize, const Bytes &pixels) {
    return ImageData(minCodeSize, LzwCompress(minCodeSize, pixels));
}

GifBuilder &GifBuilder::Raw(std::initializer_list<uint8_t> b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
}

GifBuilder &GifBuilder::Raw(const Bytes &b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
}

GifBuilder &GifBuilder::Trailer() {
    bytes_.push_back(0x3B);
    return *this;
}

void CodeWriter::Put(int code, int width) {
    // New bits go above those still waiting, at most 7 between calls. The code must fit in width
    // bits, or its excess would mix with the next code: 4 and then 5, three bits each, give 0x2C.
    buffer_ |= static_cast<uint32_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
        out_.push_back(static_cast<uint8_t>(buffer_));
        buffer_ >>= 8;
        count_ -= 8;
    }
}

std::vector<uint8_t> CodeWriter::Done() {
    if (count_ > 0) out_.push_back(static_cast<uint8_t>(buffer_));
    buffer_ = 0;
    count_ = 0;
    return out_;
}

std::vector<uint8_t> LzwCompress(uint8_t minCodeSize, const std::vector<uint8_t> &pixels) {
    const int clear = 1 << minCodeSize, end = clear + 1;
    CodeWriter w;
    int width = minCodeSize + 1, next = end + 1;
    std::map<std::pair<int, int>, int> table;
    w.Put(clear, width);
    if (pixels.empty()) {
        w.Put(end, width);
        return w.Done();
    }
    // The prefix is the code of the longest string matched so far; a single pixel is its own code,
    // so pixels must be below 2^minCodeSize. With size 2, pixels 1 1 1 give codes 4, 1, 6, 5.
    int prefix = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        int p = pixels[i];
        auto it = table.find({prefix, p});
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        w.Put(prefix, width);
        if (next < 4096) {
            table[{prefix, p}] = next++;
            // A decoder widens once it has defined entry 2^width - 1.
            if (next > (1 << width) && width < 12) ++width;
        } else {
            // The table is full. The clear code goes out before the width is reset, because the
            // decoder still reads at the old width.
            w.Put(clear, width);
            table.clear();
            width = minCodeSize + 1;
            next = end + 1;
        }
        prefix = p;
    }
    // The loop writes a string when it stops matching, so the last one is still pending here.
    w.Put(prefix, width);
    // A decoder that has just defined entry 2^width - 1 reads the end code
    // one bit wider.
    if (next == (1 << width) && width < 12) ++width;
    w.Put(end, width);
    return w.Done();
}

std::vector<uint8_t> PackCodes(const std::vector<std::pair<int, int>> &codes) {
    CodeWriter w;
    for (auto &c : codes) w.Put(c.first, c.second);
    return w.Done();
}

}  // namespace testing_support
