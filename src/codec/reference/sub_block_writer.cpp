// The reference encoder's writes: its data area out as GIF data
// sub-blocks, a length byte, then up to 255 bytes, straight from the area
// to the file, one write each.
#include "codec/reference/reference_coders.h"

#include "codec/coding_context.h"
#include "common/file_io.h"
#include "common/gif_format.h"

namespace wingif::reference {

/**
 * Writes the bytes stored so far (dataSize - dataCount of them) as data
 * sub-blocks of 255 bytes and one shorter tail. A full 32767-byte area thus
 * leaves as 128 sub-blocks of 255 bytes and one of 127.
 *
 * \return kStatusOk, or kStatusEof when a length byte or a sub-block did
 *         not reach the file whole; the position and count then stay as
 *         they were.
 */
int FlushDataArea(CodingContext *context) {
    uint32_t left = context->dataSize - static_cast<uint32_t>(context->dataCount);
    const uint8_t *from = context->dataArea;
    while (left > 0) {
        uint32_t size = left < wingif::kMaxSubBlockBytes ? left : wingif::kMaxSubBlockBytes;
        uint8_t lengthByte = static_cast<uint8_t>(size);
        if (!wingif::io::WriteAll(context->file, &lengthByte, 1)) return wingif::kStatusEof;
        if (!wingif::io::WriteAll(context->file, from, size)) return wingif::kStatusEof;
        left -= size;
        from += size;
    }
    context->dataPos = context->dataArea;
    context->dataCount = static_cast<int32_t>(context->dataSize);
    return wingif::kStatusOk;
}

}  // namespace wingif::reference
