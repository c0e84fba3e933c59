// The GIF block parser (see block_parser.h).
#include "container/block_parser.h"

#include <string.h>

namespace wingif {
namespace container {

ParseStatus BlockParser::ReadScreen(ScreenInfo *screen) {
    pos_ = 0;
    if (size_ < 3 || memcmp(data_, "GIF", 3) != 0) return ParseStatus::kNotGif;
    if (size_ < static_cast<size_t>(kSignatureBytes)) return ParseStatus::kTruncated;
    if (memcmp(data_ + 3, "87a", 3) != 0 && memcmp(data_ + 3, "89a", 3) != 0) return ParseStatus::kNotGif;
    if (size_ < static_cast<size_t>(kSignatureBytes + kScreenDescriptorBytes)) return ParseStatus::kTruncated;
    const uint8_t *d = data_ + kSignatureBytes;
    memcpy(screen->version, data_ + 3, 3);
    screen->width = ReadLittle16(d);
    screen->height = ReadLittle16(d + 2);
    screen->flags = d[4];
    screen->backgroundIndex = d[5];
    screen->aspect = d[6];
    size_t pos = static_cast<size_t>(kSignatureBytes + kScreenDescriptorBytes);
    screen->globalTableEntries = 0;
    screen->globalTableOffset = pos;
    if (screen->flags & kColorTableFlag) {
        const uint32_t entries = ColorTableEntries(screen->flags);
        if (size_ - pos < static_cast<size_t>(entries) * kColorEntryBytes) return ParseStatus::kTruncated;
        screen->globalTableEntries = entries;
        pos += static_cast<size_t>(entries) * kColorEntryBytes;
    }
    pos_ = pos;
    return ParseStatus::kOk;
}

bool BlockParser::SkipSubBlocks(size_t pos, size_t *end, uint64_t *payload) const {
    uint64_t bytes = 0;
    while (pos < size_) {
        const size_t length = data_[pos];
        if (length == kBlockTerminator) {
            *end = pos + 1;
            *payload = bytes;
            return true;
        }
        if (size_ - pos - 1 < length) break;
        bytes += length;
        pos += length + 1;
    }
    *end = size_;
    *payload = bytes;
    return false;
}

ParseStatus BlockParser::Next(Block *block) {
    memset(block, 0, sizeof *block);
    block->start = pos_;
    if (pos_ >= size_) return ParseStatus::kTruncated;
    const uint8_t introducer = data_[pos_];
    if (introducer == kTrailer) {
        block->kind = BlockKind::kTrailer;
        block->end = pos_ + 1;
        pos_ = block->end;
        return ParseStatus::kOk;
    }
    if (introducer == kExtensionIntroducer) {
        block->kind = BlockKind::kExtension;
        if (size_ - pos_ < 2) return ParseStatus::kTruncated;
        block->label = data_[pos_ + 1];
        block->subBlocks = pos_ + 2;
        uint64_t payload = 0;
        if (!SkipSubBlocks(block->subBlocks, &block->end, &payload)) return ParseStatus::kTruncated;
        pos_ = block->end;
        return ParseStatus::kOk;
    }
    if (introducer != kImageSeparator) return ParseStatus::kBadBlock;

    block->kind = BlockKind::kImage;
    size_t pos = pos_ + 1;
    if (size_ - pos < static_cast<size_t>(kImageDescriptorBytes)) return ParseStatus::kTruncated;
    const uint8_t *d = data_ + pos;
    block->left = ReadLittle16(d);
    block->top = ReadLittle16(d + 2);
    block->width = ReadLittle16(d + 4);
    block->height = ReadLittle16(d + 6);
    block->flags = d[8];
    pos += kImageDescriptorBytes;
    block->localTableOffset = pos;
    if (block->flags & kColorTableFlag) {
        const uint32_t entries = ColorTableEntries(block->flags);
        if (size_ - pos < static_cast<size_t>(entries) * kColorEntryBytes) return ParseStatus::kTruncated;
        block->localTableEntries = entries;
        pos += static_cast<size_t>(entries) * kColorEntryBytes;
    }
    if (pos >= size_) return ParseStatus::kTruncated;
    block->minCodeSize = data_[pos++];
    block->subBlocks = pos;
    block->headerComplete = true;
    if (!SkipSubBlocks(pos, &block->end, &block->dataBytes)) return ParseStatus::kTruncated;
    pos_ = block->end;
    return ParseStatus::kOk;
}

bool SubBlockCursor::Next(const uint8_t **bytes, size_t *length) {
    if (pos_ >= size_) return false;
    const size_t n = data_[pos_];
    if (n == kBlockTerminator || size_ - pos_ - 1 < n) {
        pos_ = size_;
        return false;
    }
    *bytes = data_ + pos_ + 1;
    *length = n;
    pos_ += n + 1;
    return true;
}

}  // namespace container
}  // namespace wingif
