// Canvases a renderer keeps at frames spread evenly over the animation,
// within a byte budget of the caller's, so that going back (or jumping)
// starts from the nearest one at or before the frame instead of from its
// key frame: a step back then costs at most the frames between two of
// them. A canvas is kept when playing reaches a frame of an empty slot
// whose disposal is not 3 (so that nothing else is needed to go on from
// it); the slots' spacing is set by the frame count when the first canvas
// is kept.
#pragma once

#include "wingifx/compositor.h"
#include "wingifx/pod_array.h"

#include <stddef.h>
#include <stdint.h>

namespace wingif {
namespace animation {

class Checkpoints {
public:
    Checkpoints() = default;
    ~Checkpoints() { Clear(); }
    Checkpoints(const Checkpoints &) = delete;
    Checkpoints &operator=(const Checkpoints &) = delete;

    // Drops what is kept and keeps up to bytes from now on (0: none).
    void SetBudget(uint64_t bytes);
    // Bytes the canvases kept hold, and what one more would add.
    uint64_t heldBytes() const { return held_; }
    // The canvas after frame (of frameCount) was drawn, kept when its slot
    // is empty and room allows (more: false when it would pass the
    // renderer's own budget). False when not kept.
    bool Offer(uint32_t frame, uint32_t frameCount, const Canvas &canvas, bool fitsRenderBudget);
    // The latest frame kept at or before frame, or -1.
    int64_t Nearest(uint32_t frame) const;
    // Puts the canvas kept for frame (one Nearest gave) back.
    void Restore(uint32_t frame, const Canvas &canvas) const;

private:
    void Clear();
    uint32_t SlotOf(uint32_t frame) const { return frame / spacing_; }

    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    uint64_t budget_ = 0;
    uint64_t held_ = 0;
    uint32_t spacing_ = 0;           // frames a slot covers; 0 until the first canvas is kept
    PodArray<uint32_t> kept_;        // per slot: the frame kept, or kEmpty
    PodArray<uint32_t *> canvases_;  // per slot: its canvas, or null
};

}  // namespace animation
}  // namespace wingif
