// The fast encoder's way of writing its data area, shared with the encode
// that runs it.
#pragma once

#include "codec/coding_context.h"

// Writes the data area as FlushDataArea does (the same bytes, the same
// results) but in one WriteFile; the area's bytes are rearranged on the way.
int FlushDataAreaAtOnce(CodingContext *context);
