// Planning a frame's table: a census of what it paints, then the global
// table, a local one or the quantiser.
#include "wingifx/table_plan.h"

namespace wingif::wingifx {
namespace {

// A global table that can be rewritten at the end gets twice the entries
// the first frame needs, for later frames' colours, once it has 32 or more
// (measured on the corpus: room in smaller tables, and four times the
// entries, cost more than they save).
constexpr int kGrowthBits = 1;
constexpr int kGrowFromBits = 5;

// The smallest index below limit that no colour of painted takes in
// table, or -1: the frame's transparent index.
int FreeIndex(const ColourTable &table, const ColourTable &painted, int limit) {
    bool used[kMaxTableColours] = {};
    for (int i = 0; i < painted.count(); ++i) {
        const int index = table.Find(painted.colour(i));
        if (index >= 0) used[index] = true;
    }
    for (int i = 0; i < limit; ++i)
        if (!used[i]) return i;
    return -1;
}

// Whether every pixel of the frame left as shown has its colour in table.
bool UnchangedInTable(const FramePixels &frame, const ColourTable &table) {
    const Rect rect = frame.rect;
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
        for (int32_t x = rect.left; x < rect.left + rect.width; ++x) {
            const size_t i = At(x, y, frame.screen);
            if (frame.target[i] != kTransparentPixel && frame.target[i] == frame.base[i] &&
                table.Find(frame.target[i]) < 0)
                return false;
        }
    return true;
}

// The census: the colours the frame paints into painted; false when they
// are more than a table holds.
bool Census(const FramePixels &frame, int limit, ColourTable *painted, bool *anyTransparent) {
    painted->Clear();
    *anyTransparent = false;
    const Rect rect = frame.rect;
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
        for (int32_t x = rect.left; x < rect.left + rect.width; ++x) {
            const size_t i = At(x, y, frame.screen);
            const uint32_t colour = frame.target[i];
            if (colour == kTransparentPixel) *anyTransparent = true;
            else if (colour != frame.base[i] && (!painted->Add(colour) || painted->count() > limit)) return false;
        }
    return true;
}

TablePlan PlanFirst(const ColourTable &painted, bool anyTransparent, GlobalTable *global) {
    TablePlan plan;
    plan.anyTransparent = anyTransparent;
    global->table = painted;
    global->table.SortByUse();
    const int count = global->table.count();
    int bits = ColourTable::BitsFor(count + 1 > global->limit ? count : count + 1);
    if (global->rewritable && bits >= kGrowFromBits) bits = bits + kGrowthBits > 8 ? 8 : bits + kGrowthBits;
    global->bits = plan.bits = bits;
    plan.transparentIndex = count < (1 << bits) && count < global->limit ? count : -1;
    plan.quantised = plan.transparentIndex < 0 && anyTransparent;
    return plan;
}

// A later frame in the global table, growing it when it may; false when
// the table cannot take the frame.
bool PlanInGlobal(const FramePixels &frame, const ColourTable &painted, GlobalTable *global, TablePlan *plan) {
    int fresh = 0;
    for (int i = 0; i < painted.count(); ++i) fresh += global->table.Find(painted.colour(i)) < 0;
    const int room = (1 << global->bits) < global->limit ? 1 << global->bits : global->limit;
    if (global->table.count() + fresh > room || (fresh > 0 && !global->rewritable)) return false;
    for (int i = 0; i < painted.count() && fresh; ++i) global->table.Add(painted.colour(i));
    global->grown = global->grown || fresh > 0;
    plan->transparentIndex = FreeIndex(global->table, painted, room);
    if (plan->transparentIndex < 0 && (plan->anyTransparent || !UnchangedInTable(frame, global->table))) return false;
    plan->bits = global->bits;
    return true;
}

}  // namespace

TablePlan PlanTable(const FramePixels &frame, bool first, GlobalTable *global, ColourTable *painted) {
    TablePlan plan;
    plan.local = !first;
    if (!Census(frame, global->limit, painted, &plan.anyTransparent)) {
        // The census stops at the first colour past a table.
        plan.quantised = true;
        return plan;
    }
    if (first) return PlanFirst(*painted, plan.anyTransparent, global);
    if (PlanInGlobal(frame, *painted, global, &plan)) {
        plan.local = false;
        return plan;
    }
    const int count = painted->count();
    plan.transparentIndex = count < global->limit ? count : -1;
    if (plan.transparentIndex < 0 && (plan.anyTransparent || !UnchangedInTable(frame, *painted))) {
        plan.quantised = true;
        return plan;
    }
    plan.bits = ColourTable::BitsFor(plan.transparentIndex >= 0 ? count + 1 : count);
    return plan;
}

}  // namespace wingif::wingifx
