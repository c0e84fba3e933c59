// One frame's image data decoded to rows of colour indices, in display
// order, by the production LZW decoder over the document's bytes.
#pragma once

#include "wingifx/document.h"

#include <stdint.h>

namespace wingif {
namespace animation {

// Takes the rows of a frame as they decode: row y (0 at the frame's top)
// holds frame.width indices. False ends the decoding there (rows the sink
// has no use for).
class RowSink {
public:
    virtual bool TakeRow(uint32_t y, const uint8_t *indices) = 0;

protected:
    ~RowSink() = default;
};

// The decoder's working memory, and room for a frame's data read from a
// file, kept from frame to frame by a renderer.
class DecodeWorkspace {
public:
    // Room for frames up to width pixels wide; false when it cannot grow.
    bool Reserve(uint16_t width);
    void *get() const { return block_.get(); }
    size_t size() const { return block_.size(); }
    ByteBlock &fileData() { return fileData_; }

private:
    ByteBlock block_;
    ByteBlock fileData_;
};

// A workspace for one call or one renderer's life: the document's spare
// when no one holds it, else one of its own; given back to the document
// at the end (or freed when another was given back first). get() is null
// when no workspace can be had.
class BorrowedWorkspace {
public:
    explicit BorrowedWorkspace(const Document &document);
    ~BorrowedWorkspace();
    BorrowedWorkspace(const BorrowedWorkspace &) = delete;
    BorrowedWorkspace &operator=(const BorrowedWorkspace &) = delete;
    DecodeWorkspace *get() const { return workspace_; }

private:
    const Document &document_;
    DecodeWorkspace *workspace_;
};

// WGX_OK when every row decoded (decoding stops at the last row), or the
// sink ended it; WGX_TRUNCATED when the data ended first, WGX_BAD_LZW for
// broken codes, WGX_NO_MEMORY, WGX_IO_ERROR when a file's data cannot be
// read, WGX_CANCELLED when the document's cancel poll said stop (polled
// every kCancelPollPixels pixels and before each fill of the decoder's
// data area); the rows before the end have reached
// the sink.
WgxStatus DecodeFrameRows(const Document &document, const FrameRecord &frame, DecodeWorkspace *workspace,
                          RowSink *sink);

}  // namespace animation
}  // namespace wingif
