// The exports that open memory, close and describe documents, and decode
// a frame's indices.
#include "wingifx.h"

#include "common/loop_count.h"
#include "wingifx/browser_quirks.h"
#include "wingifx/caller_rows.h"
#include "wingifx/document.h"
#include "wingifx/document_open.h"
#include "wingifx/frame_decode.h"
#include "wingifx/incremental_document.h"

#include <stddef.h>
#include <string.h>

using wingif::animation::ByteBlock;
using wingif::animation::Document;
using wingif::animation::FrameRecord;

namespace {

// Writes decoded rows into the caller's buffer.
class BufferSink : public wingif::animation::RowSink {
public:
    BufferSink(uint8_t *base, ptrdiff_t stride, uint32_t width) : base_(base), stride_(stride), width_(width) {}
    // The row's place is computed from y alone, so rows may come in any order, as those of an
    // interlaced frame do. Just width_ bytes are copied, which leaves the padding between rows in
    // the caller's buffer as it was.
    bool TakeRow(uint32_t y, const uint8_t *indices) override {
        memcpy(wingif::animation::CallerRow(base_, stride_, y), indices, width_);
        return true;
    }

private:
    uint8_t *base_;
    ptrdiff_t stride_;
    uint32_t width_;
};

// The sizes of the info structs before their latest fields, which callers
// built then still pass.
constexpr size_t kDocumentInfoFirstSize = offsetof(WgxDocumentInfo, budgetLimit);
constexpr size_t kFrameInfoFirstSize = offsetof(WgxFrameInfo, rowsWithData);

// Whether a caller's structSize is a version of the struct: the first
// (its size then) or the latest (or larger).
bool KnownSize(unsigned structSize, size_t first, size_t latest) { return structSize == first || structSize >= latest; }

// Copies a filled info struct into the caller's, the version its
// structSize says it has.
template <class Info>
void GiveInfo(const Info &filled, Info *info) {
    // The smaller of the two sizes bounds the copy. A caller with the first version gets only the
    // fields before the later ones, and one with a larger struct than this build knows keeps its
    // extra bytes unchanged.
    const size_t size = info->structSize < sizeof filled ? info->structSize : sizeof filled;
    memcpy(info, &filled, size);
    // The copy has just overwritten structSize with the full size of the filled struct, so it is
    // set again to the number of bytes really given.
    info->structSize = static_cast<unsigned>(size);
}

}  // namespace

extern "C" WgxStatus WGX_API WgxOpenMemoryEx(const void *data, size_t size, unsigned flags,
                                             const WgxOpenSettings *settings, WgxDocument **document) {
    // The result is cleared before the other arguments are checked, so a caller that ignores the
    // status of a refused call finds null and not a stale pointer.
    if (!document) return WGX_BAD_ARGUMENT;
    *document = nullptr;
    // Null data is accepted only with size 0. The flags are compared as whole values, so exactly
    // one of the two modes must be given, and neither a combination nor an extra bit passes.
    if ((!data && size) || !wingif::animation::BytesAddressable(data, size) ||
        (flags != WGX_MEMORY_BORROW && flags != WGX_MEMORY_COPY))
        return WGX_BAD_ARGUMENT;
    wingif::animation::Budget budget;
    const WgxStatus resolved = wingif::animation::ResolveBudget(settings, &budget);
    if (resolved != WGX_OK) return resolved;
    // Here the caller's own pointer is handed on, with no copy made in this function. The copying
    // mode below differs only in first moving the bytes to a block of its own.
    if (flags == WGX_MEMORY_BORROW)
        return wingif::animation::OpenBorrowed(static_cast<const uint8_t *>(data), size, budget, document);
    ByteBlock copy;
    if (!copy.Allocate(size)) return WGX_NO_MEMORY;
    // An empty input may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size) memcpy(copy.get(), data, size);
    return wingif::animation::OpenOwned(&copy, budget, document);
}

extern "C" WgxStatus WGX_API WgxOpenMemory(const void *data, size_t size, unsigned flags, WgxDocument **document) {
    return WgxOpenMemoryEx(data, size, flags, nullptr, document);
}

// Deleting null does nothing, so closing a null document is harmless.
extern "C" void WGX_API WgxCloseDocument(WgxDocument *document) { delete document; }

// The caller must set structSize before the call, since it is read to tell the struct's version.
// The fields are gathered in a full local struct and then cut to that version, so nothing is
// written past the end of an older, shorter one.
extern "C" WgxStatus WGX_API WgxGetDocumentInfo(const WgxDocument *document, WgxDocumentInfo *caller) {
    if (!document || !caller || !KnownSize(caller->structSize, kDocumentInfoFirstSize, sizeof *caller)) return WGX_BAD_ARGUMENT;
    const Document &doc = document->document;
    WgxDocumentInfo filled;
    WgxDocumentInfo *info = &filled;
    memset(info, 0, sizeof *info);
    info->structSize = sizeof *info;
    info->frameCount = static_cast<unsigned>(doc.frameCount());
    info->canvasWidth = doc.canvasWidth;
    info->canvasHeight = doc.canvasHeight;
    info->screenWidth = doc.screen.width;
    info->screenHeight = doc.screen.height;
    info->backgroundIndex = doc.screen.backgroundIndex;
    info->pixelAspect = doc.screen.aspect;
    info->globalTableSize = doc.screen.globalTableEntries;
    info->hasLoopExtension = doc.hasLoopExtension;
    info->loopCountAsWritten = doc.loopCount;
    info->repetitionCount = wingif::RepetitionsOf(doc.hasLoopExtension, doc.loopCount);
    info->commentCount = static_cast<unsigned>(doc.comments.size());
    // Just three bytes are copied, without a terminator; bytes of the field beyond them, if it has
    // more, stay zero from the memset above.
    memcpy(info->version, doc.screen.version, 3);
    info->tailStatus = doc.tailStatus;
    info->tailOffset = doc.tailOffset;
    info->bytesCut = doc.bytesCut;
    info->lastFrameCut = doc.lastFrameCut;
    // The limit is reported only when the budget ended the reading; with another tail status the
    // field says that no limit was met.
    info->budgetLimit = doc.tailStatus == WGX_OVER_BUDGET ? doc.budgetLimit : WGX_LIMIT_NONE;
    info->loading = doc.loading && !doc.loading->finished();
    GiveInfo(filled, caller);
    return WGX_OK;
}

extern "C" WgxStatus WGX_API WgxGetFrameInfo(const WgxDocument *document, unsigned frame, WgxFrameInfo *caller) {
    if (!document || !caller || !KnownSize(caller->structSize, kFrameInfoFirstSize, sizeof *caller)) return WGX_BAD_ARGUMENT;
    const Document &doc = document->document;
    if (frame >= doc.frameCount()) return WGX_FRAME_OUT_OF_RANGE;
    const FrameRecord &f = doc.frames[frame];
    WgxFrameInfo filled;
    WgxFrameInfo *info = &filled;
    memset(info, 0, sizeof *info);
    info->structSize = sizeof *info;
    info->left = f.left;
    info->top = f.top;
    info->width = f.width;
    info->height = f.height;
    info->delayCs = f.delayCs;
    info->playbackDelayMs = wingif::animation::PlaybackDelayMs(f.delayCs, doc.quirksOff);
    info->disposal = f.disposal;
    // Index 0 is a valid transparent index, so a frame without transparency needs a value of its
    // own here, not the zero left by the memset.
    info->transparentIndex = f.has(wingif::animation::kFrameTransparent) ? f.transparentIndex : WGX_NO_TRANSPARENCY;
    info->interlaced = f.has(wingif::animation::kFrameInterlaced);
    info->hasGraphicControl = f.has(wingif::animation::kFrameGraphicControl);
    info->userInput = f.has(wingif::animation::kFrameUserInput);
    info->hasLocalTable = f.has(wingif::animation::kFrameLocalTable);
    info->localTableSize = f.localTableEntries;
    info->minimumCodeSize = f.minCodeSize;
    info->complete = f.has(wingif::animation::kFrameComplete);
    info->keyFrame = f.keyFrame;
    info->rowsWithData = f.rowsWithData;
    GiveInfo(filled, caller);
    return WGX_OK;
}

// Copies the global table or one frame's local table, whole or not at all. The capacity needed is
// the globalTableSize or localTableSize of the info calls times kColorEntryBytes; with less,
// nothing is copied and *entries stays 0.
extern "C" WgxStatus WGX_API WgxGetColorTable(const WgxDocument *document, unsigned frame, unsigned char *rgb,
                                              size_t capacity, unsigned *entries) {
    if (!document || !entries || (!rgb && capacity)) return WGX_BAD_ARGUMENT;
    const Document &doc = document->document;
    *entries = 0;
    const uint8_t *table = nullptr;
    uint32_t count = 0;
    if (frame == WGX_GLOBAL_TABLE) {
        table = doc.screen.globalTable;
        count = doc.screen.globalTableEntries;
    } else {
        if (frame >= doc.frameCount()) return WGX_FRAME_OUT_OF_RANGE;
        // The local tables of all frames share one array, and each frame record holds the offset
        // of its own.
        table = doc.localTables.data() + doc.frames[frame].localTableAt;
        count = doc.frames[frame].localTableEntries;
    }
    const size_t bytes = static_cast<size_t>(count) * wingif::kColorEntryBytes;
    if (capacity < bytes) return WGX_BAD_ARGUMENT;
    // An empty table succeeds with 0 entries, and rgb may then be null, so the copy is skipped.
    if (bytes) memcpy(rgb, table, bytes);
    *entries = count;
    return WGX_OK;
}

extern "C" WgxStatus WGX_API WgxGetComment(const WgxDocument *document, unsigned index, char *buffer, size_t capacity,
                                           size_t *length) {
    if (!document || !length || (!buffer && capacity)) return WGX_BAD_ARGUMENT;
    const Document &doc = document->document;
    *length = 0;
    if (index >= doc.comments.size()) return WGX_BAD_ARGUMENT;
    const wingif::animation::Comment &comment = doc.comments[index];
    // A short buffer gets the start of the comment while *length still tells the full length: with
    // 10 bytes of text and a capacity of 4, 4 are copied and 10 is reported. No terminator is
    // added, so the caller must go by the length.
    if (comment.length) memcpy(buffer, doc.commentText.data() + comment.at, comment.length < capacity ? comment.length : capacity);
    *length = comment.length;
    return WGX_OK;
}

extern "C" WgxStatus WGX_API WgxDecodeFrameIndices(const WgxDocument *document, unsigned frame, unsigned char *buffer,
                                                   ptrdiff_t stride, size_t bufferSize) {
    if (!document) return WGX_BAD_ARGUMENT;
    const Document &doc = document->document;
    if (frame >= doc.frameCount()) return WGX_FRAME_OUT_OF_RANGE;
    const FrameRecord &f = doc.frames[frame];
    // The buffer is measured against the frame's own rectangle, not the canvas. This has to come
    // before decoding, because BufferSink writes rows without checking bounds.
    const WgxStatus status = wingif::animation::CheckCallerRows(buffer, stride, bufferSize, f.height, f.width);
    if (status != WGX_OK) return status;
    BufferSink sink(buffer, stride, f.width);
    const wingif::animation::BorrowedWorkspace workspace(doc);
    if (!workspace.get()) return WGX_NO_MEMORY;
    // Rows go straight to the caller's buffer as they are decoded, so those delivered before a
    // failure remain there. The workspace is held until this call returns.
    return wingif::animation::DecodeFrameRows(doc, f, workspace.get(), &sink);
}
