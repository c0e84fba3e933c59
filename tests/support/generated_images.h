// Generated index images for the coder tests and the benches: the same in
// every run, one byte per pixel.
#pragma once

#include <cstdint>
#include <vector>

namespace testing_support {

// A deterministic xorshift generator.
struct Random {
    uint32_t state = 2463534242u;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// Photo-like: smooth gradients and waves with a little noise, 256 levels.
inline std::vector<uint8_t> PhotoLikeIndices(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    Random random;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int wave = ((x * 7 + y * 3) >> 4) + ((x ^ y) >> 6) + static_cast<int>((x * y) >> 17);
            int noise = static_cast<int>(random.Next() % 5) - 2;
            pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(wave + noise);
        }
    }
    return pixels;
}

// Noise: n pixels of levels values each, from the generator started at seed.
inline std::vector<uint8_t> NoiseIndices(size_t n, uint32_t seed, int levels) {
    Random random;
    random.state = seed;
    std::vector<uint8_t> out(n);
    for (auto &p : out) p = static_cast<uint8_t>(random.Next() % static_cast<uint32_t>(levels));
    return out;
}

// Flat art: large shapes of a few colours with sharp edges.
inline std::vector<uint8_t> FlatArtIndices(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int dx = x - width / 2, dy = y - height / 2;
            uint8_t color = static_cast<uint8_t>(((x / 512) + (y / 384)) & 3);
            if (static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy < static_cast<int64_t>(width) * width / 9)
                color = 4;
            if (((x + y) / 256) % 7 == 0) color = 5;
            pixels[static_cast<size_t>(y) * width + x] = color;
        }
    }
    return pixels;
}

}  // namespace testing_support
