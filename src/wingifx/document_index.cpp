// Indexing: one pass over the blocks, recording each frame with the
// graphic control extension before it, the loop count and the comments;
// then the canvas and every frame's key frame.
#include "common/colour_layout.h"
#include "wingifx/browser_quirks.h"
#include "wingifx/document.h"
#include "wingifx/file_window.h"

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
    uint64_t size() const override { return 0; }
    bool ReadAt(uint64_t, uint8_t *, size_t) const override { return false; }
};

struct GraphicControl {
    bool present;
    uint8_t flags;
    uint16_t delayCs;
    uint8_t transparentIndex;
};

GraphicControl ReadGraphicControl(BlockParser *parser, GraphicControl previous) {
    const uint8_t *bytes = nullptr;
    size_t length = 0;
    if (!parser->NextSubBlock(&bytes, &length) || length < static_cast<size_t>(kGraphicControlBytes)) return previous;
    GraphicControl gce = {true, bytes[0], container::ReadLittle16(bytes + 1), bytes[3]};
    return gce;
}

// NETSCAPE2.0 / ANIMEXTS1.0: the loop sub-block's count (a later one
// replaces an earlier one).
void ReadApplication(Document *doc, BlockParser *parser) {
    const uint8_t *bytes = nullptr;
    size_t length = 0;
    if (!parser->NextSubBlock(&bytes, &length) || length != static_cast<size_t>(kApplicationIdBytes)) return;
    if (memcmp(bytes, "NETSCAPE2.0", length) != 0 && memcmp(bytes, "ANIMEXTS1.0", length) != 0) return;
    while (parser->NextSubBlock(&bytes, &length)) {
        if (length >= static_cast<size_t>(kLoopSubBlockBytes) && bytes[0] == kLoopSubBlockId) {
            doc->hasLoopExtension = true;
            doc->loopCount = container::ReadLittle16(bytes + 1);
            return;
        }
    }
}

// The comment's sub-blocks joined.
bool ReadComment(Document *doc, BlockParser *parser) {
    Comment comment = {doc->commentText.size(), 0};
    const uint8_t *bytes = nullptr;
    size_t length = 0;
    while (parser->NextSubBlock(&bytes, &length)) {
        if (!doc->commentText.Append(reinterpret_cast<const char *>(bytes), length)) return false;
        comment.length += length;
    }
    return doc->comments.Push(comment);
}

// The frame's record, its local table stored with the document's.
bool AddFrame(Document *doc, const Block &block, const GraphicControl &gce, bool complete) {
    FrameRecord f = {};
    f.dataStart = block.dataStart;
    f.dataEnd = block.end;
    f.localTableAt = static_cast<uint32_t>(doc->localTables.size());
    if (block.localTableEntries &&
        !doc->localTables.Append(block.localTable, static_cast<size_t>(block.localTableEntries) * kColorEntryBytes))
        return false;
    f.left = block.left;
    f.top = block.top;
    f.width = block.width;
    f.height = block.height;
    f.minCodeSize = block.minCodeSize;
    f.localTableEntries = static_cast<uint16_t>(block.localTableEntries);
    if (block.flags & kInterlaceFlag) f.flags |= kFrameInterlaced;
    if (block.localTableEntries) f.flags |= kFrameLocalTable;
    if (complete) f.flags |= kFrameComplete;
    if (gce.present) {
        f.flags |= kFrameGraphicControl;
        f.delayCs = gce.delayCs;
        f.disposal = static_cast<uint8_t>((gce.flags >> kDisposalShift) & kDisposalMask);
        if (gce.flags & kUserInputFlag) f.flags |= kFrameUserInput;
        if (gce.flags & kTransparencyFlag) {
            f.flags |= kFrameTransparent;
            f.transparentIndex = gce.transparentIndex;
        }
    }
    return doc->frames.Push(f);
}

void BuildPalette(const uint8_t *table, uint32_t entries, uint32_t quirksOff, uint32_t palette[256]) {
    ConvertColourTable(table, kFileColours, palette, kOpaqueBgraColours, entries);
    const uint32_t missing = MissingColour(quirksOff);
    for (uint32_t i = entries; i < 256; ++i) palette[i] = missing;
}

// Whether a frame covers the whole canvas.
bool CoversCanvas(const Document &doc, const FrameRecord &f) {
    return f.left == 0 && f.top == 0 && f.width >= doc.canvasWidth && f.height >= doc.canvasHeight;
}

// A frame is a key frame when the canvas before it is transparent
// whatever came earlier, or when it covers the canvas without a transparent
// index (and does not restore what was before it): browsers draw such a
// frame onto a transparent canvas, so that rows its data does not reach
// are transparent too.
void FindKeyFrames(Document *doc) {
    bool blankBefore = true;
    uint32_t key = 0;
    for (size_t i = 0; i < doc->frames.size(); ++i) {
        FrameRecord &f = doc->frames[i];
        const bool covers = CoversCanvas(*doc, f);
        if (covers && !f.has(kFrameTransparent)) f.flags |= kFrameOpaqueCover;
        if (blankBefore || (f.has(kFrameOpaqueCover) && f.disposal != kDisposeRestore)) key = static_cast<uint32_t>(i);
        f.keyFrame = key;
        if (f.disposal == kDisposeRestore) {
            // The canvas goes back to what it was before this frame.
        } else if (f.disposal == kDisposeClear) {
            blankBefore = blankBefore || covers;
        } else {
            blankBefore = false;
        }
    }
}

}  // namespace

WgxStatus IndexDocument(Document *doc) {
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

    GraphicControl gce = {};
    Block block;
    for (;;) {
        status = parser.Next(&block);
        if (status != ParseStatus::kOk || block.kind == BlockKind::kTrailer) break;
        if (block.kind == BlockKind::kImage) {
            if (!AddFrame(doc, block, gce, true)) return WGX_NO_MEMORY;
            gce = GraphicControl();
            continue;
        }
        switch (block.label) {
        case kGraphicControlLabel: gce = ReadGraphicControl(&parser, gce); break;
        case kApplicationLabel: ReadApplication(doc, &parser); break;
        case kCommentLabel:
            if (!ReadComment(doc, &parser)) return WGX_NO_MEMORY;
            break;
        default: break;   // plain text and unknown extensions are not shown
        }
    }

    switch (status) {
    case ParseStatus::kOk:
        doc->tailStatus = WGX_OK;
        doc->tailOffset = block.end;
        break;
    case ParseStatus::kReadError: return WGX_IO_ERROR;
    default:
        doc->tailStatus = status == ParseStatus::kBadBlock ? WGX_BAD_DATA : WGX_TRUNCATED;
        doc->tailOffset = block.start;
        if (block.kind == BlockKind::kImage && block.headerComplete) {
            if (!AddFrame(doc, block, gce, false)) return WGX_NO_MEMORY;
            doc->lastFrameCut = true;
        }
        break;
    }
    doc->bytesCut = doc->size - doc->tailOffset;

    const bool hasFrame = doc->frames.size() > 0;
    const FrameRecord *first = hasFrame ? &doc->frames[0] : nullptr;
    Extent canvas = CanvasExtent(doc->screen.width, doc->screen.height, hasFrame,
                                 hasFrame ? static_cast<uint32_t>(first->left) + first->width : 0,
                                 hasFrame ? static_cast<uint32_t>(first->top) + first->height : 0, doc->quirksOff);
    doc->canvasWidth = canvas.width;
    doc->canvasHeight = canvas.height;
    BuildPalette(doc->screen.globalTable, doc->screen.globalTableEntries, doc->quirksOff, doc->globalPalette);
    FindKeyFrames(doc);
    return WGX_OK;
}

void FramePalette(const Document &doc, const FrameRecord &frame, uint32_t palette[256]) {
    if (frame.has(kFrameLocalTable)) {
        BuildPalette(doc.localTables.data() + frame.localTableAt, frame.localTableEntries, doc.quirksOff, palette);
    } else {
        memcpy(palette, doc.globalPalette, sizeof doc.globalPalette);
    }
}

}  // namespace animation
}  // namespace wingif
