// Writers of a new file's front: the GIF87a header with the logical screen
// descriptor and global colour table, and the image descriptor with its
// local colour table, serialised by the block writer. Each field goes to
// the file in a write of its own, with no buffering in between, so a
// write that fails ends the front at that field.
#include "common/file_io.h"
#include "container/block_writer.h"
#include "container/gif_file.h"

namespace {

using wingif::blocks::BlockBytes;

// A record's table (blue, green, red entries) is converted in a copy, so
// that encoding the same record twice writes the same colours.
bool PutRecordTable(BlockBytes *out, const uint8_t *colorMap, unsigned bitsPerPixel, unsigned count) {
    return wingif::blocks::PutColourTable(out, colorMap, wingif::kRecordColours, count, bitsPerPixel);
}

bool WriteFields(HANDLE file, const BlockBytes &bytes) {
    for (uint32_t i = 0; i < bytes.fieldCount(); ++i) {
        const uint32_t begin = bytes.fieldBegin(i);
        if (!wingif::io::WriteAll(file, bytes.data() + begin, bytes.fieldEnd(i) - begin)) return false;
    }
    return true;
}

}  // namespace

int WriteGifHeader(HGLOBAL gif, HANDLE file) {
    GlobalLockGuard<GifFileRecord> record = LockGifRecord(gif);
    if (!record) return 0;
    const GifGlobalInfo &global = record->global;
    wingif::blocks::ScreenDescriptor screen;
    screen.width = global.screenWidth;
    screen.height = global.screenHeight;
    screen.hasTable = global.hasColorMap != 0;
    // The record's resolution is 1..8 bits, the field that - 1 (0 stays 0).
    screen.resolution = global.colorResolution ? global.colorResolution - 1u : 0u;
    screen.tableBits = global.bitsPerPixel;
    screen.background = global.background;
    BlockBytes bytes;
    wingif::blocks::PutHeader(&bytes, wingif::kSignature87a, screen);
    if (global.hasColorMap && !PutRecordTable(&bytes, global.colorMap, global.bitsPerPixel, global.colorCount))
        return 0;
    return WriteFields(file, bytes) ? 1 : 0;
}

int WriteImageDescriptor(HGLOBAL gif, HANDLE file, int index) {
    if (index < 0 || index >= wingif::kMaxImages) return 0;
    GlobalLockGuard<GifFileRecord> record = LockGifRecord(gif);
    if (!record || !record->imageInfo[index]) return 0;
    GlobalLockGuard<GifLocalInfo> image(record->imageInfo[index]);
    if (!image) return 0;
    const GifLocalInfo &local = *image;
    wingif::blocks::ImageDescriptor descriptor;
    descriptor.left = local.left;
    descriptor.top = local.top;
    descriptor.width = local.width;
    descriptor.height = local.height;
    descriptor.hasTable = local.hasColorMap != 0;
    descriptor.interlaced = local.interlaced != 0;
    descriptor.tableBits = local.bitsPerPixel;
    BlockBytes bytes;
    wingif::blocks::PutImageDescriptor(&bytes, descriptor);
    if (local.hasColorMap && !PutRecordTable(&bytes, local.colorMap, local.bitsPerPixel, local.colorCount)) return 0;
    // Appended after the last byte, wherever the position was left.
    if (!wingif::io::Seek(file, 0, FILE_END)) return 0;
    return WriteFields(file, bytes) ? 1 : 0;
}
