// An incremental document's state while its bytes arrive: the bytes so
// far, where the scan stands (the block being completed and the next
// sub-block of it to read), and the decoder of the frame still arriving
// with the rows it has decoded. Each append scans and decodes only the
// bytes it brings; blocks are taken through the Indexer once they are
// whole, as the whole-file index takes them; the finish indexes the whole
// bytes again, so that the document is then exactly the whole file's.
#pragma once

#include "wingifx/document.h"
#include "wingifx/document_index.h"
#include "wingifx/lzw_stream_decoder.h"
#include "wingifx/pod_array.h"

#include <stddef.h>
#include <stdint.h>

namespace wingif {
namespace animation {

class Loading {
public:
    explicit Loading(Document *document) : doc_(document), indexer_(document, nullptr) {}

    // Inside WgxAppendData or WgxFinishData (set by the exports): calls in
    // from the cancel callback are refused.
    bool busy = false;

    // See WgxAppendData and WgxFinishData.
    WgxStatus Append(const uint8_t *data, size_t size);
    WgxStatus Finish();
    bool finished() const { return finished_; }

    // The frame still arriving is frame: its indices decoded so far, in the
    // file's row order (rows() whole rows of the frame's width).
    bool Arriving(uint32_t frame) const;
    const uint8_t *arrivingPixels() const { return decoder_.pixels(); }
    uint32_t arrivingRows() const;

private:
    WgxStatus ReadScreen();
    WgxStatus Scan();
    WgxStatus StartBlock(bool *wait);
    WgxStatus TakeWholeBlock(uint64_t end);
    void StartFrameDecoder();
    void End(WgxStatus tail);

    Document *doc_;
    Indexer indexer_;
    PodArray<uint8_t> bytes_;
    WgxStatus failed_ = WGX_OK;     // WGX_NOT_GIF once the bytes cannot be a GIF
    bool finished_ = false;
    bool screenRead_ = false;
    bool ended_ = false;            // no block after the last one taken counts
    uint64_t blockAt_ = 0;          // the block being completed
    uint64_t subBlockAt_ = 0;       // its next sub-block, 0 until its header is whole
    uint64_t payload_ = 0;          // bytes of its sub-blocks so far
    uint64_t waitUntil_ = 0;        // the size at which the next part of it is whole
    bool image_ = false;            // it is an image, taken as the frame still arriving
    bool decoding_ = false;         // that frame's rows are decoded as they arrive
    LzwStreamDecoder decoder_;
};

}  // namespace animation
}  // namespace wingif
