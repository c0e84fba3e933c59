// The block walk of an edit (see source_layout.h). It follows the rules
// of the index (document_index.cpp), so that each frame's blocks here are
// the ones its record was read from.
#include "wingifx/source_layout.h"

#include "wingifx/document_index.h"
#include "wingifx/file_window.h"

#include <string.h>

namespace wingif {
namespace animation {

namespace {

using container::Block;
using container::BlockKind;
using container::BlockParser;
using container::ParseStatus;

// A graphic control the index takes: its first sub-block holds 4 bytes.
bool IsGraphicControl(BlockParser *parser) {
    const uint8_t *bytes = nullptr;
    size_t length = 0;
    return parser->NextSubBlock(&bytes, &length) && length >= static_cast<size_t>(kGraphicControlBytes);
}

BlockRole RoleOf(const Block &block, BlockParser *parser, bool *validControl, uint16_t *loopCount) {
    *validControl = false;
    switch (block.label) {
    case kGraphicControlLabel:
        *validControl = IsGraphicControl(parser);
        return BlockRole::kGraphicControl;
    case kApplicationLabel: return ReadLoopApplication(parser, loopCount) ? BlockRole::kLoop : BlockRole::kApplication;
    case kCommentLabel: return BlockRole::kComment;
    default: return BlockRole::kOther;
    }
}

}  // namespace

bool ReadSource(const Document &doc, uint64_t offset, uint8_t *out, size_t n) {
    if (offset > doc.size || n > doc.size - offset) return false;
    if (!doc.file) {
        memcpy(out, doc.bytes + offset, n);
        return true;
    }
    return doc.file->ReadAt(offset, out, n);
}

namespace {

WgxStatus Walk(const Document &doc, container::ByteWindow *window, SourceLayout *layout) {
    BlockParser parser(window);
    container::ScreenInfo screen;
    if (parser.ReadScreen(&screen) != ParseStatus::kOk) return window->failed() ? WGX_IO_ERROR : WGX_BAD_DATA;
    layout->headerEnd = static_cast<uint64_t>(kSignatureBytes + kScreenDescriptorBytes) +
                        static_cast<uint64_t>(screen.globalTableEntries) * kColorEntryBytes;
    const uint32_t frames = static_cast<uint32_t>(doc.frameCount());
    uint32_t unit = 0;
    int32_t control = -1;
    bool pendingLoop = false;
    uint16_t pendingCount = 0;
    Block block;
    for (;;) {
        const ParseStatus status = parser.Next(&block);
        // The block before this one ends where this one starts.
        if (layout->blocks.size() && layout->blocks[layout->blocks.size() - 1].role != BlockRole::kImage)
            layout->blocks[layout->blocks.size() - 1].end = block.start;
        if (status == ParseStatus::kReadError) return WGX_IO_ERROR;
        const bool cutImage = status != ParseStatus::kOk && block.kind == BlockKind::kImage && block.headerComplete;
        // The block before is whole once this one starts: a loop count
        // counts for the copy only then (a cut one goes out empty).
        if ((status == ParseStatus::kOk || cutImage) && pendingLoop) {
            layout->hasLoop = true;
            layout->loopCount = pendingCount;
        }
        pendingLoop = false;
        if ((status != ParseStatus::kOk && !cutImage) || block.kind == BlockKind::kTrailer) break;
        BlockSpan span = {block.start, block.start, unit < frames ? unit : frames, BlockRole::kImage};
        if (block.kind == BlockKind::kImage) {
            if (unit >= frames) break;   // cannot happen: the index saw the same blocks
            span.end = block.end;
            if (!layout->imageBlock.Push(static_cast<uint32_t>(layout->blocks.size())) ||
                !layout->controlBlock.Push(control) || !layout->blocks.Push(span))
                return WGX_NO_MEMORY;
            ++unit;
            control = -1;
            if (cutImage) break;
            continue;
        }
        bool validControl = false;
        uint16_t loopCount = 0;
        span.role = RoleOf(block, &parser, &validControl, &loopCount);
        if (validControl) control = static_cast<int32_t>(layout->blocks.size());
        pendingLoop = span.role == BlockRole::kLoop;
        pendingCount = loopCount;
        if (!layout->blocks.Push(span)) return WGX_NO_MEMORY;
    }
    if (window->failed()) return WGX_IO_ERROR;
    // Frames the walk did not reach would mean the file changed under the
    // document; a file document's file cannot.
    return layout->imageBlock.size() == frames ? WGX_OK : WGX_BAD_DATA;
}

}  // namespace

WgxStatus ReadLayout(const Document &doc, SourceLayout *layout) {
    if (!doc.file) {
        container::ByteWindow memory(doc.bytes, static_cast<size_t>(doc.size));
        return Walk(doc, &memory, layout);
    }
    FileWindow window(*doc.file);
    if (!window.Allocate()) return WGX_NO_MEMORY;
    return Walk(doc, &window, layout);
}

}  // namespace animation
}  // namespace wingif
