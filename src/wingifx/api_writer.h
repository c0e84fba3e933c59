// What the writing exports share: a writer over a sink the export made
// (the sink is owned from the call on, whatever it returns).
#pragma once

#include <memory>

#include "wingifx/write_sink.h"
#include "wingifx.h"

WgxStatus WgxCreateWriterOnSink(wingif::wingifx::ByteSink *sink, const WgxWriterSettings *settings,
                                WgxWriter **writer);

#ifdef _WIN32
// A file sink for path (a new file, or a replacement), opened; WGX_OK, or
// what the export answers (*systemError, when not NULL, the system's
// error after WGX_IO_ERROR).
WgxStatus OpenFileSink(const WCHAR *path, bool replace, std::unique_ptr<wingif::wingifx::FileSink> *sink,
                       DWORD *systemError);

// A sink writing to stream from its position (kept, AddRef'd, until the
// sink goes); a stream that can seek can be rewritten. Null without memory.
wingif::wingifx::ByteSink *NewStreamSink(IStream *stream);
#endif
