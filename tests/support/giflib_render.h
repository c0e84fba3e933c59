// A peer's reading of a written animation: giflib decodes it (from
// memory) and the frames are composited as browsers do (a transparent
// canvas; disposal 2 clears the frame's rectangle to transparent, 3
// restores what was there before the frame). Pixels are 0xAARRGGBB words,
// transparent ones 0. Include giflib_peer.h first; needs WINGIF_HAVE_GIFLIB.
#pragma once

#ifdef WINGIF_HAVE_GIFLIB

#include "common/loop_count.h"
#include <stdint.h>
#include <string.h>

#include <vector>

#include "rendered_animation.h"

namespace testing_support {

inline bool RenderWithGiflib(const uint8_t *data, size_t size, RenderedAnimation *out) {
    struct Reader {
        const uint8_t *data;
        size_t size, at;
    } reader{data, size, 0};
    // Hands out at most what is left: with 10 bytes remaining and 16 asked for it copies 10 and
    // returns 10, and at the end it returns 0. giflib takes a short count as a read error, so a
    // truncated stream makes the decoding below fail.
    auto read = [](GifFileType *gif, GifByteType *to, int n) -> int {
        Reader *r = static_cast<Reader *>(gif->UserData);
        const size_t take = r->size - r->at < static_cast<size_t>(n) ? r->size - r->at : static_cast<size_t>(n);
        memcpy(to, r->data + r->at, take);
        r->at += take;
        return static_cast<int>(take);
    };
    int error = 0;
    GifFileType *gif = DGifOpen(&reader, read, &error);
    if (!gif) return false;
    // Decodes every image up front. Nothing is written to *out before this succeeds, so a false
    // return leaves the caller's earlier contents alone.
    const bool slurped = DGifSlurp(gif) == kGiflibOk;
    if (!slurped) {
        DGifCloseFile(gif, &error);
        return false;
    }
    out->width = gif->SWidth;
    out->height = gif->SHeight;
    out->frames.clear();
    out->delays.clear();
    out->disposals.clear();
    out->repetitions = 0;
    const size_t pixels = static_cast<size_t>(gif->SWidth) * gif->SHeight;
    std::vector<uint32_t> canvas(pixels, 0), saved;
    int previousDisposal = 0, px = 0, py = 0, pw = 0, ph = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage &image = gif->SavedImages[i];
        // giflib keeps the sub-block after the application identifier as the next extension block,
        // hence the pairs e and e + 1. The count is little-endian: bytes 1, 5, 0 pass 5 to
        // RepetitionsOf.
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock &b = image.ExtensionBlocks[e];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && !memcmp(b.Bytes, "NETSCAPE2.0", 11)) {
                const ExtensionBlock &n = image.ExtensionBlocks[e + 1];
                if (n.ByteCount >= 3 && n.Bytes[0] == 1)
                    out->repetitions = wingif::RepetitionsOf(true, static_cast<uint16_t>(n.Bytes[1] | n.Bytes[2] << 8));
            }
        }
        GraphicsControlBlock control{};
        // Zero is a valid colour index, so the zeroed struct alone would make index 0 transparent
        // in a frame that has no graphic control extension.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        // A frame's disposal waits until the next frame is about to be drawn, so the copy stored
        // for each frame still shows that frame.
        if (previousDisposal == DISPOSE_BACKGROUND) {
            for (int y = py; y < py + ph && y < gif->SHeight; ++y)
                for (int x = px; x < px + pw && x < gif->SWidth; ++x) canvas[static_cast<size_t>(y) * gif->SWidth + x] = 0;
        } else if (previousDisposal == DISPOSE_PREVIOUS && !saved.empty()) {
            canvas = saved;
        }
        // Must follow the previous frame's disposal and precede this frame's drawing, otherwise
        // the restored canvas would contain pixels that should be gone.
        if (control.DisposalMode == DISPOSE_PREVIOUS) saved = canvas;
        const GifImageDesc &d = image.ImageDesc;
        const ColorMapObject *map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int cx = d.Left + x, cy = d.Top + y;
                if (cx >= gif->SWidth || cy >= gif->SHeight) continue;
                const int index = image.RasterBits[static_cast<size_t>(y) * d.Width + x];
                // Skipped pixels keep what the canvas already holds. With a map of 4 colours,
                // index 4 is skipped just like the transparent one.
                if (index == control.TransparentColor || !map || index >= map->ColorCount) continue;
                const GifColorType c = map->Colors[index];
                canvas[static_cast<size_t>(cy) * gif->SWidth + cx] =
                    0xFF000000u | static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue;
            }
        }
        out->frames.push_back(canvas);
        out->delays.push_back(control.DelayTime);
        out->disposals.push_back(control.DisposalMode);
        previousDisposal = control.DisposalMode;
        px = d.Left, py = d.Top, pw = d.Width, ph = d.Height;
    }
    DGifCloseFile(gif, &error);
    return true;
}

}  // namespace testing_support

#endif  // WINGIF_HAVE_GIFLIB
