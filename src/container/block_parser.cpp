// The GIF block parser (see block_parser.h).
#include "container/block_parser.h"

#include <string.h>

namespace wingif {
namespace container {

namespace {

// Walks a GIF byte source front to back, with pos_ as the cursor between calls. ReadScreen has to
// come first, because it leaves pos_ on the first block; Next then describes one block per call,
// and after an extension NextSubBlock may hand out its data before Next skips the rest. Bytes come
// through ByteWindow::At, whose null means either that the source ends or that a read failed, and
// CutOrFailed asks the window which it was. Colour tables are copied out, since a later At may
// refill the window.
ParseStatus CutOrFailed(const ByteWindow &window) { return window.failed() ? ParseStatus::kReadError : ParseStatus::kTruncated; }

}  // namespace

ParseStatus BlockParser::ReadScreen(ScreenInfo *screen) {
    pos_ = 0;
    inExtension_ = false;
    const uint8_t *magic = window_->At(0, 3);
    // A source of fewer than three bytes is not a GIF; one that starts with "GIF" but ends before
    // byte 6 counts as truncated.
    if (!magic) return window_->failed() ? ParseStatus::kReadError : ParseStatus::kNotGif;
    if (memcmp(magic, "GIF", 3) != 0) return ParseStatus::kNotGif;
    const uint8_t *head = window_->At(0, kSignatureBytes);
    if (!head) return CutOrFailed(*window_);
    if (memcmp(head, kSignature87a, kSignatureBytes) != 0 && memcmp(head, kSignature89a, kSignatureBytes) != 0)
        return ParseStatus::kNotGif;
    memcpy(screen->version, head + 3, 3);
    const uint8_t *d = window_->At(kSignatureBytes, kScreenDescriptorBytes);
    if (!d) return CutOrFailed(*window_);
    screen->width = ReadLittle16(d);
    screen->height = ReadLittle16(d + 2);
    screen->flags = d[4];
    screen->backgroundIndex = d[5];
    screen->aspect = d[6];
    uint64_t pos = kSignatureBytes + kScreenDescriptorBytes;
    screen->globalTableEntries = 0;
    if (screen->flags & kColorTableFlag) {
        const uint32_t entries = ColorTableEntries(screen->flags);
        // Flags 0xF7 have size field 7: 2 << 7 = 256 entries, 768 bytes, which fills globalTable
        // exactly and stays under kMaxWindowRead.
        const size_t bytes = static_cast<size_t>(entries) * kColorEntryBytes;
        const uint8_t *table = window_->At(pos, bytes);
        if (!table) return CutOrFailed(*window_);
        memcpy(screen->globalTable, table, bytes);
        screen->globalTableEntries = entries;
        pos += bytes;
    }
    pos_ = pos;
    return ParseStatus::kOk;
}

// Hops from length byte to length byte without asking for the data between. With 3, three data
// bytes and 0 at offset 100, pos goes to 104, *end is 105 and *payload 3. Running out of bytes
// without a terminator leaves the initial kTruncated.
ParseStatus BlockParser::SkipSubBlocks(uint64_t pos, uint64_t *end, uint64_t *payload) {
    const uint64_t size = window_->size();
    uint64_t bytes = 0;
    ParseStatus status = ParseStatus::kTruncated;
    while (pos < size) {
        const uint8_t *length = window_->At(pos, 1);
        if (!length) {
            status = CutOrFailed(*window_);
            break;
        }
        if (*length == kBlockTerminator) {
            *end = pos + 1;
            *payload = bytes;
            return ParseStatus::kOk;
        }
        // pos < size keeps this subtraction from wrapping. With size 10, pos 7 and length 3 only
        // two bytes remain, so the sub-block is cut and not counted.
        if (size - pos - 1 < *length) break;
        bytes += *length;
        pos += *length + 1u;
    }
    *end = size;
    *payload = bytes;
    return status;
}

bool BlockParser::NextSubBlock(const uint8_t **bytes, size_t *length) {
    if (!inExtension_ || extensionEnded_) return false;
    const uint8_t *n = window_->At(pos_, 1);
    if (!n) return false;
    if (*n == kBlockTerminator) {
        extensionEnded_ = true;
        ++pos_;
        return false;
    }
    const uint8_t *data = window_->At(pos_ + 1, *n);
    // pos_ still stands on the length byte, so Next starts its skip there and meets the same cut.
    if (!data) return false;
    *bytes = data;
    *length = *n;
    pos_ += *length + 1u;
    return true;
}

ParseStatus BlockParser::Next(Block *block) {
    if (inExtension_) {
        inExtension_ = false;
        // Sub-blocks the caller left unread are passed over here, so that pos_ reaches the next
        // introducer.
        if (!extensionEnded_) {
            uint64_t end = 0, payload = 0;
            const ParseStatus status = SkipSubBlocks(pos_, &end, &payload);
            if (status != ParseStatus::kOk) {
                block->start = extensionStart_;
                block->kind = BlockKind::kExtension;
                return status;
            }
            pos_ = end;
        }
    }
    block->start = pos_;
    block->headerComplete = false;
    block->localTableEntries = 0;
    block->dataBytes = 0;
    const uint8_t *introducer = window_->At(pos_, 1);
    // A source that ends without a trailer arrives here and gives kTruncated, with start equal to
    // its size.
    if (!introducer) return CutOrFailed(*window_);
    if (*introducer == kTrailer) {
        block->kind = BlockKind::kTrailer;
        block->end = pos_ + 1;
        pos_ = block->end;
        return ParseStatus::kOk;
    }
    if (*introducer == kExtensionIntroducer) {
        block->kind = BlockKind::kExtension;
        const uint8_t *label = window_->At(pos_ + 1, 1);
        if (!label) return CutOrFailed(*window_);
        block->label = *label;
        extensionStart_ = pos_;
        // Past introducer and label, onto the first length byte, where NextSubBlock or the skip
        // begins.
        pos_ += 2;
        inExtension_ = true;
        extensionEnded_ = false;
        return ParseStatus::kOk;
    }
    if (*introducer != kImageSeparator) return ParseStatus::kBadBlock;

    block->kind = BlockKind::kImage;
    uint64_t pos = pos_ + 1;
    const uint8_t *d = window_->At(pos, kImageDescriptorBytes);
    if (!d) return CutOrFailed(*window_);
    block->left = ReadLittle16(d);
    block->top = ReadLittle16(d + 2);
    block->width = ReadLittle16(d + 4);
    block->height = ReadLittle16(d + 6);
    block->flags = d[8];
    pos += kImageDescriptorBytes;
    if (block->flags & kColorTableFlag) {
        const uint32_t entries = ColorTableEntries(block->flags);
        const size_t bytes = static_cast<size_t>(entries) * kColorEntryBytes;
        const uint8_t *table = window_->At(pos, bytes);
        if (!table) return CutOrFailed(*window_);
        memcpy(block->localTable, table, bytes);
        block->localTableEntries = entries;
        pos += bytes;
    }
    const uint8_t *codeSize = window_->At(pos, 1);
    if (!codeSize) return CutOrFailed(*window_);
    block->minCodeSize = *codeSize;
    block->dataStart = ++pos;
    // Set before the data is walked, so that an image cut in its sub-blocks keeps a usable header.
    // With the introducer at 13 and 8 local entries, the table starts at 23, the code size byte is
    // at 47 and dataStart is 48.
    block->headerComplete = true;
    const ParseStatus status = SkipSubBlocks(pos, &block->end, &block->dataBytes);
    if (status != ParseStatus::kOk) return status;
    pos_ = block->end;
    return ParseStatus::kOk;
}

}  // namespace container
}  // namespace wingif
