// The reading of a file's blocks into a document's records, one block at
// a time, with the budget's limits checked before each frame is taken: the
// whole-file index (IndexDocument) and an incremental document's appends
// both go through it, so the two read a file alike.
#pragma once

#include "container/block_parser.h"
#include "wingifx/document.h"

#include <stdint.h>

namespace wingif {
namespace animation {

// An application extension at its first sub-block: whether it is a
// NETSCAPE2.0 / ANIMEXTS1.0 loop extension, *count its loop sub-block's
// count. The edit's block walk uses it too, so both read a loop alike.
bool ReadLoopApplication(container::BlockParser *parser, uint16_t *count);

class Indexer {
public:
    // window: the bytes the parser reads, for a frame cut at a code limit.
    Indexer(Document *document, container::ByteWindow *window) : doc_(document), window_(window) {}

    // After the parser read the screen: the canvas is the screen until the
    // first frame; false when the screen alone is past the canvas limit
    // (the document is over budget and takes no frame).
    bool TakeScreen();
    // A block the parser returned whole (an extension at its first
    // sub-block, read here). *stop: no block after it counts (the trailer,
    // a limit reached). WGX_NO_MEMORY, WGX_CANCELLED.
    WgxStatus TakeBlock(container::BlockParser *parser, const container::Block &block, bool *stop);
    // An image whose descriptor is whole and whose data is not (yet):
    // taken as a frame that is not complete, its data to block.end. *stop:
    // a limit kept it out.
    WgxStatus TakeCutImage(const container::Block &block, bool *stop);
    // The frame still arriving, with payload bytes of data so far: false
    // (the document then over budget at its start) when they hold more
    // codes than it may.
    bool FrameDataFits(uint64_t frameStart, uint64_t payload, uint8_t minCodeSize);
    // The frame TakeCutImage took, now that its data is whole (block).
    WgxStatus CompleteFrame(const container::Block &block);
    void SetWindow(container::ByteWindow *window) { window_ = window; }
    // Where reading stopped and why; bytesCut follows from the size.
    void SetTail(WgxStatus status, uint64_t offset);
    // The palette; the rows of a cut last frame are counted by decoding it.
    WgxStatus Finish();

private:
    struct GraphicControl {
        bool present;
        uint8_t flags;
        uint16_t delayCs;
        uint8_t transparentIndex;
    };

    bool FrameFits(const container::Block &block);
    WgxStatus AddFrame(const container::Block &block, bool complete, uint64_t dataEnd);
    uint64_t CodesAllowed() const;
    uint32_t CodeLimit() const;
    void OverBudget(uint32_t limit, uint64_t offset);
    uint64_t CutAtCodes(const container::Block &block, uint64_t allowed, uint64_t *payload);
    void ReadGraphicControl(container::BlockParser *parser);
    void ReadApplication(container::BlockParser *parser);
    bool ReadComment(container::BlockParser *parser);
    void MarkKeyFrame(FrameRecord *frame);

    Document *doc_;
    container::ByteWindow *window_;
    GraphicControl gce_ = {};
    bool blankBefore_ = true;   // the canvas before the next frame is transparent whatever came before
    uint32_t key_ = 0;
    uint32_t blocks_ = 0;
};

}  // namespace animation
}  // namespace wingif
