// Frame decoding through the codec's memory source (see frame_decode.h):
// the one place where this library meets the LZW decoder and maps its
// results.
#include "wingifx/frame_decode.h"
#include "codec/lzw_decoder.h"

#include <new>

namespace wingif {
namespace animation {

namespace {

struct SinkContext {
    RowSink *sink;
    const Budget *budget;
    uint32_t width;
    uint32_t height;
    uint32_t rows;
    uint32_t pixelsSincePoll;
    bool stopped;     // the sink wanted no more rows
    bool cancelled;
};

// Hands a row over; the last one ends the decoding (codes after it draw
// nothing), and so does the sink or the cancel poll.
int WINAPI TakeDecodedRow(BYTE *line, int row, void *context) {
    SinkContext *c = static_cast<SinkContext *>(context);
    if (!c->sink->TakeRow(static_cast<uint32_t>(row), line)) c->stopped = true;
    ++c->rows;
    c->pixelsSincePoll += c->width;
    if (c->pixelsSincePoll >= kCancelPollPixels) {
        c->pixelsSincePoll = 0;
        if (c->budget->Cancelled()) c->cancelled = true;
    }
    return c->stopped || c->cancelled || c->rows >= c->height ? GIF_ERR_INDEX : GIF_OK;
}

// The cancel poll between data fills, for codes that give no rows.
int PollBetweenFills(void *context) {
    SinkContext *c = static_cast<SinkContext *>(context);
    if (c->budget->Cancelled()) c->cancelled = true;
    return c->cancelled;
}


// The frame's data sub-blocks: in the document's memory, or read from its
// file into the workspace.
WgxStatus FrameData(const Document &doc, const FrameRecord &frame, DecodeWorkspace *workspace, const uint8_t **data,
                    size_t *size) {
    const uint64_t bytes = frame.dataEnd - frame.dataStart;
    // Can only be true where size_t is narrower than 64 bits.
    if (bytes > SIZE_MAX) return WGX_TOO_LARGE;
    *size = static_cast<size_t>(bytes);
    if (!doc.file) {
        *data = doc.bytes + frame.dataStart;
        return WGX_OK;
    }
    ByteBlock &room = workspace->fileData();
    // The buffer is kept between frames and grows only when too small, so it may be larger than
    // this frame's data; *size holds the real length.
    if (room.size() < bytes && !room.Allocate(bytes)) return WGX_NO_MEMORY;
    if (!doc.file->ReadAt(frame.dataStart, room.get(), *size)) return WGX_IO_ERROR;
    *data = room.get();
    return WGX_OK;
}

}  // namespace

void DeleteWorkspace(DecodeWorkspace *workspace) { delete workspace; }

BorrowedWorkspace::BorrowedWorkspace(const Document &document)
    : document_(document), workspace_(document.spareWorkspace.exchange(nullptr)) {
    if (!workspace_) workspace_ = new (std::nothrow) DecodeWorkspace;
}

BorrowedWorkspace::~BorrowedWorkspace() {
    DecodeWorkspace *empty = nullptr;
    if (workspace_ && !document_.spareWorkspace.compare_exchange_strong(empty, workspace_)) delete workspace_;
}

bool DecodeWorkspace::Reserve(uint16_t width) {
    const size_t wanted = DecodeWorkspaceBytes(width);
    return wanted <= block_.size() || block_.Allocate(wanted);
}

WgxStatus DecodeFrameRows(const Document &doc, const FrameRecord &frame, DecodeWorkspace *workspace, RowSink *sink) {
    if (frame.width == 0 || frame.height == 0) return frame.has(kFrameComplete) ? WGX_OK : WGX_TRUNCATED;
    if (!workspace->Reserve(frame.width)) return WGX_NO_MEMORY;
    const uint8_t *data = nullptr;
    size_t size = 0;
    const WgxStatus read = FrameData(doc, frame, workspace, &data, &size);
    if (read != WGX_OK) return read;
    if (doc.budget.Cancelled()) return WGX_CANCELLED;
    SinkContext context = {sink, &doc.budget, frame.width, frame.height, 0, 0, false, false};
    const int result = DecodeImageFromMemory(data, size, frame.minCodeSize,
                                             frame.width, frame.height, frame.has(kFrameInterlaced), TakeDecodedRow,
                                             &context, workspace->get(), workspace->size(),
                                             doc.budget.CanCancel() ? PollBetweenFills : nullptr);
    if (result == kStatusNoMemory) return WGX_NO_MEMORY;
    if (context.cancelled) return WGX_CANCELLED;
    if (context.rows >= frame.height || context.stopped) return WGX_OK;
    if (!frame.has(kFrameComplete) || result == kStatusEof) return WGX_TRUNCATED;
    return WGX_BAD_LZW;
}

}  // namespace animation
}  // namespace wingif
