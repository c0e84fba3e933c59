// A GIF block parser over bytes in memory: the header and logical screen,
// then one block at a time (extension, image, trailer) with the offsets of
// its parts, and the sub-block chains skipped in place. It allocates
// nothing, calls nothing of the system and reads nothing outside the span.
#pragma once

#include "common/gif_format.h"

#include <stddef.h>
#include <stdint.h>

namespace wingif {
namespace container {

// Entries of a colour table from a flags byte's size field.
constexpr uint32_t ColorTableEntries(uint8_t flags) { return 2u << (flags & kTableSizeMask); }

inline uint16_t ReadLittle16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

enum class ParseStatus {
    kOk,
    kNotGif,      // no signature, or not GIF87a/GIF89a
    kTruncated,   // the bytes end inside the header, a block or its sub-blocks
    kBadBlock,    // a byte that starts no block
};

struct ScreenInfo {
    char version[3];             // "87a" / "89a"
    uint16_t width;
    uint16_t height;
    uint8_t flags;
    uint8_t backgroundIndex;
    uint8_t aspect;
    uint32_t globalTableEntries;   // 0 without a global table
    size_t globalTableOffset;
};

enum class BlockKind { kExtension, kImage, kTrailer };

struct Block {
    BlockKind kind;
    size_t start;            // offset of the introducer
    size_t end;              // offset past the block (past its terminator)
    // Extensions: the label; subBlocks is the offset of the first length byte.
    uint8_t label;
    size_t subBlocks;
    // Images: the descriptor, the local table, the code size byte; their
    // data's sub-blocks start at subBlocks and hold dataBytes bytes.
    uint16_t left;
    uint16_t top;
    uint16_t width;
    uint16_t height;
    uint8_t flags;
    uint32_t localTableEntries;
    size_t localTableOffset;
    uint8_t minCodeSize;
    uint64_t dataBytes;
    // An image cut short inside its data still has its descriptor, table
    // and code size: headerComplete, with end and dataBytes up to the cut.
    bool headerComplete;
};

class BlockParser {
public:
    BlockParser(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    // The signature, the screen descriptor and the global table; first.
    ParseStatus ReadScreen(ScreenInfo *screen);

    // The next block. kTruncated and kBadBlock leave offset() where the
    // block started; a cut image is described as far as it goes.
    ParseStatus Next(Block *block);

    size_t offset() const { return pos_; }
    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

private:
    // Skips the sub-blocks from pos: true with *end past the terminator,
    // or false with *end = size_ when the bytes end first; *payload counts
    // the bytes of the sub-blocks that are whole.
    bool SkipSubBlocks(size_t pos, size_t *end, uint64_t *payload) const;

    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// The sub-blocks of a chain, in order, from the offset of its first length
// byte; ends at the terminator or at a sub-block that the bytes cut.
class SubBlockCursor {
public:
    SubBlockCursor(const uint8_t *data, size_t size, size_t pos) : data_(data), size_(size), pos_(pos) {}
    // The next whole sub-block's bytes, or false at the chain's end.
    bool Next(const uint8_t **bytes, size_t *length);

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_;
};

}  // namespace container
}  // namespace wingif
