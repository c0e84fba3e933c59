// The blocks of a GIF file as bytes: the header with its logical screen
// descriptor, colour tables, the graphic control and loop extensions,
// comments, image descriptors and data sub-blocks. Both writers (the
// legacy encoder's file front and the animation writer) serialise every
// block here, each put into a small buffer that the caller writes out in
// one piece, as image-gif's encoder does with one write_color_table and
// write_le. Multi-byte fields are little-endian whatever the host order.
#pragma once

#include <stdint.h>

#include "common/colour_layout.h"
#include "common/gif_format.h"

namespace wingif::blocks {

// Room for the most put at once: the header with a full global table and
// the loop extension (800 bytes), or a frame's graphic control, image
// descriptor and full local table (786).
constexpr uint32_t kMaxBlockBytes = 1024;

// Fields told apart in one BlockBytes: the legacy front's 7 + 7, with room
// for the animation writer's header, loop, control and descriptor at once.
constexpr uint32_t kMaxBlockFields = 64;

// The bytes of one or a few blocks, built in place. Each Byte, Word or
// Append is one field; field(i) gives its span, for a writer that sends
// every field in a write of its own (the legacy encoder's front).
class BlockBytes {
public:
    const uint8_t *data() const { return bytes_; }
    uint32_t size() const { return size_; }
    void Clear() { size_ = 0; fields_ = 0; }
    void Byte(uint8_t value) { Append(&value, 1); }
    void Word(uint16_t value) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
        Append(bytes, sizeof bytes);
    }
    void Append(const void *bytes, uint32_t size);
    // Room for size more bytes.
    bool Fits(uint32_t size) const { return size <= kMaxBlockBytes - size_; }
    // The fields put so far (at most kMaxBlockFields: later ones join the
    // last), and where field i begins and ends.
    uint32_t fieldCount() const { return fields_; }
    uint32_t fieldBegin(uint32_t i) const { return i ? ends_[i - 1] : 0; }
    uint32_t fieldEnd(uint32_t i) const { return ends_[i]; }

private:
    uint8_t bytes_[kMaxBlockBytes];
    uint32_t size_ = 0;
    uint16_t ends_[kMaxBlockFields];
    uint32_t fields_ = 0;
};

struct ScreenDescriptor {
    uint16_t width = 0;
    uint16_t height = 0;
    bool hasTable = false;
    unsigned resolution = 0;    // the colour resolution field as written (0..7)
    unsigned tableBits = 1;     // the size field + 1 (1..8), written also without a table
    uint8_t background = 0;
    uint8_t aspect = 0;         // 0: no pixel aspect ratio
};

struct ImageDescriptor {
    uint16_t left = 0;
    uint16_t top = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    bool hasTable = false;
    bool interlaced = false;
    unsigned tableBits = 1;     // the size field + 1 (1..8), written also without a table
};

struct GraphicControl {
    unsigned disposal = 0;       // 0..7
    int transparentIndex = -1;   // 0..255, or -1 for none
    uint16_t delay = 0;          // centiseconds
    bool userInput = false;
};

// The signature (kSignature87a or kSignature89a) and the screen descriptor.
void PutHeader(BlockBytes *out, const char *signature, const ScreenDescriptor &screen);
void PutImageDescriptor(BlockBytes *out, const ImageDescriptor &image);
// A table of exactly 2^bits entries, the size a packed byte announces: the
// first count entries of entries (laid out as layout says) as red, green,
// blue, black past count. False when bits is not 1..8 or count exceeds the
// table.
bool PutColourTable(BlockBytes *out, const uint8_t *entries, const ColourLayout &layout, unsigned count,
                    unsigned bits);
bool PutColourTable(BlockBytes *out, const uint32_t *entries, const ColourLayout &layout, unsigned count,
                    unsigned bits);
void PutGraphicControl(BlockBytes *out, const GraphicControl &control);
// The NETSCAPE2.0 application extension: loopCount 0 plays for ever, n
// plays n + 1 times (common/loop_count.h converts).
void PutLoopExtension(BlockBytes *out, uint16_t loopCount);

// Bytes too many for one block go out through a write function as they
// are cut (the writer's sink, the encoder's file).
using WriteFunction = bool (*)(void *context, const void *bytes, uint32_t size);

// size bytes as data sub-blocks of at most 255 bytes and the block
// terminator.
bool WriteSubBlocks(WriteFunction write, void *context, const uint8_t *bytes, uint64_t size);
// A comment extension holding size bytes of text.
bool WriteComment(WriteFunction write, void *context, const uint8_t *text, uint64_t size);

}  // namespace wingif::blocks
