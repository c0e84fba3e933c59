// An opened GIF: where its bytes are (memory, or a file read on demand),
// the screen, the loop count and comments, and one record per frame.
// Built once by IndexDocument and never changed afterwards, so that any
// number of threads may read it; an incremental document grows by its
// appends, between which nothing else runs on it.
#pragma once

#include "common/quirks.h"
#include "container/block_parser.h"
#include "wingifx.h"
#include "wingifx/budget.h"
#include "wingifx/pod_array.h"

#include <stddef.h>
#include <stdint.h>

#include <atomic>

namespace wingif {
namespace animation {

// Flags of a frame record.
constexpr uint8_t kFrameInterlaced = 0x01;
constexpr uint8_t kFrameGraphicControl = 0x02;
constexpr uint8_t kFrameTransparent = 0x04;
constexpr uint8_t kFrameUserInput = 0x08;
constexpr uint8_t kFrameLocalTable = 0x10;
constexpr uint8_t kFrameComplete = 0x20;
constexpr uint8_t kFrameOpaqueCover = 0x40;   // covers the canvas, no transparent index

// What one frame of the file is and where its parts lie.
struct FrameRecord {
    uint64_t dataStart;        // its image data's first sub-block
    uint64_t dataEnd;          // past its terminator, or where the file ends
    uint32_t localTableAt;     // where its local table starts in Document::localTables
    uint32_t keyFrame;         // the nearest frame at or before it that needs no earlier one
    uint16_t left;
    uint16_t top;
    uint16_t width;
    uint16_t height;
    uint16_t delayCs;
    uint16_t localTableEntries;
    uint16_t rowsWithData;     // height, or the rows a cut frame's data holds
    uint8_t disposal;          // 0..7 as written
    uint8_t transparentIndex;  // meaningful with kFrameTransparent
    uint8_t minCodeSize;
    uint8_t flags;

    bool has(uint8_t flag) const { return (flags & flag) != 0; }
};

// A file the document reads frames from while it is open.
class FileReader {
public:
    virtual ~FileReader() = default;
    virtual uint64_t size() const = 0;
    // Exactly bytes at offset; false when the read fails. Safe from any
    // number of threads at once.
    virtual bool ReadAt(uint64_t offset, uint8_t *buffer, size_t bytes) const = 0;
};

struct Comment {
    size_t at;       // in Document::commentText
    size_t length;
};

class Loading;   // the state of an incremental document while bytes arrive
class DecodeWorkspace;
// Frees a workspace (frame_decode.cpp); null does nothing.
void DeleteWorkspace(DecodeWorkspace *workspace);

struct Document {
    Document() = default;
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // The bytes: in memory (borrowed, or owned), or in a file.
    const uint8_t *bytes = nullptr;
    ByteBlock owned;
    FileReader *file = nullptr;
    uint64_t size = 0;

    // The rendering quirks (common/quirks.h) switched off: none in what
    // ships; tests set them before IndexDocument.
    uint32_t quirksOff = kAllQuirksOn;

    container::ScreenInfo screen = {};
    uint32_t canvasWidth = 0;
    uint32_t canvasHeight = 0;
    bool hasLoopExtension = false;
    uint16_t loopCount = 0;
    PodArray<Comment> comments;
    PodArray<char> commentText;
    PodArray<uint8_t> localTables;      // every local table, r,g,b
    PodArray<FrameRecord> frames;
    uint32_t globalPalette[256] = {};   // BGRA, past the table: kMissingColorBgra

    WgxStatus tailStatus = WGX_OK;
    uint64_t tailOffset = 0;
    uint64_t bytesCut = 0;
    bool lastFrameCut = false;

    Budget budget;
    uint32_t budgetLimit = WGX_LIMIT_NONE;   // the limit tailStatus WGX_OVER_BUDGET met
    uint64_t codesUsed = 0;                  // MostCodes of the frames' data so far
    Loading *loading = nullptr;              // an incremental document until its finish

    // A decoder's workspace (about 107 KiB) kept between the calls that
    // decode frames of this document, so that a call or a renderer does
    // not allocate and free its own each time (BorrowedWorkspace): whoever
    // takes it holds it alone; threads that find it taken make their own.
    mutable std::atomic<DecodeWorkspace *> spareWorkspace{nullptr};

    size_t frameCount() const { return frames.size(); }
};

// Reads the blocks of the document's bytes or file into its records.
// WGX_OK for any file with a whole screen descriptor (damage past it, or a
// limit of the budget, goes into tailStatus), WGX_NOT_GIF / WGX_TRUNCATED
// otherwise, WGX_NO_MEMORY, WGX_IO_ERROR when the file cannot be read,
// WGX_CANCELLED.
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
