// The one GIF block parser of both libraries: the header and logical
// screen, then one block at a time (extension, image, trailer) with the
// offsets of its parts. It reads through a ByteWindow: a span of memory,
// or a subclass that refills a buffer from a file in large reads, so that
// a walk over a large file makes few reads and never reads a sub-block at
// a time. Where the two libraries' readers differ, ParseOptions names the
// rule. It allocates nothing and calls nothing of the system itself.
#pragma once

#include "common/gif_format.h"

#include <stddef.h>
#include <stdint.h>

namespace wingif {
namespace container {

// Entries of a colour table from a flags byte's size field.
constexpr uint32_t ColorTableEntries(uint8_t flags) { return 2u << (flags & kTableSizeMask); }

// The 16-bit words of the format: little-endian whatever the host order.
inline uint16_t ReadLittle16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The bytes of a source, seen through a window. At gives n bytes (n <=
// kMaxWindowRead) at an offset from the window, asking Refill for another
// window when they lie outside it. A source read front to back may not
// know its size before its last read: size() is then the most it may be,
// until Refill finds the end.
class ByteWindow {
public:
    static constexpr size_t kMaxWindowRead = 1024;
    static constexpr uint64_t kSizeNotKnown = UINT64_MAX;

    // The whole of a span in memory.
    ByteWindow(const uint8_t *data, size_t size) : data_(data), count_(size), size_(size) {}
    virtual ~ByteWindow() = default;

    uint64_t size() const { return size_; }
    // Null when the bytes lie past the end or cannot be read (failed()).
    const uint8_t *At(uint64_t offset, size_t n) {
        if (offset >= base_ && offset - base_ <= count_ && n <= count_ - (offset - base_)) return data_ + (offset - base_);
        return offset <= size_ && n <= size_ - offset ? Refill(offset, n) : nullptr;
    }
    // The bytes from offset to the window's end, once At(offset, 1) has
    // given offset's byte: what a loop may read without calling At.
    size_t InWindow(uint64_t offset) const { return static_cast<size_t>(count_ - (offset - base_)); }
    bool failed() const { return failed_; }
    // Bytes at offsets from limit on are taken as absent.
    void Limit(uint64_t limit) {
        if (limit < size_) size_ = limit;
        if (base_ + count_ > size_) count_ = size_ > base_ ? static_cast<size_t>(size_ - base_) : 0;
    }

protected:
    explicit ByteWindow(uint64_t size) : size_(size) {}
    // Makes the window hold [offset, offset + n) (inside the source) and
    // returns its first byte, or null: with failed_ set when a read
    // failed, else (the source ended) with size_ lowered to its end.
    virtual const uint8_t *Refill(uint64_t offset, size_t n) {
        failed_ = true;
        return nullptr;
    }

    const uint8_t *data_ = nullptr;
    uint64_t base_ = 0;     // source offset of data_[0]
    size_t count_ = 0;      // bytes in the window
    bool failed_ = false;

private:
    uint64_t size_;
};

enum class ParseStatus {
    kOk,
    kNotGif,      // no signature, or not GIF87a/GIF89a
    kTruncated,   // the bytes end inside the header, a block or its sub-blocks
    kBadBlock,    // a byte that starts no block
    kReadError,   // the window could not be refilled
    kImageLimit,  // an image past ParseOptions::maxImages: the walk ends before it
};

// The rules in which the two libraries' readers differ; the defaults are
// the companion library's (an animation as browsers read it), the legacy
// index's are in gif_index.cpp.
struct ParseOptions {
    // A byte where a block should start that starts none: false ends the
    // blocks there (kBadBlock); true skips it and reads the next byte as an
    // introducer (the legacy index; giflib and libnsgif fail there).
    bool skipUnknownBytes = false;
    // The sub-block that the end of the bytes cuts: whether its bytes that
    // are present count in Block::dataBytes (the legacy index's data length
    // and the decoder's data length from memory count them).
    bool countCutSubBlock = false;
    // Images after the first maxImages end the walk before the next
    // image's descriptor is read (kImageLimit); 0: no limit. The legacy
    // record has 1000 slots and keeps the first 1000 images.
    uint32_t maxImages = 0;
    // Bytes at offsets from here on are taken as absent: the legacy record
    // keeps 32-bit offsets, so a file's bytes past 2 GiB - 1 are its end.
    uint64_t offsetLimit = ByteWindow::kSizeNotKnown;
};


struct ScreenInfo {
    char version[3];             // "87a" / "89a"
    uint16_t width;
    uint16_t height;
    uint8_t flags;
    uint8_t backgroundIndex;
    uint8_t aspect;
    uint32_t globalTableEntries;   // 0 without a global table
    uint8_t globalTable[kColorTableBytes];
};

// kNone: no block starts, as the bytes end (or a read fails) where its
// introducer should be.
enum class BlockKind { kNone, kExtension, kImage, kTrailer };

struct Block {
    BlockKind kind;
    uint64_t start;          // offset of the introducer
    uint64_t end;            // offset past the block (past its terminator); images only
    uint8_t label;           // extensions
    // Images: the descriptor, a copy of the local table, the code size byte;
    // their data's sub-blocks run from dataStart to end and hold dataBytes
    // (a cut sub-block counted as ParseOptions::countCutSubBlock says).
    uint16_t left;
    uint16_t top;
    uint16_t width;
    uint16_t height;
    uint8_t flags;
    uint32_t localTableEntries;
    uint8_t localTable[kColorTableBytes];
    uint8_t minCodeSize;
    uint64_t dataStart;
    uint64_t dataBytes;
    // An image cut short inside its data still has its descriptor, table
    // and code size: headerComplete, with end and dataBytes up to the cut.
    // One cut before that has the descriptor bytes that are present (zero
    // for the others), localTableEntries 0 with the table's present bytes
    // in localTable (zero after them), and end at the end of the bytes.
    bool headerComplete;
};

class BlockParser {
public:
    explicit BlockParser(ByteWindow *window, const ParseOptions &options = ParseOptions())
        : window_(window), options_(options) {
        window_->Limit(options.offsetLimit);
    }

    // The signature, the screen descriptor and the global table; first.
    ParseStatus ReadScreen(ScreenInfo *screen);

    // Goes on from a block's introducer at offset, as if the blocks before
    // had been read (a reader that takes a file's blocks as they arrive).
    void StartAt(uint64_t offset) {
        pos_ = offset;
        inExtension_ = false;
    }

    // The next block. An extension is returned at its first sub-block:
    // NextSubBlock reads them, and the next call skips what is left of it.
    // kTruncated, kBadBlock and kReadError give the failing block's start
    // in block->start; a cut image is described as far as it goes.
    ParseStatus Next(Block *block);

    // The next whole sub-block of the extension that Next returned; its
    // bytes stay valid until the parser's next call. False at the
    // terminator, or at a cut or failed read (which Next then reports).
    bool NextSubBlock(const uint8_t **bytes, size_t *length);

private:
    ParseStatus ReadImage(Block *block);
    // The fixed-size part of an image's header at pos (n bytes into to):
    // all of it, or as much as there is with zeros after it.
    ParseStatus TakeHeaderPart(uint64_t pos, size_t n, uint8_t *to);

    ByteWindow *window_;
    ParseOptions options_;
    uint32_t images_ = 0;
    uint64_t pos_ = 0;
    bool inExtension_ = false;     // Next returned an extension not yet finished
    bool extensionEnded_ = false;  // NextSubBlock reached its terminator
    uint64_t extensionStart_ = 0;
};

// Sub-blocks from pos: kOk with *end past the terminator, or kTruncated /
// kReadError with *end at the end of the bytes; *payload sums their
// lengths, a cut one counted when countCut.
ParseStatus SkipSubBlocks(ByteWindow *window, uint64_t pos, bool countCut, uint64_t *end, uint64_t *payload);

}  // namespace container
}  // namespace wingif
