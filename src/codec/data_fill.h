// The fast decoder's data area fill: FillDataArea's sub-blocks and
// results, read ahead in fewer and larger reads.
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
// context->requestedSize bytes, before its first fill.
void StartReadAhead(const CodingContext *context, ReadAhead *ahead);

// FillDataArea's fill, in fewer reads: the same sub-blocks reach the data
// area with the same threshold, terminator and failure rules (a sub-block
// that is cut short or would not fit fails the fill, keeping the bytes
// counted before it). The stream is read ahead, as many bytes as the data
// area and its spare tail hold, into the area, and the sub-blocks are
// closed up over their length bytes there; bytes read beyond the fill's
// last sub-block wait behind its data for the next fill, which starts
// with them. The file is read only when those run out, and a read that
// fails or finds the file's end counts as the end of the stream there, so
// every fill ends as FillDataArea's does on the same bytes.
int FillAhead(CodingContext *context, ReadAhead *ahead);

}  // namespace lzw
}  // namespace wingif
