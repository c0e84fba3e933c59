// Every block the writers put, field by field in file order.
#include "container/block_writer.h"

#include <string.h>

namespace wingif::blocks {
namespace {

constexpr unsigned kMinTableBits = 1;
// With at most 8 bits, the shift in PutColourTable gives no more than 256 entries, 768 bytes.
constexpr unsigned kMaxTableBits = 8;
// The application extension that browsers read the loop count from.
constexpr char kLoopApplication[kApplicationIdBytes + 1] = "NETSCAPE2.0";

// The size field of a packed byte: the table's bits - 1, masked so that no
// value spills into a neighbouring flag.
uint8_t SizeField(unsigned tableBits) { return static_cast<uint8_t>((tableBits - 1u) & kTableSizeMask); }

}  // namespace

void BlockBytes::Append(const void *bytes, uint32_t size) {
    // Cuts the field to the room left, without telling the caller: with 1020 bytes held, a 10-byte
    // field keeps its first 4. A caller that needs all of it asks Fits first, as PutColourTable
    // does.
    if (!Fits(size)) size = kMaxBlockBytes - size_;
    memcpy(bytes_ + size_, bytes, size);
    size_ += size;
    // Once the count stands at kMaxBlockFields it stops, and the line below moves the last field's
    // end forward, so the spans still cover every byte.
    if (fields_ < kMaxBlockFields) ++fields_;
    ends_[fields_ - 1] = static_cast<uint16_t>(size_);
}

void PutHeader(BlockBytes *out, const char *signature, const ScreenDescriptor &screen) {
    out->Append(signature, kSignatureBytes);
    out->Word(screen.width);
    out->Word(screen.height);
    // The resolution is masked after its shift, so an excess value cannot reach the table flag.
    // The table size goes in as bits - 1: 8 bits are stored as 7.
    uint8_t packed = static_cast<uint8_t>(((screen.resolution << kResolutionShift) & kResolutionMask) |
                                          SizeField(screen.tableBits));
    if (screen.hasTable) packed |= kColorTableFlag;
    out->Byte(packed);
    out->Byte(screen.background);
    out->Byte(screen.aspect);
}

void PutImageDescriptor(BlockBytes *out, const ImageDescriptor &image) {
    out->Byte(kImageSeparator);
    out->Word(image.left);
    out->Word(image.top);
    out->Word(image.width);
    out->Word(image.height);
    uint8_t packed = SizeField(image.tableBits);
    if (image.interlaced) packed |= kInterlaceFlag;
    if (image.hasTable) packed |= kColorTableFlag;
    out->Byte(packed);
}

bool PutColourTable(BlockBytes *out, const uint8_t *entries, const ColourLayout &layout, unsigned count,
                    unsigned bits) {
    if (bits < kMinTableBits || bits > kMaxTableBits) return false;
    const unsigned size = 1u << bits;
    // Both checks come before the first byte is put, so a refused table leaves out unchanged. The
    // room asked for is that of the padded table, not of count entries: 5 colours at 3 bits take 8
    // * 3 = 24 bytes.
    if (count > size || !out->Fits(size * kColorEntryBytes)) return false;
    // The zeros are the black entries that remain past count.
    uint8_t table[kColorTableBytes] = {};
    ConvertColourTable(entries, layout, table, kFileColours, count);
    out->Append(table, size * kColorEntryBytes);
    return true;
}

bool PutColourTable(BlockBytes *out, const uint32_t *entries, const ColourLayout &layout, unsigned count,
                    unsigned bits) {
    // Only the pointer's type changes; layout tells where each colour's bytes lie within an entry.
    return PutColourTable(out, reinterpret_cast<const uint8_t *>(entries), layout, count, bits);
}

void PutGraphicControl(BlockBytes *out, const GraphicControl &control) {
    out->Byte(kExtensionIntroducer);
    out->Byte(kGraphicControlLabel);
    out->Byte(kGraphicControlBytes);
    uint8_t packed = static_cast<uint8_t>((control.disposal & kDisposalMask) << kDisposalShift);
    if (control.userInput) packed |= kUserInputFlag;
    if (control.transparentIndex >= 0) packed |= kTransparencyFlag;
    out->Byte(packed);
    out->Word(control.delay);
    // Index 0 is a valid transparent colour, so a reader tells it from none by the flag set above,
    // not by this byte.
    out->Byte(static_cast<uint8_t>(control.transparentIndex >= 0 ? control.transparentIndex : 0));
    out->Byte(kBlockTerminator);
}

void PutLoopExtension(BlockBytes *out, uint16_t loopCount) {
    out->Byte(kExtensionIntroducer);
    out->Byte(kApplicationLabel);
    out->Byte(kApplicationIdBytes);
    out->Append(kLoopApplication, kApplicationIdBytes);
    out->Byte(kLoopSubBlockBytes);
    out->Byte(kLoopSubBlockId);
    out->Word(loopCount);
    out->Byte(kBlockTerminator);
}

bool WriteSubBlocks(WriteFunction write, void *context, const uint8_t *bytes, uint64_t size) {
    while (size > 0) {
        // For 600 bytes the lengths are 255, 255 and 90. A length of 0 never arises here, as it
        // would read as the terminator; empty data puts the terminator alone.
        const uint8_t length = static_cast<uint8_t>(size < kMaxSubBlockBytes ? size : kMaxSubBlockBytes);
        // A failed write ends the walk at once, and what was already written stays with the
        // receiver.
        if (!write(context, &length, 1) || !write(context, bytes, length)) return false;
        bytes += length;
        size -= length;
    }
    const uint8_t terminator = kBlockTerminator;
    return write(context, &terminator, 1);
}

bool WriteComment(WriteFunction write, void *context, const uint8_t *text, uint64_t size) {
    const uint8_t introducer[2] = {kExtensionIntroducer, kCommentLabel};
    return write(context, introducer, sizeof introducer) && WriteSubBlocks(write, context, text, size);
}

}  // namespace wingif::blocks
