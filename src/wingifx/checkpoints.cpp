// Checkpoint canvases (see checkpoints.h).
#include "wingifx/checkpoints.h"

#include <stdlib.h>
#include <string.h>

namespace wingif {
namespace animation {

// Keeps copies of played canvases in evenly spaced slots and hands them back. The first Offer that
// passes the checks fixes the spacing; later ones fill empty slots, Nearest looks a frame up and
// Restore copies its pixels out. Clear frees the copies this class owns and zeroes the spacing, so
// the next Offer lays the slots out anew.
void Checkpoints::Clear() {
    for (size_t i = 0; i < canvases_.size(); ++i) free(canvases_[i]);
    canvases_.Clear();
    kept_.Clear();
    spacing_ = 0;
    held_ = 0;
}

void Checkpoints::SetBudget(uint64_t bytes) {
    Clear();
    budget_ = bytes;
}

bool Checkpoints::Offer(uint32_t frame, uint32_t frameCount, const Canvas &canvas, bool fitsRenderBudget) {
    const uint64_t bytes = static_cast<uint64_t>(canvas.width) * canvas.height * sizeof(uint32_t);
    if (budget_ < bytes || bytes == 0 || frameCount == 0 || !fitsRenderBudget) return false;
    if (spacing_ == 0) {
        // As many canvases as the budget holds, spread over the frames.
        const uint64_t slots = budget_ / bytes < frameCount ? budget_ / bytes : frameCount;
        // Rounded up, so the slots never outnumber the canvases that fit: room for 4 and 10 frames
        // give a spacing of 3 and slots starting at frames 0, 3, 6 and 9.
        spacing_ = static_cast<uint32_t>((frameCount + slots - 1) / slots);
        const uint32_t slotCount = (frameCount + spacing_ - 1) / spacing_;
        for (uint32_t i = 0; i < slotCount; ++i)
            if (!kept_.Push(kEmpty) || !canvases_.Push(nullptr)) {
                Clear();
                return false;
            }
    }
    const uint32_t slot = SlotOf(frame);
    // The first frame kept in a slot stays there until Clear.
    if (slot >= kept_.size() || kept_[slot] != kEmpty || held_ + bytes > budget_) return false;
    uint32_t *copy = static_cast<uint32_t *>(malloc(static_cast<size_t>(bytes)));
    if (!copy) return false;
    memcpy(copy, canvas.pixels, static_cast<size_t>(bytes));
    canvases_[slot] = copy;
    kept_[slot] = frame;
    held_ += bytes;
    return true;
}

int64_t Checkpoints::Nearest(uint32_t frame) const {
    if (spacing_ == 0) return -1;
    uint32_t slot = SlotOf(frame);
    if (slot >= kept_.size()) slot = static_cast<uint32_t>(kept_.size() - 1);
    for (;;) {
        // A slot may hold a frame later than the one asked for: with a spacing of 3, frame 5 in
        // slot 1 is no use for frame 4, so the search goes down to slot 0.
        if (kept_[slot] != kEmpty && kept_[slot] <= frame) return kept_[slot];
        if (slot == 0) return -1;
        --slot;
    }
}

// The slot must be filled, and canvas must have the size it had when offered, as the copy's length
// comes from canvas.
void Checkpoints::Restore(uint32_t frame, const Canvas &canvas) const {
    const uint32_t slot = SlotOf(frame);
    memcpy(canvas.pixels, canvases_[slot], static_cast<size_t>(canvas.width) * canvas.height * sizeof(uint32_t));
}

}  // namespace animation
}  // namespace wingif
