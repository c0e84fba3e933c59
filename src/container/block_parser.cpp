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
    images_ = 0;
    const uint8_t *magic = window_->At(0, 3);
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

ParseStatus SkipSubBlocks(ByteWindow *window, uint64_t pos, bool countCut, uint64_t *end, uint64_t *payload) {
    uint64_t bytes = 0;
    for (;;) {
        const uint8_t *p = window->At(pos, 1);
        if (!p) break;   // the end (or a failed read) where a length byte should be
        // Every sub-block that lies whole in the window, without a call:
        // the walk of an open is this loop. Each length byte says where
        // the next one is, so one at a time every load waits for the one
        // before; runs of full sub-blocks (what writers emit for all but
        // an image's last) go four at a time, their length bytes read at
        // once: the index of a 105 MB animation in memory took 5.0-7.2 ms
        // one at a time, 1.7-1.8 ms so (anim_bench), and OpenGifFileW of the
        // 4096 x 4096 photo 0.43 ms, 0.37 ms (codec_bench).
        const size_t present = window->InWindow(pos);
        size_t at = 0;
        uint64_t sum = 0;
        constexpr size_t kFull = 1 + kMaxSubBlockBytes;
        for (;;) {
            while (present - at >= 4 * kFull &&
                   (p[at] & p[at + kFull] & p[at + 2 * kFull] & p[at + 3 * kFull]) == kMaxSubBlockBytes) {
                sum += 4 * kMaxSubBlockBytes;
                at += 4 * kFull;
            }
            if (at >= present || p[at] == kBlockTerminator || p[at] >= present - at) break;
            sum += p[at];
            at += 1u + p[at];
        }
        bytes += sum;
        pos += at;
        if (at == present) continue;   // the next length byte lies past the window
        if (p[at] == kBlockTerminator) {
            *end = pos + 1;
            *payload = bytes;
            return ParseStatus::kOk;
        }
        // A sub-block crosses the window's end: the window moves to it.
        const uint8_t length = p[at];
        if (window->At(pos, 1u + length)) continue;
        if (window->failed()) break;
        // The end of the bytes cuts it.
        if (countCut && window->size() > pos + 1) bytes += window->size() - pos - 1;
        break;
    }
    *end = window->size();
    *payload = bytes;
    return CutOrFailed(*window);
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
        if (!extensionEnded_) {
            uint64_t end = 0, payload = 0;
            const ParseStatus status = SkipSubBlocks(window_, pos_, false, &end, &payload);
            if (status != ParseStatus::kOk) {
                block->start = extensionStart_;
                block->kind = BlockKind::kExtension;
                return status;
            }
            pos_ = end;
        }
    }
    block->kind = BlockKind::kNone;
    block->headerComplete = false;
    block->localTableEntries = 0;
    block->dataBytes = 0;
    const uint8_t *introducer = window_->At(pos_, 1);
    while (introducer && *introducer != kTrailer && *introducer != kExtensionIntroducer &&
           *introducer != kImageSeparator && options_.skipUnknownBytes) {
        introducer = window_->At(++pos_, 1);
    }
    block->start = pos_;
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
        pos_ += 2;
        inExtension_ = true;
        extensionEnded_ = false;
        return ParseStatus::kOk;
    }
    if (*introducer != kImageSeparator) return ParseStatus::kBadBlock;
    block->kind = BlockKind::kImage;
    if (options_.maxImages && images_ >= options_.maxImages) return ParseStatus::kImageLimit;
    ++images_;
    return ReadImage(block);
}

ParseStatus BlockParser::TakeHeaderPart(uint64_t pos, size_t n, uint8_t *to) {
    if (const uint8_t *bytes = window_->At(pos, n)) {
        memcpy(to, bytes, n);
        return ParseStatus::kOk;
    }
    if (window_->failed()) return ParseStatus::kReadError;
    // The bytes end inside: what is there, then zeros.
    const uint64_t size = window_->size();
    const size_t present = pos < size ? static_cast<size_t>(size - pos) : 0;
    const uint8_t *bytes = present ? window_->At(pos, present) : nullptr;
    if (present && !bytes) return CutOrFailed(*window_);
    if (present) memcpy(to, bytes, present);
    memset(to + present, 0, n - present);
    return ParseStatus::kTruncated;
}

ParseStatus BlockParser::ReadImage(Block *block) {
    uint64_t pos = pos_ + 1;
    uint8_t d[kImageDescriptorBytes];
    ParseStatus status = TakeHeaderPart(pos, sizeof d, d);
    block->left = ReadLittle16(d);
    block->top = ReadLittle16(d + 2);
    block->width = ReadLittle16(d + 4);
    block->height = ReadLittle16(d + 6);
    block->flags = d[8];
    pos += kImageDescriptorBytes;
    if (status == ParseStatus::kOk && (block->flags & kColorTableFlag)) {
        const uint32_t entries = ColorTableEntries(block->flags);
        status = TakeHeaderPart(pos, static_cast<size_t>(entries) * kColorEntryBytes, block->localTable);
        if (status == ParseStatus::kOk) block->localTableEntries = entries;
        pos += static_cast<size_t>(entries) * kColorEntryBytes;
    }
    const uint8_t *codeSize = status == ParseStatus::kOk ? window_->At(pos, 1) : nullptr;
    if (!codeSize) {
        if (status == ParseStatus::kOk) status = CutOrFailed(*window_);
        block->end = window_->size();
        return status;
    }
    block->minCodeSize = *codeSize;
    block->dataStart = ++pos;
    block->headerComplete = true;
    status = SkipSubBlocks(window_, pos, options_.countCutSubBlock, &block->end, &block->dataBytes);
    if (status != ParseStatus::kOk) return status;
    pos_ = block->end;
    return ParseStatus::kOk;
}

}  // namespace container
}  // namespace wingif
