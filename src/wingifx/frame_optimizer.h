// The size optimisation between frames: the rectangle a frame changes
// over what is shown, and the disposal of a frame that makes the next
// one cheapest. Pixels are 32-bit words of one screen (rows of width
// words), transparent ones 0.
#pragma once

#include <stdint.h>

#include "wingifx/colour_table.h"
#include "wingifx/screen.h"

namespace wingif::wingifx {

// The disposal methods of the graphic control extension.
enum class Disposal : uint8_t { kUnspecified = 0, kNone = 1, kBackground = 2, kPrevious = 3 };

// The bounding box of the pixels where a and b differ.
Rect ChangedRect(const uint32_t *a, const uint32_t *b, Screen screen);

// The bounding box of the pixels transparent in next but opaque in shown:
// pixels no frame drawn over shown can make transparent again.
Rect UncoveredRect(const uint32_t *next, const uint32_t *shown, Screen screen);

// Can next be drawn over what a disposal leaves (none: shown; previous:
// base), i.e. is every transparent pixel of next transparent there?
bool Reachable(const uint32_t *next, const uint32_t *left, Screen screen);

struct DisposalChoice {
    Disposal disposal;
    Rect rect;   // the frame's rectangle, grown for a background disposal
};

// The disposal of a frame drawn over base at rect that shows shown,
// chosen by the area the next frame must then change: keeping it, clearing
// its rectangle (grown to cover what next makes transparent) or restoring
// base. Keeping wins ties; restoring must save clearly, as a few decoders
// handle it poorly.
DisposalChoice ChooseDisposal(const uint32_t *base, const uint32_t *shown, const uint32_t *next, Rect rect,
                              Screen screen);

// A pixel whose source colour is unknown (the disposal changed what it
// shows): never static.
constexpr uint32_t kUnknownSource = 1;

// Temporal coherence: where a pixel of source (the caller's new frame) is
// within tolerance (squared RGB distance) of reference (the source colour
// it had when it was last painted) and opaque on shown (what is on the
// screen), target keeps what is shown, so that static parts of the
// picture never change on screen (no shimmer of a quantised background)
// and leave the frame's changed rectangle; elsewhere target is source and
// reference takes it. Returns the bounding box where target differs from
// shown.
Rect KeepStatic(const uint32_t *source, const uint32_t *shown, int tolerance, Screen screen, uint32_t *reference,
                uint32_t *target);

// Exactness regained at quality 100: pixels that KeepStatic kept as shown
// where that differs from their source (a quantised frame showed them a
// little off) are painted their source colour again when one table (below
// limit entries) holds those colours beside what target paints, the
// colours taken as met in raster order; only when that repairs at least
// half of such pixels, so that a screen recording comes back to exact in a
// frame or two while a quantised photograph is not repainted pixel by
// pixel. Returns the bounding box where target differs from shown.
Rect RepairInexact(const uint32_t *source, const uint32_t *shown, int limit, Screen screen, uint32_t *target);

}  // namespace wingif::wingifx
