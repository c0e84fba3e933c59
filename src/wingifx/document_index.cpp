// Indexing: one pass over the blocks, recording each frame with the
// graphic control extension before it, the loop count and the comments;
// the canvas is set by the first frame, each frame's key frame as it comes.
#include "wingifx/document_index.h"

#include "common/colour_layout.h"
#include "wingifx/browser_quirks.h"
#include "wingifx/file_window.h"
#include "wingifx/frame_decode.h"

#include <string.h>

namespace wingif {
namespace animation {

namespace {

using container::Block;
using container::BlockKind;
using container::BlockParser;
using container::ParseStatus;
using container::ByteWindow;

// The reader of a document in memory, which has no file.
class NoFile : public FileReader {
public:
    // FileWindow takes its reader by reference, so IndexDocument needs some object to bind when
    // the document has no file. The window over it is then neither allocated nor read.
    uint64_t size() const override { return 0; }
    bool ReadAt(uint64_t, uint8_t *, size_t) const override { return false; }
};

// Fills all 256 entries whatever the table's size, so every index byte has a colour. A table of 4
// colours sets entries 0 to 3 and leaves 4 to 255 the missing colour; entries == 0 makes the whole
// palette that colour. entries must not exceed 256.
void BuildPalette(const uint8_t *table, uint32_t entries, uint32_t quirksOff, uint32_t palette[256]) {
    ConvertColourTable(table, kFileColours, palette, kOpaqueBgraColours, entries);
    const uint32_t missing = MissingColour(quirksOff);
    for (uint32_t i = entries; i < 256; ++i) palette[i] = missing;
}

// Whether a frame covers the whole canvas.
bool CoversCanvas(const Document &doc, const FrameRecord &f) {
    // Sizes are compared with >= because a later frame may reach past the canvas, which only the
    // first frame can set.
    return f.left == 0 && f.top == 0 && f.width >= doc.canvasWidth && f.height >= doc.canvasHeight;
}

// Counts the rows a frame's data holds.
class RowCounter : public RowSink {
public:
    bool TakeRow(uint32_t, const uint8_t *) override {
        ++rows;
        return true;
    }
    uint32_t rows = 0;
};

}  // namespace

// Consumes the parser's sub-blocks as it looks. *count is written only when true is returned, so a
// caller's value survives other applications and loop extensions without a count.
bool ReadLoopApplication(BlockParser *parser, uint16_t *count) {
    const uint8_t *bytes = nullptr;
    size_t length = 0;
    if (!parser->NextSubBlock(&bytes, &length) || length != static_cast<size_t>(kApplicationIdBytes)) return false;
    if (memcmp(bytes, "NETSCAPE2.0", length) != 0 && memcmp(bytes, "ANIMEXTS1.0", length) != 0) return false;
    while (parser->NextSubBlock(&bytes, &length)) {
        // The length is checked before the id and the two count bytes are read. Sub-blocks that
        // are short or have another id are passed over; the first match wins. An id followed by 05
        // 00 gives a count of 5.
        if (length >= static_cast<size_t>(kLoopSubBlockBytes) && bytes[0] == kLoopSubBlockId) {
            *count = container::ReadLittle16(bytes + 1);
            return true;
        }
    }
    return false;
}

// The canvas starts as the screen, and FrameFits may replace it at the first frame. On false the
// limit is already recorded and IndexDocument reads no blocks.
bool Indexer::TakeScreen() {
    BuildPalette(doc_->screen.globalTable, doc_->screen.globalTableEntries, doc_->quirksOff, doc_->globalPalette);
    doc_->canvasWidth = doc_->screen.width;
    doc_->canvasHeight = doc_->screen.height;
    if (static_cast<uint64_t>(doc_->canvasWidth) * doc_->canvasHeight <= doc_->budget.maxCanvasPixels) return true;
    OverBudget(WGX_LIMIT_CANVAS_PIXELS, kSignatureBytes);
    return false;
}

// The values wait in gce_ until AddFrame uses them, so the last control before an image counts.
// One that is too short leaves an earlier one in force.
void Indexer::ReadGraphicControl(BlockParser *parser) {
    const uint8_t *bytes = nullptr;
    size_t length = 0;
    if (!parser->NextSubBlock(&bytes, &length) || length < static_cast<size_t>(kGraphicControlBytes)) return;
    gce_ = GraphicControl{true, bytes[0], container::ReadLittle16(bytes + 1), bytes[3]};
}

// A later loop extension replaces an earlier one.
void Indexer::ReadApplication(BlockParser *parser) {
    uint16_t count = 0;
    if (!ReadLoopApplication(parser, &count)) return;
    doc_->hasLoopExtension = true;
    doc_->loopCount = count;
}

// The comment's sub-blocks joined.
bool Indexer::ReadComment(BlockParser *parser) {
    // Held as an offset, since commentText may move as it grows. With 100 characters stored
    // before, sub-blocks of 255 and 10 bytes give {100, 265}. A comment without text still gets a
    // record, of length 0.
    Comment comment = {doc_->commentText.size(), 0};
    const uint8_t *bytes = nullptr;
    size_t length = 0;
    while (parser->NextSubBlock(&bytes, &length)) {
        if (!doc_->commentText.Append(reinterpret_cast<const char *>(bytes), length)) return false;
        comment.length += length;
    }
    return doc_->comments.Push(comment);
}

void Indexer::OverBudget(uint32_t limit, uint64_t offset) {
    doc_->tailStatus = WGX_OVER_BUDGET;
    doc_->budgetLimit = limit;
    doc_->tailOffset = offset;
}

// The codes the next frame may hold: the smaller of the per-frame limit and what earlier frames
// left of the document's. The comparison keeps the subtraction from wrapping below zero.
uint64_t Indexer::CodesAllowed() const {
    const Budget &b = doc_->budget;
    const uint64_t left = b.maxDocumentCodes > doc_->codesUsed ? b.maxDocumentCodes - doc_->codesUsed : 0;
    return left < b.maxFrameCodes ? left : b.maxFrameCodes;
}

// Names the limit that CodesAllowed runs into. With 1000 codes a frame and 1500 left it is the
// frame's; with 400 left, the document's; a tie counts as the frame's. Relies on codesUsed not
// exceeding maxDocumentCodes.
uint32_t Indexer::CodeLimit() const {
    const Budget &b = doc_->budget;
    return b.maxFrameCodes <= b.maxDocumentCodes - doc_->codesUsed ? WGX_LIMIT_FRAME_CODES : WGX_LIMIT_DOCUMENT_CODES;
}

// Whether one more frame may be taken, and the canvas it would set (the
// first frame's) fits; otherwise the document is over budget there.
bool Indexer::FrameFits(const Block &block) {
    // Tested before the frame is added, so exactly maxFrames frames are kept and the tail points
    // at the first one refused.
    if (doc_->frames.size() >= doc_->budget.maxFrames) {
        OverBudget(WGX_LIMIT_FRAMES, block.start);
        return false;
    }
    if (doc_->frames.size() > 0) return true;
    const Extent canvas = CanvasExtent(doc_->screen.width, doc_->screen.height, true,
                                       static_cast<uint32_t>(block.left) + block.width,
                                       static_cast<uint32_t>(block.top) + block.height, doc_->quirksOff);
    // The product needs 64 bits: a left of 65535 and a width of 65535 end at 131070, and a square
    // of that side overflows 32 bits.
    if (static_cast<uint64_t>(canvas.width) * canvas.height > doc_->budget.maxCanvasPixels) {
        OverBudget(WGX_LIMIT_CANVAS_PIXELS, block.start);
        return false;
    }
    // Set only once the size has passed, so a refused first frame leaves the canvas as the screen
    // had it.
    doc_->canvasWidth = canvas.width;
    doc_->canvasHeight = canvas.height;
    return true;
}

// Where the sub-blocks of an image's data that hold at most allowed codes
// end; *payload is their bytes.
uint64_t Indexer::CutAtCodes(const Block &block, uint64_t allowed, uint64_t *payload) {
    // Steps over whole sub-blocks, each a length byte and its data. For lengths 255, 255 and 100
    // where 510 bytes fit but 610 do not, it returns dataStart + 512 with *payload 510. It also
    // stops at the terminator or where the window gives no more bytes.
    uint64_t pos = block.dataStart;
    *payload = 0;
    for (;;) {
        const uint8_t *length = window_->At(pos, 1);
        if (!length || *length == kBlockTerminator) return pos;
        // The running total is measured, not the sub-block alone, because the limit is on the
        // frame's codes together.
        if (MostCodes(*payload + *length, block.minCodeSize) > allowed) return pos;
        *payload += *length;
        pos += *length + 1u;
    }
}

// A frame is a key frame when the canvas before it is transparent
// whatever came earlier, or when it covers the canvas without a transparent
// index (and does not restore what was before it): browsers draw such a
// frame onto a transparent canvas, so that rows its data does not reach
// are transparent too.
void Indexer::MarkKeyFrame(FrameRecord *f) {
    const bool covers = CoversCanvas(*doc_, *f);
    if (covers && !f->has(kFrameTransparent)) f->flags |= kFrameOpaqueCover;
    // frames.size() is this frame's own index only because AddFrame calls here before pushing the
    // record.
    if (blankBefore_ || (f->has(kFrameOpaqueCover) && f->disposal != kDisposeRestore))
        key_ = static_cast<uint32_t>(doc_->frames.size());
    f->keyFrame = key_;
    if (f->disposal == kDisposeRestore) {
        // The canvas goes back to what it was before this frame.
    } else if (f->disposal == kDisposeClear) {
        // Clearing a smaller rectangle keeps a blank canvas blank, since all the frame drew is
        // removed, but cannot blank one that already held pixels. Clearing a covering frame does
        // so in either case, and the next frame becomes a key frame.
        blankBefore_ = blankBefore_ || covers;
    } else {
        // Every other disposal value, 4 to 7 included, counts as leaving the frame's pixels.
        blankBefore_ = false;
    }
}

// The frame's record, its local table stored with the document's.
WgxStatus Indexer::AddFrame(const Block &block, bool complete, uint64_t dataEnd) {
    FrameRecord f = {};
    f.dataStart = block.dataStart;
    f.dataEnd = dataEnd;
    // The byte offset is taken before the append, so it is where this frame's table will start.
    f.localTableAt = static_cast<uint32_t>(doc_->localTables.size());
    if (block.localTableEntries &&
        !doc_->localTables.Append(block.localTable, static_cast<size_t>(block.localTableEntries) * kColorEntryBytes))
        return WGX_NO_MEMORY;
    f.left = block.left;
    f.top = block.top;
    f.width = block.width;
    f.height = block.height;
    // Provisional for a cut frame: Finish lowers it to the rows that decode.
    f.rowsWithData = block.height;
    f.minCodeSize = block.minCodeSize;
    f.localTableEntries = static_cast<uint16_t>(block.localTableEntries);
    if (block.flags & kInterlaceFlag) f.flags |= kFrameInterlaced;
    if (block.localTableEntries) f.flags |= kFrameLocalTable;
    if (complete) f.flags |= kFrameComplete;
    if (gce_.present) {
        f.flags |= kFrameGraphicControl;
        f.delayCs = gce_.delayCs;
        f.disposal = static_cast<uint8_t>((gce_.flags >> kDisposalShift) & kDisposalMask);
        if (gce_.flags & kUserInputFlag) f.flags |= kFrameUserInput;
        if (gce_.flags & kTransparencyFlag) {
            f.flags |= kFrameTransparent;
            f.transparentIndex = gce_.transparentIndex;
        }
    }
    // Needs the transparency flag and the disposal set above, and must run before the push.
    MarkKeyFrame(&f);
    if (!doc_->frames.Push(f)) return WGX_NO_MEMORY;
    // A graphic control applies to one image; kept, it would give its delay, disposal and
    // transparency to a following frame that has none.
    gce_ = GraphicControl();
    return WGX_OK;
}

// A limit of the budget is not an error here: *stop is set, the tail tells which limit, and WGX_OK
// is returned. Other statuses abandon the indexing.
WgxStatus Indexer::TakeBlock(BlockParser *parser, const Block &block, bool *stop) {
    *stop = false;
    if (++blocks_ % kCancelPollBlocks == 0 && doc_->budget.Cancelled()) return WGX_CANCELLED;
    if (block.kind == BlockKind::kTrailer) {
        *stop = true;
        // The offset lies past the trailer, so Finish counts only the bytes after it as cut.
        SetTail(WGX_OK, block.end);
        return WGX_OK;
    }
    if (block.kind == BlockKind::kImage) {
        if (!FrameFits(block)) {
            *stop = true;
            return WGX_OK;
        }
        const uint64_t allowed = CodesAllowed();
        if (MostCodes(block.dataBytes, block.minCodeSize) <= allowed) {
            doc_->codesUsed += MostCodes(block.dataBytes, block.minCodeSize);
            return AddFrame(block, true, block.end);
        }
        // The sub-blocks that fit make a cut frame.
        *stop = true;
        // Asked before codesUsed grows by the cut frame's codes, which could change the answer
        // from the frame's limit to the document's.
        const uint32_t limit = CodeLimit();
        uint64_t payload = 0;
        const uint64_t cut = CutAtCodes(block, allowed, &payload);
        doc_->codesUsed += MostCodes(payload, block.minCodeSize);
        const WgxStatus status = AddFrame(block, false, cut);
        doc_->lastFrameCut = true;
        OverBudget(limit, block.start);
        return status;
    }
    switch (block.label) {
    case kGraphicControlLabel: ReadGraphicControl(parser); break;
    case kApplicationLabel: ReadApplication(parser); break;
    case kCommentLabel:
        if (!ReadComment(parser)) return WGX_NO_MEMORY;
        break;
    default: break;   // plain text and unknown extensions are not shown
    }
    return WGX_OK;
}

// Takes an image at which the parser stopped before the block's end. IndexDocument has set the
// tail by then; going over budget here replaces it.
WgxStatus Indexer::TakeCutImage(const Block &block, bool *stop) {
    *stop = false;
    if (!FrameFits(block)) {
        *stop = true;
        return WGX_OK;
    }
    if (!FrameDataFits(block.start, block.dataBytes, block.minCodeSize)) {
        // As a whole file's cut frame: the sub-blocks that fit.
        *stop = true;
        // FrameDataFits has just recorded which limit was met.
        const uint32_t limit = doc_->budgetLimit;
        uint64_t payload = 0;
        const uint64_t cut = CutAtCodes(block, CodesAllowed(), &payload);
        doc_->codesUsed += MostCodes(payload, block.minCodeSize);
        const WgxStatus status = AddFrame(block, false, cut);
        doc_->lastFrameCut = true;
        OverBudget(limit, block.start);
        return status;
    }
    doc_->codesUsed += MostCodes(block.dataBytes, block.minCodeSize);
    doc_->lastFrameCut = true;
    return AddFrame(block, false, block.end);
}

// Only tests and records the limit; adding to codesUsed is left to the caller.
bool Indexer::FrameDataFits(uint64_t frameStart, uint64_t payload, uint8_t minCodeSize) {
    if (MostCodes(payload, minCodeSize) <= CodesAllowed()) return true;
    OverBudget(CodeLimit(), frameStart);
    return false;
}

// The last record must be this block's frame, added earlier as cut, so frames may not be empty.
// Its position, palette and key frame do not depend on the data's end and stay.
WgxStatus Indexer::CompleteFrame(const Block &block) {
    FrameRecord &f = doc_->frames[doc_->frames.size() - 1];
    f.dataEnd = block.end;
    f.flags |= kFrameComplete;
    f.rowsWithData = f.height;
    doc_->codesUsed += MostCodes(block.dataBytes, block.minCodeSize);
    doc_->lastFrameCut = false;
    return WGX_OK;
}

void Indexer::SetTail(WgxStatus status, uint64_t offset) {
    if (doc_->tailStatus == WGX_OVER_BUDGET) return;   // the limit said where reading stopped
    doc_->tailStatus = status;
    doc_->tailOffset = offset;
}

// Runs after the tail is set, as bytesCut derives from it: a size of 1000 with the tail at 990
// gives 10. Only a cut last frame is decoded, to learn how many rows its data holds.
WgxStatus Indexer::Finish() {
    doc_->bytesCut = doc_->size - doc_->tailOffset;
    if (!doc_->lastFrameCut) return WGX_OK;
    FrameRecord &last = doc_->frames[doc_->frames.size() - 1];
    RowCounter counter;
    const BorrowedWorkspace workspace(*doc_);
    if (!workspace.get()) return WGX_NO_MEMORY;
    const WgxStatus status = DecodeFrameRows(*doc_, last, workspace.get(), &counter);
    // Any other failure is expected of cut data, and the rows counted up to it stand.
    if (status == WGX_NO_MEMORY || status == WGX_IO_ERROR || status == WGX_CANCELLED) return status;
    last.rowsWithData = static_cast<uint16_t>(counter.rows < last.height ? counter.rows : last.height);
    return WGX_OK;
}

namespace {

// Empties the records of an earlier index (an incremental document's).
void ResetRecords(Document *doc) {
    // The source, budget, quirks and spare workspace are kept. globalPalette needs no reset
    // because TakeScreen rewrites all of it.
    doc->screen = container::ScreenInfo();
    doc->canvasWidth = doc->canvasHeight = 0;
    doc->hasLoopExtension = false;
    doc->loopCount = 0;
    doc->comments.Clear();
    doc->commentText.Clear();
    doc->localTables.Clear();
    doc->frames.Clear();
    doc->tailStatus = WGX_OK;
    doc->tailOffset = doc->bytesCut = 0;
    doc->lastFrameCut = false;
    doc->budgetLimit = WGX_LIMIT_NONE;
    doc->codesUsed = 0;
}

}  // namespace

WgxStatus IndexDocument(Document *doc) {
    ResetRecords(doc);
    ByteWindow memory(doc->bytes, doc->file ? 0 : static_cast<size_t>(doc->size));
    const NoFile none;
    FileWindow fileWindow(doc->file ? *doc->file : static_cast<const FileReader &>(none));
    ByteWindow *window = &memory;
    if (doc->file) {
        if (!fileWindow.Allocate()) return WGX_NO_MEMORY;
        window = &fileWindow;
    }
    BlockParser parser(window);
    ParseStatus status = parser.ReadScreen(&doc->screen);
    if (status == ParseStatus::kNotGif) return WGX_NOT_GIF;
    if (status == ParseStatus::kReadError) return WGX_IO_ERROR;
    if (status != ParseStatus::kOk) return WGX_TRUNCATED;

    Indexer indexer(doc, window);
    if (!indexer.TakeScreen()) return indexer.Finish();
    Block block;
    bool stop = false;
    while (!stop) {
        status = parser.Next(&block);
        // Leaves the loop with the failure in status; a stop asked for by the indexer ends it with
        // kOk, so the damage handling below is skipped.
        if (status != ParseStatus::kOk) break;
        const WgxStatus taken = indexer.TakeBlock(&parser, block, &stop);
        if (taken != WGX_OK) return taken;
    }
    if (status == ParseStatus::kReadError) return WGX_IO_ERROR;
    if (status != ParseStatus::kOk) {
        // Set before TakeCutImage, so that a limit met there takes precedence over the damage.
        indexer.SetTail(status == ParseStatus::kBadBlock ? WGX_BAD_DATA : WGX_TRUNCATED, block.start);
        if (block.kind == BlockKind::kImage && block.headerComplete) {
            const WgxStatus taken = indexer.TakeCutImage(block, &stop);
            if (taken != WGX_OK) return taken;
        }
    }
    return indexer.Finish();
}

void FramePalette(const Document &doc, const FrameRecord &frame, uint32_t palette[256]) {
    // A local table replaces the global one entirely: indices past its end get the missing colour,
    // not the global entry.
    if (frame.has(kFrameLocalTable)) {
        BuildPalette(doc.localTables.data() + frame.localTableAt, frame.localTableEntries, doc.quirksOff, palette);
    } else {
        memcpy(palette, doc.globalPalette, sizeof doc.globalPalette);
    }
}

}  // namespace animation
}  // namespace wingif
