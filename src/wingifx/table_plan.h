// Which colour table a frame takes. The first frame's colours become the
// global table; where the sink can rewrite it at the end, it is written
// with room to grow and later frames add their new colours to it while it
// has room. A later frame uses it when it holds every colour the frame
// paints, else an exact local table of them; the frame is quantised when
// they are too many for one. The transparent index is any index the frame
// does not paint with.
#pragma once

#include <stdint.h>

#include "wingifx/colour_table.h"
#include "wingifx/screen.h"

namespace wingif::wingifx {

// The global table as it grows.
struct GlobalTable {
    ColourTable table;
    int bits = 1;              // as written in the screen descriptor
    bool rewritable = false;   // the sink can rewrite it at the end
    bool grown = false;        // a later frame added colours: rewrite it
    int limit = kMaxTableColours;   // the most entries a table may have
};

struct TablePlan {
    bool quantised = false;     // too many colours: quantise into the table
    bool local = false;         // the frame's own table (else the global one)
    bool anyTransparent = false;
    int transparentIndex = -1;  // exact frames only: -1 for none
    int bits = 1;               // of the table the frame takes (exact frames)
};

// Plans frame's table. first: the animation's first frame, whose colours
// (unless quantised) are put into global. painted gets the colours the
// frame paints, and is the local table of an exact local plan.
TablePlan PlanTable(const FramePixels &frame, bool first, GlobalTable *global, ColourTable *painted);

}  // namespace wingif::wingifx
