// Where each block of an opened document lies, for editing: the header
// with the global table, then every extension and image as a byte span,
// each tied to the frame it comes before (the frame's unit). An edit
// copies these spans, changes a few bytes of some, and leaves out or
// inserts whole blocks.
#pragma once

#include "wingifx/document.h"
#include "wingifx/pod_array.h"

#include <stddef.h>
#include <stdint.h>

namespace wingif {
namespace animation {

enum class BlockRole : uint8_t {
    kImage,
    kGraphicControl,   // a graphic control extension (a frame's own, or one a later one replaces)
    kLoop,             // NETSCAPE2.0 / ANIMEXTS1.0 with a loop sub-block
    kApplication,      // any other application extension (ICC, XMP, ...)
    kComment,
    kOther,            // plain text and extensions of unknown labels
};

struct BlockSpan {
    uint64_t start;
    uint64_t end;      // past the block
    uint32_t unit;     // the frame it comes before (or is); frameCount after the last frame
    BlockRole role;
};

struct SourceLayout {
    uint64_t headerEnd = 0;          // past the screen descriptor and global table
    PodArray<BlockSpan> blocks;      // in file order, up to the trailer or the damage
    PodArray<uint32_t> imageBlock;   // per frame: its image's block
    PodArray<int32_t> controlBlock;  // per frame: the graphic control that counts, or -1
    bool hasLoop = false;
    uint16_t loopCount = 0;          // the last loop block's count
};

// WGX_OK, WGX_NO_MEMORY, or WGX_IO_ERROR when a file cannot be read.
WgxStatus ReadLayout(const Document &document, SourceLayout *layout);

// Copies n bytes at offset of the document's bytes or file; false when
// a file cannot be read.
bool ReadSource(const Document &document, uint64_t offset, uint8_t *out, size_t n);

}  // namespace animation
}  // namespace wingif
