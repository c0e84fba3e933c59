// Writers of a new file's front: the GIF87a header with the logical screen
// descriptor and global colour table, and the image descriptor with its
// local colour table. Each field goes to the file in a write of its own.
#include "common/file_io.h"
#include "container/gif_file.h"

#include <string.h>

namespace {

constexpr uint8_t kNoAspectRatio = 0;
constexpr unsigned kMinTableBits = 1;
constexpr unsigned kMaxTableBits = 8;  // 2^8 entries fill the record's table

bool WriteByte(HANDLE file, uint8_t value) { return wingif::io::WriteAll(file, &value, 1); }

// Two-byte fields are little-endian in the file whatever the host order.
bool WriteWord(HANDLE file, uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    return wingif::io::WriteAll(file, bytes, sizeof bytes);
}

// Writes a table of exactly 2^bitsPerPixel entries, the size the packed
// byte announces: the first count entries of a blue, green, red table as
// red, green, blue, and black for the entries beyond count. The record's
// table is converted in a copy, so that encoding the same record twice
// writes the same colours.
bool WriteColorTable(HANDLE file, const uint8_t *colorMap, unsigned bitsPerPixel, unsigned count) {
    if (bitsPerPixel < kMinTableBits || bitsPerPixel > kMaxTableBits) return false;
    const unsigned entries = 1u << bitsPerPixel;
    if (count > entries) return false;  // more colours than the table holds
    uint8_t table[wingif::kColorTableBytes];
    memset(table, 0, sizeof table);
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t *entry = colorMap + i * wingif::kColorEntryBytes;
        table[i * wingif::kColorEntryBytes + 0] = entry[2];
        table[i * wingif::kColorEntryBytes + 1] = entry[1];
        table[i * wingif::kColorEntryBytes + 2] = entry[0];
    }
    return wingif::io::WriteAll(file, table, entries * wingif::kColorEntryBytes);
}

/**
 * Packed byte of the logical screen descriptor: table flag, colour
 * resolution - 1 (0 stays 0), sort flag clear, table size - 1. Fields are
 * masked to their bits so that no value spills into a neighbouring flag.
 */
uint8_t ScreenPackedByte(const GifGlobalInfo &global) {
    unsigned resolution = global.colorResolution ? global.colorResolution - 1u : 0u;
    unsigned packed = ((resolution << wingif::kResolutionShift) & wingif::kResolutionMask) |
                      ((global.bitsPerPixel - 1u) & wingif::kTableSizeMask);
    if (global.hasColorMap) packed |= wingif::kColorTableFlag;
    return static_cast<uint8_t>(packed);
}

/**
 * Packed byte of an image descriptor: table flag, interlace flag, sort and
 * reserved bits clear, table size - 1 (written also without a table).
 */
uint8_t ImagePackedByte(const GifLocalInfo &local) {
    unsigned packed = (local.bitsPerPixel - 1u) & wingif::kTableSizeMask;
    if (local.interlaced) packed |= wingif::kInterlaceFlag;
    if (local.hasColorMap) packed |= wingif::kColorTableFlag;
    return static_cast<uint8_t>(packed);
}

}  // namespace

int WriteGifHeader(HGLOBAL gif, HANDLE file) {
    GlobalLockGuard<GifFileRecord> record = LockGifRecord(gif);
    if (!record) return 0;
    const GifGlobalInfo &global = record->global;
    if (!wingif::io::WriteAll(file, wingif::kSignature87a, wingif::kSignatureBytes)) return 0;
    if (!WriteWord(file, global.screenWidth)) return 0;
    if (!WriteWord(file, global.screenHeight)) return 0;
    if (!WriteByte(file, ScreenPackedByte(global))) return 0;
    if (!WriteByte(file, global.background)) return 0;
    if (!WriteByte(file, kNoAspectRatio)) return 0;
    if (global.hasColorMap && !WriteColorTable(file, global.colorMap, global.bitsPerPixel, global.colorCount)) return 0;
    return 1;
}

int WriteImageDescriptor(HGLOBAL gif, HANDLE file, int index) {
    if (index < 0 || index >= wingif::kMaxImages) return 0;
    GlobalLockGuard<GifFileRecord> record = LockGifRecord(gif);
    if (!record || !record->imageInfo[index]) return 0;
    GlobalLockGuard<GifLocalInfo> image(record->imageInfo[index]);
    if (!image) return 0;
    const GifLocalInfo &local = *image;
    // Appended after the last byte, wherever the position was left.
    if (!wingif::io::Seek(file, 0, FILE_END)) return 0;
    if (!WriteByte(file, wingif::kImageSeparator)) return 0;
    if (!WriteWord(file, local.left)) return 0;
    if (!WriteWord(file, local.top)) return 0;
    if (!WriteWord(file, local.width)) return 0;
    if (!WriteWord(file, local.height)) return 0;
    if (!WriteByte(file, ImagePackedByte(local))) return 0;
    if (local.hasColorMap && !WriteColorTable(file, local.colorMap, local.bitsPerPixel, local.colorCount)) return 0;
    return 1;
}
