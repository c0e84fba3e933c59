/*
 * Walks a GIF stream from its header to its trailer, recording for the images their descriptor
 * fields and where their data lies. A single position moves forward and is clamped to the stream's
 * size, so a truncated image still gets a record. PassSubBlocks does the skipping for extensions
 * and image data alike.
 */
#include "gif_walk.h"

#include <algorithm>
#include <cstring>

namespace testing_support {

namespace {

constexpr size_t kWalkLimit = 1000;

// Passes over sub-blocks starting at pos; returns the position after the
// terminator, or bytes.size() when the stream ends first. *present sums the
// data bytes that are there.
size_t PassSubBlocks(const std::vector<uint8_t> &bytes, size_t pos, uint32_t *present) {
    while (pos < bytes.size()) {
        size_t length = bytes[pos++];
        if (length == 0) return pos;
        size_t available = std::min(length, bytes.size() - pos);
        *present += static_cast<uint32_t>(available);
        pos += available;
    }
    return bytes.size();
}

}  // namespace

GifWalk WalkGif(const std::vector<uint8_t> &bytes) {
    GifWalk walk;
    const size_t n = bytes.size();
    if (n < 13) return walk;
    if (std::memcmp(bytes.data(), "GIF87a", 6) != 0 && std::memcmp(bytes.data(), "GIF89a", 6) != 0) return walk;
    size_t pos = 13;
    // The low three bits hold the table size less one: 7 means 256 entries, 768 bytes, so the
    // blocks start at 781.
    if (bytes[10] & 0x80) pos += 3u * (2u << (bytes[10] & 7));
    if (pos > n) return walk;
    walk.isGif = true;

    while (pos < n) {
        uint8_t introducer = bytes[pos++];
        if (introducer == ';') break;
        if (introducer == '!') {
            if (pos >= n) break;
            uint32_t ignored = 0;
            // The extra byte passed over is the extension's label.
            pos = PassSubBlocks(bytes, pos + 1, &ignored);
        } else if (introducer == ',') {
            if (walk.images.size() == kWalkLimit) break;
            WalkedImage image;
            size_t descriptorEnd = pos + 9;
            if (descriptorEnd <= n) {
                const uint8_t flags = bytes[pos + 8];
                image.width = bytes[pos + 4] | bytes[pos + 5] << 8;
                image.height = bytes[pos + 6] | bytes[pos + 7] << 8;
                image.interlaced = (flags & 0x40) != 0;
                // Without a local table the global size bits count, even if no global table is
                // flagged.
                image.bitsPerPixel = (flags & 0x80) ? (flags & 7) + 1 : (bytes[10] & 7) + 1;
                if (flags & 0x80) descriptorEnd += 3u * (2u << (flags & 7));
            }
            pos = std::min(descriptorEnd, n);
            image.dataOffset = static_cast<uint32_t>(pos);
            // Skips the minimum code size byte. If the stream ended earlier, dataOffset equals
            // dataEnd and dataLength stays 0.
            if (pos < n) pos = PassSubBlocks(bytes, pos + 1, &image.dataLength);
            image.dataEnd = static_cast<uint32_t>(pos);
            walk.images.push_back(image);
        }
    }
    return walk;
}

}  // namespace testing_support
