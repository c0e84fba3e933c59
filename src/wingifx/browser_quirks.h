// How real files are shown, decided as web browsers (Chromium) decide.
// Every such rule of the library is here, so that each is stated and
// changed in one place; docs/wingifx-quirks.md gives the reasons, and the
// switchable ones are named in common/quirks.h (a quirksOff argument turns
// them off, as tests do).
#pragma once

#include "common/quirks.h"

#include <stdint.h>

namespace wingif {
namespace animation {

// The canvas is the logical screen grown to the right and bottom edges of
// the first frame (kQuirkCanvasFromFirstFrame): a 0 x 0 screen, or one
// smaller than the first frame, takes the first frame's extent. Later
// frames never grow it; they are clipped to it.
struct Extent {
    uint32_t width;
    uint32_t height;
};
inline Extent CanvasExtent(uint16_t screenWidth, uint16_t screenHeight, bool hasFrame, uint32_t firstRight,
                           uint32_t firstBottom, uint32_t quirksOff = kAllQuirksOn) {
    Extent e = {screenWidth, screenHeight};
    if (hasFrame && !(quirksOff & kQuirkCanvasFromFirstFrame)) {
        if (firstRight > e.width) e.width = firstRight;
        if (firstBottom > e.height) e.height = firstBottom;
    }
    return e;
}

// Delays of 10 ms or less play as 100 ms (kQuirkSlowFastDelays); the
// delay itself is reported as written.
constexpr uint32_t kFastestHonouredDelayCs = 1;
constexpr uint32_t kDefaultPlaybackDelayMs = 100;
inline uint32_t PlaybackDelayMs(uint32_t delayCs, uint32_t quirksOff = kAllQuirksOn) {
    if (quirksOff & kQuirkSlowFastDelays) return delayCs * 10;
    return delayCs <= kFastestHonouredDelayCs ? kDefaultPlaybackDelayMs : delayCs * 10;
}

// Disposal values: 2 clears to transparent (never to the background
// colour), 3 restores; 0, 1 and the undefined 4..7 keep the frame.
constexpr uint8_t kDisposeClear = 2;
constexpr uint8_t kDisposeRestore = 3;

// An index past the colour table in use, or any index of a frame that has
// no table (neither local nor global), is opaque black
// (kQuirkMissingColourBlack; off, transparent).
constexpr uint32_t kMissingColorBgra = 0xFF000000u;
inline uint32_t MissingColour(uint32_t quirksOff = kAllQuirksOn) {
    return (quirksOff & kQuirkMissingColourBlack) ? 0 : kMissingColorBgra;
}

// No loop extension plays once; a loop count of 0 plays forever; of
// several NETSCAPE2.0 / ANIMEXTS1.0 loop sub-blocks the last counts
// (common/loop_count.h turns the count into plays).

// A graphic control extension describes the next image; a later one before
// that image replaces it; a plain text extension between them is skipped
// (it is not drawn) and leaves it in place. A graphic control extension
// whose sub-block is shorter than 4 bytes is ignored.

// A first frame that is interlaced and still arriving shows each decoded
// row over the rows below it that later passes fill (8 rows for a row of
// the first pass, 4, 2, then 1), later rows drawn over earlier ones, as
// Chromium's ImageDecoder shows such a frame fed in part; later frames
// show their decoded rows in place only.
constexpr uint32_t kArrivingFirstFrameRowFill[4] = {8, 4, 2, 1};

// Damaged files: frames before the damage stay; a frame whose image data
// is cut short keeps the rows that decode; an unknown block ends the file
// as a cut would.

}  // namespace animation
}  // namespace wingif
