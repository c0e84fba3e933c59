/*
 * Writes the two generated animations, frame by frame, through giflib's encoder. Both writers
 * start with OpenWriter, which emits the screen, the global colour table and the loop extension.
 * They then fill one reused pixel buffer and hand it to PutFrame for each image. Closing the file
 * completes it, so success is reported only from the result of that close. The pixel data comes
 * from arithmetic on the frame number and a freshly constructed generator per file, which makes
 * the output repeatable.
 */
#include "anim_fixtures.h"

#include "generated_images.h"

#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace anim_fixtures {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kSpriteWidth = 200;
constexpr int kSpriteHeight = 150;
// Background indices reach at most 202 and the disc's at most 249, so no opaque pixel of the
// sprite animation uses this index.
constexpr int kSpriteTransparent = 255;
constexpr int kKeyFrameEvery = 100;
constexpr int kDelayCs = 4;

// Closes the file on the early returns, where the result no longer matters. The success paths
// release the pointer first and check the close themselves.
struct GifCloser {
    void operator()(GifFileType *gif) const { EGifCloseFile(gif, nullptr); }
};
using GifWriter = std::unique_ptr<GifFileType, GifCloser>;

using Noise = testing_support::Random;  // the same noise on every machine

GifWriter OpenWriter(const std::string &path) {
    int error = 0;
    GifWriter gif(EGifOpenFileName(path.c_str(), false, &error));
    if (!gif) return nullptr;
    // Selects GIF89a, which the extensions need. It has to come before the screen descriptor,
    // because the header is written with it.
    EGifSetGifVersion(gif.get(), true);
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject *)> map(GifMakeMapObject(256, nullptr), GifFreeMapObject);
    for (int i = 0; i < 256; ++i) {
        // Red equals the index, so all 256 colours differ. Index 100 becomes (100, 188, 155), as
        // 700 & 255 is 188.
        map->Colors[i] = GifColorType{static_cast<GifByteType>(i), static_cast<GifByteType>((i * 7) & 255),
                                      static_cast<GifByteType>(255 - i)};
    }
    if (EGifPutScreenDesc(gif.get(), kWidth, kHeight, 8, 0, map.get()) != GIF_OK) return nullptr;
    GifByteType loop[3] = {1, 0, 0};  // NETSCAPE2.0 sub-block 1: loop forever
    if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif.get(), 3, loop) != GIF_OK || EGifPutExtensionTrailer(gif.get()) != GIF_OK) {
        return nullptr;
    }
    return gif;
}

bool PutFrame(GifFileType *gif, int left, int top, int width, int height, int disposal, int transparent,
              std::vector<GifByteType> &pixels) {
    // The disposal sits above the transparency flag in the first byte: disposal 2 with a
    // transparent index gives 9, disposal 1 without one gives 4. The delay is stored low byte
    // first.
    GifByteType control[4] = {static_cast<GifByteType>((disposal << 2) | (transparent >= 0 ? 1 : 0)), kDelayCs, 0,
                              static_cast<GifByteType>(transparent >= 0 ? transparent : 0)};
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_OK) return false;
    if (EGifPutImageDesc(gif, left, top, width, height, false, nullptr) != GIF_OK) return false;
    for (int y = 0; y < height; ++y) {
        if (EGifPutLine(gif, &pixels[static_cast<size_t>(y) * width], width) != GIF_OK) return false;
    }
    return true;
}

void FillBackground(std::vector<GifByteType> &pixels, int phase, Noise &noise) {
    pixels.resize(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int gradient = (x / 3 + y / 2 + phase) % 200;
            // The gradient stays within 0 to 199 and the noise adds 0 to 3, so long runs of equal
            // pixels are broken up.
            pixels[static_cast<size_t>(y) * kWidth + x] = static_cast<GifByteType>(gradient + (noise.Next() & 3));
        }
    }
}

// A disc of changing colour; outside it the transparent index.
void FillSprite(std::vector<GifByteType> &pixels, int k) {
    pixels.resize(static_cast<size_t>(kSpriteWidth) * kSpriteHeight);
    const int cx = kSpriteWidth / 2, cy = kSpriteHeight / 2, r = kSpriteHeight / 2 - 2;
    for (int y = 0; y < kSpriteHeight; ++y) {
        for (int x = 0; x < kSpriteWidth; ++x) {
            const int dx = x - cx, dy = y - cy;
            const bool inside = dx * dx + dy * dy <= r * r;
            pixels[static_cast<size_t>(y) * kSpriteWidth + x] =
                inside ? static_cast<GifByteType>(200 + ((x + y + k) / 8) % 50) : kSpriteTransparent;
        }
    }
}

}  // namespace

bool WriteSpriteAnimation(const std::string &path, int frames) {
    GifWriter gif = OpenWriter(path);
    if (!gif) return false;
    Noise noise;
    std::vector<GifByteType> pixels;
    for (int k = 0; k < frames; ++k) {
        if (k % kKeyFrameEvery == 0) {
            FillBackground(pixels, k, noise);
            if (!PutFrame(gif.get(), 0, 0, kWidth, kHeight, 1, -1, pixels)) return false;
            continue;
        }
        FillSprite(pixels, k);
        // The remainders keep left below 440 and top below 330, so the sprite lies wholly inside
        // the canvas. Frame 99 lands at 253, 165.
        const int left = (k * 7) % (kWidth - kSpriteWidth);
        const int top = (k * 5) % (kHeight - kSpriteHeight);
        const int disposal = 1 + k % 3;  // keep, clear, restore previous
        if (!PutFrame(gif.get(), left, top, kSpriteWidth, kSpriteHeight, disposal, kSpriteTransparent, pixels)) {
            return false;
        }
    }
    int error = 0;
    // Releasing the pointer first keeps the deleter from closing the file a second time.
    return EGifCloseFile(gif.release(), &error) == GIF_OK;
}

int WriteNoiseAnimation(const std::string &path, uint64_t bytes) {
    GifWriter gif = OpenWriter(path);
    if (!gif) return 0;
    Noise noise;
    std::vector<GifByteType> pixels(static_cast<size_t>(kWidth) * kHeight);
    // LZW turns noise of 256 levels into about 11 bits a pixel.
    const uint64_t frameBytes = static_cast<uint64_t>(kWidth) * kHeight * 11 / 8;
    // A frame is estimated at 422,400 bytes. For 104,857,600 bytes the division gives 248, and the
    // added one makes 249 frames and ensures at least one.
    const int frames = static_cast<int>(bytes / frameBytes) + 1;
    for (int k = 0; k < frames; ++k) {
        for (auto &p : pixels) p = static_cast<GifByteType>(noise.Next());
        if (!PutFrame(gif.get(), 0, 0, kWidth, kHeight, 1, -1, pixels)) return 0;
    }
    int error = 0;
    return EGifCloseFile(gif.release(), &error) == GIF_OK ? frames : 0;
}

}  // namespace anim_fixtures
