// The appends of an incremental document (see incremental_document.h).
#include "wingifx/incremental_document.h"

#include "wingifx/budget.h"

#include <string.h>

namespace wingif {
namespace animation {

namespace {

using container::Block;
using container::BlockParser;
using container::ByteWindow;
using container::ParseStatus;

// Whether the first bytes can still start a GIF87a or GIF89a signature.
bool CouldBeSignature(const uint8_t *bytes, size_t size) {
    const size_t n = size < static_cast<size_t>(kSignatureBytes) ? size : static_cast<size_t>(kSignatureBytes);
    // (No bytes yet may be no buffer at all: an append of nothing.)
    return n == 0 || memcmp(bytes, kSignature87a, n) == 0 || memcmp(bytes, kSignature89a, n) == 0;
}

// Bytes of the header, the screen descriptor and the global table, once
// the descriptor's flags are there (0 before).
uint64_t ScreenBytes(const uint8_t *bytes, size_t size) {
    const uint64_t descriptorEnd = kSignatureBytes + kScreenDescriptorBytes;
    if (size < descriptorEnd) return 0;
    const uint8_t flags = bytes[kSignatureBytes + 4];
    if (!(flags & kColorTableFlag)) return descriptorEnd;
    return descriptorEnd + static_cast<uint64_t>(container::ColorTableEntries(flags)) * kColorEntryBytes;
}

}  // namespace

bool Loading::Arriving(uint32_t frame) const {
    return !finished_ && decoding_ && decoder_.pixels() && frame + 1 == doc_->frames.size() &&
           !doc_->frames[frame].has(kFrameComplete);
}

uint32_t Loading::arrivingRows() const {
    const FrameRecord &f = doc_->frames[doc_->frames.size() - 1];
    return f.width ? static_cast<uint32_t>(decoder_.decoded() / f.width) : 0;
}

WgxStatus Loading::Append(const uint8_t *data, size_t size) {
    if (finished_) return WGX_BAD_ARGUMENT;
    if (!bytes_.Append(data, size)) return WGX_NO_MEMORY;
    doc_->bytes = bytes_.data();
    doc_->size = bytes_.size();
    // Bytes that are no GIF are kept still, so that the finish says of
    // all of them what a whole open says.
    if (failed_ != WGX_OK) return failed_;
    if (ended_ || doc_->size < waitUntil_) {
        // Nothing completes yet: a frame still arriving reaches the end.
        if (!ended_ && image_ && subBlockAt_) doc_->frames[doc_->frames.size() - 1].dataEnd = doc_->size;
        doc_->bytesCut = doc_->size - doc_->tailOffset;
        return WGX_OK;
    }
    WgxStatus status = screenRead_ ? WGX_OK : ReadScreen();
    if (status == WGX_OK && screenRead_ && !ended_) status = Scan();
    doc_->bytesCut = doc_->size - doc_->tailOffset;
    return status;
}

WgxStatus Loading::ReadScreen() {
    if (!CouldBeSignature(bytes_.data(), bytes_.size())) {
        failed_ = WGX_NOT_GIF;
        return failed_;
    }
    const uint64_t need = ScreenBytes(bytes_.data(), bytes_.size());
    if (need == 0 || bytes_.size() < need) return WGX_OK;
    ByteWindow window(bytes_.data(), bytes_.size());
    BlockParser parser(&window);
    if (parser.ReadScreen(&doc_->screen) != ParseStatus::kOk) {
        failed_ = WGX_NOT_GIF;
        return failed_;
    }
    screenRead_ = true;
    blockAt_ = need;
    indexer_.SetWindow(&window);
    if (!indexer_.TakeScreen()) End(WGX_OVER_BUDGET);
    indexer_.SetWindow(nullptr);
    return WGX_OK;
}

void Loading::End(WgxStatus tail) {
    ended_ = true;
    if (tail != WGX_OVER_BUDGET) indexer_.SetTail(tail, blockAt_);
    if (decoding_) decoder_.Stop();
    decoding_ = false;
}

void Loading::StartFrameDecoder() {
    const FrameRecord &f = doc_->frames[doc_->frames.size() - 1];
    const uint64_t pixels = static_cast<uint64_t>(f.width) * f.height;
    // The rows are kept until the frame is whole, within the render budget;
    // a larger frame's are only counted (rendering it decodes the data so
    // far).
    const bool keep = LzwStreamDecoder::BytesFor(pixels, true) <= doc_->budget.maxRenderBytes;
    decoding_ = decoder_.Start(pixels, f.minCodeSize, keep) || (keep && decoder_.Start(pixels, f.minCodeSize, false));
}

// The header of the block at blockAt_: for an image, its descriptor, table
// and code size make the frame still arriving. *wait: the bytes end first.
WgxStatus Loading::StartBlock(bool *wait) {
    const uint8_t *b = bytes_.data();
    const uint64_t size = bytes_.size();
    *wait = false;
    uint64_t headerEnd = 0;
    image_ = b[blockAt_] == kImageSeparator;
    if (b[blockAt_] == kTrailer) return TakeWholeBlock(blockAt_ + 1);
    if (b[blockAt_] == kExtensionIntroducer) {
        headerEnd = blockAt_ + 2;
    } else if (image_) {
        const uint64_t flagsAt = blockAt_ + 1 + kImageDescriptorBytes - 1;
        if (flagsAt >= size) {
            waitUntil_ = flagsAt + 1;
            *wait = true;
            return WGX_OK;
        }
        const uint8_t flags = b[flagsAt];
        headerEnd = flagsAt + 1 + 1;   // the flags, then the code size byte
        if (flags & kColorTableFlag) headerEnd += static_cast<uint64_t>(container::ColorTableEntries(flags)) * kColorEntryBytes;
    } else {
        End(WGX_BAD_DATA);
        return WGX_OK;
    }
    if (headerEnd > size) {
        waitUntil_ = headerEnd;
        *wait = true;
        return WGX_OK;
    }
    subBlockAt_ = headerEnd;
    payload_ = 0;
    if (!image_) return WGX_OK;
    // The frame counts from here; its data follows as it arrives.
    ByteWindow window(b, static_cast<size_t>(headerEnd));
    BlockParser parser(&window);
    parser.StartAt(blockAt_);
    Block block;
    parser.Next(&block);   // cut at its data: the descriptor, table and code size
    indexer_.SetWindow(&window);
    bool stop = false;
    const WgxStatus status = indexer_.TakeCutImage(block, &stop);
    indexer_.SetWindow(nullptr);
    if (status != WGX_OK) return status;
    if (stop) {
        End(WGX_OVER_BUDGET);
        return WGX_OK;
    }
    doc_->frames[doc_->frames.size() - 1].rowsWithData = 0;
    StartFrameDecoder();
    return WGX_OK;
}

// The block at blockAt_, whole up to end, taken as the whole-file index
// takes it.
WgxStatus Loading::TakeWholeBlock(uint64_t end) {
    ByteWindow window(bytes_.data(), static_cast<size_t>(end));
    BlockParser parser(&window);
    parser.StartAt(blockAt_);
    Block block;
    if (parser.Next(&block) != ParseStatus::kOk) return WGX_BAD_DATA;   // not reached: the block is whole
    indexer_.SetWindow(&window);
    bool stop = false;
    WgxStatus status = WGX_OK;
    if (image_) {
        status = indexer_.CompleteFrame(block);
        if (decoding_) decoder_.Stop();
        decoding_ = false;
    } else {
        status = indexer_.TakeBlock(&parser, block, &stop);
    }
    indexer_.SetWindow(nullptr);
    blockAt_ = end;
    subBlockAt_ = 0;
    image_ = false;
    if (stop) End(doc_->tailStatus);
    return status;
}

WgxStatus Loading::Scan() {
    const uint8_t *b = bytes_.data();
    const uint64_t size = bytes_.size();
    while (!ended_) {
        if (blockAt_ >= size) break;
        if (subBlockAt_ == 0) {
            bool wait = false;
            const WgxStatus status = StartBlock(&wait);
            if (status != WGX_OK) return status;
            if (wait || ended_) break;
            if (subBlockAt_ == 0) continue;   // the trailer, taken
        }
        // The sub-blocks that have arrived whole.
        bool whole = false;
        while (subBlockAt_ < size) {
            const uint8_t length = b[subBlockAt_];
            if (length == kBlockTerminator) {
                whole = true;
                break;
            }
            if (subBlockAt_ + 1 + length > size) {
                waitUntil_ = subBlockAt_ + 1 + length;
                break;
            }
            if (image_) {
                if (!indexer_.FrameDataFits(blockAt_, payload_ + length, doc_->frames[doc_->frames.size() - 1].minCodeSize)) {
                    // The frame keeps the sub-blocks before this one.
                    doc_->frames[doc_->frames.size() - 1].dataEnd = subBlockAt_;
                    End(WGX_OVER_BUDGET);
                    return WGX_OK;
                }
                if (decoding_) {
                    decoder_.Feed(b + subBlockAt_ + 1, length);
                    doc_->frames[doc_->frames.size() - 1].rowsWithData = static_cast<uint16_t>(arrivingRows());
                }
                if (doc_->budget.CanCancel() && doc_->budget.Cancelled()) return WGX_CANCELLED;
            }
            payload_ += length;
            subBlockAt_ += 1u + length;
        }
        if (!whole) break;
        const WgxStatus status = TakeWholeBlock(subBlockAt_ + 1);
        if (status != WGX_OK) return status;
    }
    if (!ended_) {
        indexer_.SetTail(WGX_TRUNCATED, blockAt_);
        // A frame still arriving reaches the end of the bytes, as in a
        // whole file cut there.
        if (image_ && subBlockAt_) doc_->frames[doc_->frames.size() - 1].dataEnd = size;
    }
    return WGX_OK;
}

WgxStatus Loading::Finish() {
    if (finished_) return WGX_BAD_ARGUMENT;
    finished_ = true;
    decoder_.Stop();
    decoding_ = false;
    doc_->bytes = bytes_.data();
    doc_->size = bytes_.size();
    return IndexDocument(doc_);
}

}  // namespace animation
}  // namespace wingif
