// Indexing: one pass over the blocks, recording each frame with the
// graphic control extension before it, the loop count and the comments;
// then the canvas and every frame's key frame.
#include "wingifx/browser_quirks.h"
#include "wingifx/document.h"

#include <string.h>

namespace wingif {
namespace animation {

namespace {

using container::Block;
using container::BlockKind;
using container::BlockParser;
using container::ParseStatus;
using container::SubBlockCursor;

struct GraphicControl {
    bool present;
    uint8_t flags;
    uint16_t delayCs;
    uint8_t transparentIndex;
};

GraphicControl ReadGraphicControl(const Document &doc, const Block &block, GraphicControl previous) {
    SubBlockCursor cursor(doc.bytes, doc.size, block.subBlocks);
    const uint8_t *bytes = nullptr;
    size_t length = 0;
    if (!cursor.Next(&bytes, &length) || length < static_cast<size_t>(kGraphicControlBytes)) return previous;
    GraphicControl gce = {true, bytes[0], container::ReadLittle16(bytes + 1), bytes[3]};
    return gce;
}

// NETSCAPE2.0 / ANIMEXTS1.0: the loop sub-block's count.
void ReadApplication(Document *doc, const Block &block) {
    if (doc->hasLoopExtension) return;
    SubBlockCursor cursor(doc->bytes, doc->size, block.subBlocks);
    const uint8_t *bytes = nullptr;
    size_t length = 0;
    if (!cursor.Next(&bytes, &length) || length != static_cast<size_t>(kApplicationIdBytes)) return;
    if (memcmp(bytes, "NETSCAPE2.0", length) != 0 && memcmp(bytes, "ANIMEXTS1.0", length) != 0) return;
    while (cursor.Next(&bytes, &length)) {
        if (length >= static_cast<size_t>(kLoopSubBlockBytes) && bytes[0] == kLoopSubBlockId) {
            doc->hasLoopExtension = true;
            doc->loopCount = container::ReadLittle16(bytes + 1);
            return;
        }
    }
}

FrameRecord MakeFrame(const Block &block, const GraphicControl &gce, bool complete) {
    FrameRecord f = {};
    f.dataStart = block.subBlocks;
    f.dataBytes = block.dataBytes;
    f.localTableOffset = block.localTableOffset;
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
    return f;
}

void BuildPalette(const uint8_t *table, uint32_t entries, uint32_t palette[256]) {
    for (uint32_t i = 0; i < 256; ++i) {
        if (i < entries) {
            const uint8_t *rgb = table + i * kColorEntryBytes;
            palette[i] = 0xFF000000u | (static_cast<uint32_t>(rgb[0]) << 16) | (static_cast<uint32_t>(rgb[1]) << 8) | rgb[2];
        } else {
            palette[i] = kMissingColorBgra;
        }
    }
}

// Whether a frame covers the whole canvas.
bool CoversCanvas(const Document &doc, const FrameRecord &f) {
    return f.left == 0 && f.top == 0 && f.width >= doc.canvasWidth && f.height >= doc.canvasHeight;
}

// A frame is a key frame when the canvas before it is transparent
// whatever came earlier, or when it paints every pixel of the canvas
// itself (whole, opaque, complete, and not restoring what was before it).
void FindKeyFrames(Document *doc) {
    bool blankBefore = true;
    uint32_t key = 0;
    for (size_t i = 0; i < doc->frames.size(); ++i) {
        FrameRecord &f = doc->frames[i];
        const bool covers = CoversCanvas(*doc, f);
        const bool paintsAll = covers && !f.has(kFrameTransparent) && f.has(kFrameComplete) &&
                               f.disposal != kDisposeRestore;
        if (blankBefore || paintsAll) key = static_cast<uint32_t>(i);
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
    BlockParser parser(doc->bytes, doc->size);
    ParseStatus status = parser.ReadScreen(&doc->screen);
    if (status == ParseStatus::kNotGif) return WGX_NOT_GIF;
    if (status != ParseStatus::kOk) return WGX_TRUNCATED;

    GraphicControl gce = {};
    Block block;
    for (;;) {
        status = parser.Next(&block);
        if (status != ParseStatus::kOk) break;
        if (block.kind == BlockKind::kTrailer) break;
        if (block.kind == BlockKind::kImage) {
            if (!doc->frames.Push(MakeFrame(block, gce, true))) return WGX_NO_MEMORY;
            gce = GraphicControl();
            continue;
        }
        switch (block.label) {
        case kGraphicControlLabel: gce = ReadGraphicControl(*doc, block, gce); break;
        case kApplicationLabel: ReadApplication(doc, block); break;
        case kCommentLabel:
            if (!doc->comments.Push(block.subBlocks)) return WGX_NO_MEMORY;
            break;
        default: break;   // plain text and unknown extensions are not shown
        }
    }

    if (status == ParseStatus::kOk) {
        doc->tailStatus = WGX_OK;
        doc->tailOffset = block.end;
    } else {
        doc->tailStatus = status == ParseStatus::kBadBlock ? WGX_BAD_DATA : WGX_TRUNCATED;
        doc->tailOffset = block.start;
        if (status == ParseStatus::kTruncated && block.kind == BlockKind::kImage && block.headerComplete) {
            if (!doc->frames.Push(MakeFrame(block, gce, false))) return WGX_NO_MEMORY;
            doc->lastFrameCut = true;
        }
    }
    doc->bytesCut = doc->size - doc->tailOffset;

    const bool hasFrame = doc->frames.size() > 0;
    const FrameRecord *first = hasFrame ? &doc->frames[0] : nullptr;
    Extent canvas = CanvasExtent(doc->screen.width, doc->screen.height, hasFrame,
                                 hasFrame ? static_cast<uint32_t>(first->left) + first->width : 0,
                                 hasFrame ? static_cast<uint32_t>(first->top) + first->height : 0);
    doc->canvasWidth = canvas.width;
    doc->canvasHeight = canvas.height;
    BuildPalette(doc->bytes + doc->screen.globalTableOffset, doc->screen.globalTableEntries, doc->globalPalette);
    FindKeyFrames(doc);
    return WGX_OK;
}

void FramePalette(const Document &doc, const FrameRecord &frame, uint32_t palette[256]) {
    if (frame.has(kFrameLocalTable)) {
        BuildPalette(doc.bytes + frame.localTableOffset, frame.localTableEntries, palette);
    } else {
        memcpy(palette, doc.globalPalette, sizeof doc.globalPalette);
    }
}

}  // namespace animation
}  // namespace wingif
