// The decoder's data area fill: the image's data sub-blocks, read ahead
// in few, large reads from the file or the context's memory span.
#pragma once

#include "codec/coding_context.h"

#include <stdint.h>

namespace wingif {
namespace lzw {

// Bytes of the image's stream that a fill read beyond its last sub-block,
// kept behind its data for the next fill, and a lower bound of what the
// file still holds of the stream.
struct ReadAhead {
    const uint8_t *carryPos;
    uint32_t carryCount;
    int64_t streamLeft;
};

// Sets up the read-ahead of an image whose indexed data is
// context->requestedSize bytes, before its first fill; the dataCount bytes
// at dataPos, when there are any, were read from the stream already and
// are the first that fill takes.
void StartReadAhead(const CodingContext *context, ReadAhead *ahead);

// Fills the data area with the next whole sub-blocks of the image's data,
// closed up over their length bytes, until it holds more than dataSize -
// 300 bytes (a data area of 300 bytes or less takes the data whole) or the
// block terminator is read. Returns kStatusOk; kStatusEof when a sub-block
// is cut short by the end of the stream or would not fit (the bytes counted
// before it stay); kStatusEndOfData once an earlier fill read the
// terminator. The stream is read ahead, as many bytes as the data area and
// its spare tail hold, into the area; bytes read beyond the fill's last
// sub-block wait behind its data for the next fill, which starts with
// them. The source is read only when those run out, and a read that fails
// or finds its end counts as the end of the stream there.
int FillAhead(CodingContext *context, ReadAhead *ahead);

}  // namespace lzw
}  // namespace wingif
