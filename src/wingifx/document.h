// An opened GIF: its bytes, the screen, the loop count and comments, and
// one record per frame. Built once by IndexDocument and never changed
// afterwards, so that any number of threads may read it.
#pragma once

#include "container/block_parser.h"
#include "wingifx.h"
#include "wingifx/pod_array.h"

#include <stddef.h>
#include <stdint.h>

namespace wingif {
namespace animation {

// Flags of a frame record.
constexpr uint8_t kFrameInterlaced = 0x01;
constexpr uint8_t kFrameGraphicControl = 0x02;
constexpr uint8_t kFrameTransparent = 0x04;
constexpr uint8_t kFrameUserInput = 0x08;
constexpr uint8_t kFrameLocalTable = 0x10;
constexpr uint8_t kFrameComplete = 0x20;

// What one frame of the file is and where its parts lie (offsets into the
// document's bytes).
struct FrameRecord {
    size_t dataStart;          // the first sub-block of its image data
    uint64_t dataBytes;        // the payload of its whole sub-blocks
    size_t localTableOffset;
    uint32_t keyFrame;         // the nearest frame at or before it that needs no earlier one
    uint16_t left;
    uint16_t top;
    uint16_t width;
    uint16_t height;
    uint16_t delayCs;
    uint16_t localTableEntries;
    uint8_t disposal;          // 0..7 as written
    uint8_t transparentIndex;  // meaningful with kFrameTransparent
    uint8_t minCodeSize;
    uint8_t flags;

    bool has(uint8_t flag) const { return (flags & flag) != 0; }
};

struct Document {
    const uint8_t *bytes = nullptr;
    size_t size = 0;
    ByteBlock owned;           // the bytes when the document holds its own copy

    container::ScreenInfo screen = {};
    uint32_t canvasWidth = 0;
    uint32_t canvasHeight = 0;
    bool hasLoopExtension = false;
    uint16_t loopCount = 0;
    PodArray<size_t> comments;   // offset of each comment's first sub-block
    PodArray<FrameRecord> frames;
    uint32_t globalPalette[256] = {};   // BGRA, past the table: kMissingColorBgra

    WgxStatus tailStatus = WGX_OK;
    uint64_t tailOffset = 0;
    uint64_t bytesCut = 0;
    bool lastFrameCut = false;

    size_t frameCount() const { return frames.size(); }
};

// Reads the blocks of document->bytes / size into the document's records.
// WGX_OK for any file with a whole screen descriptor (damage past it goes
// into tailStatus), WGX_NOT_GIF / WGX_TRUNCATED otherwise, WGX_NO_MEMORY.
WgxStatus IndexDocument(Document *document);

// The frame's palette as BGRA: its local table or the global one, opaque
// black past the table's end.
void FramePalette(const Document &document, const FrameRecord &frame, uint32_t palette[256]);

}  // namespace animation
}  // namespace wingif

// The opaque handles of the interface.
struct WgxDocument {
    wingif::animation::Document document;
};
