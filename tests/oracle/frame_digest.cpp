/*
 * Packs a frame into tight rows and hashes that packing, so frames that differ only in row padding
 * or in the colour under alpha 0 get the same digest.
 */
#include "frame_digest.h"

#include <openssl/sha.h>

namespace oracle {

std::vector<uint8_t> DigestedBytes(const uint8_t *bgra, unsigned width, unsigned height, ptrdiff_t stride) {
    // Starts as zeros, so the colour bytes skipped below for alpha 0 stay zero.
    std::vector<uint8_t> packed(static_cast<size_t>(width) * height * 4);
    uint8_t *out = packed.data();
    for (unsigned y = 0; y < height; ++y) {
        // The product is signed, so a negative stride walks backwards through bottom-up memory.
        const uint8_t *row = bgra + static_cast<ptrdiff_t>(y) * stride;
        for (unsigned x = 0; x < width; ++x, out += 4) {
            const uint8_t *p = row + static_cast<size_t>(x) * 4;
            if (p[3] != 0) {
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
            }
            out[3] = p[3];
        }
    }
    return packed;
}

std::string FrameDigest(const uint8_t *bgra, unsigned width, unsigned height, ptrdiff_t stride) {
    const std::vector<uint8_t> packed = DigestedBytes(bgra, width, height, stride);
    uint8_t hash[SHA256_DIGEST_LENGTH];
    SHA256(packed.data(), packed.size(), hash);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    // Half of the 32 hash bytes, high digit first: 0xA7 adds "a7", and the text has 32 characters.
    for (int i = 0; i < 16; ++i) {
        text += kHex[hash[i] >> 4];
        text += kHex[hash[i] & 15];
    }
    return text;
}

}  // namespace oracle
