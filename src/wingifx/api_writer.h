// What the writing exports share: a writer over a sink the export made
// (the sink is owned from the call on, whatever it returns).
#pragma once

#include "wingifx/write_sink.h"
#include "wingifx.h"

WgxStatus WgxCreateWriterOnSink(wingif::wingifx::ByteSink *sink, const WgxWriterSettings *settings,
                                WgxWriter **writer);
