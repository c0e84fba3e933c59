// The reference decoder's fill: an image's data sub-blocks into the data
// area, one read per length byte and per sub-block. Each fill reads
// whole sub-blocks straight into the area until a threshold is reached or
// the block terminator ends the image's data.
#include "codec/reference/reference_coders.h"

#include "codec/coding_context.h"
#include "common/file_io.h"
#include "common/gif_format.h"

namespace wingif::reference {

namespace {

constexpr int kReadFailed = -1;

// One sub-block into at most room bytes of destination: its length
// (1..255), 0 for the block terminator, or -1 when it cannot be read or
// does not fit. A sub-block that does not fit is not read at all, so
// nothing is ever stored past the room.
int ReadBoundedSubBlock(HANDLE file, uint8_t *destination, uint32_t room) {
    uint8_t length = 0;
    if (!wingif::io::ReadExact(file, &length, 1)) return kReadFailed;
    // The terminator; the byte after it belongs to the next block.
    if (length == wingif::kBlockTerminator) return 0;
    if (length > room) return kReadFailed;
    if (!wingif::io::ReadExact(file, destination, length)) return kReadFailed;
    return length;
}

// Fills stop once this many bytes are buffered. Above 300 bytes the
// headroom keeps the next sub-block inside the area; at 300 or less the
// area is exactly the image's data, which one fill then takes whole.
uint32_t FillThreshold(uint32_t dataSize) {
    return dataSize > wingif::kFillHeadroom ? dataSize - wingif::kFillHeadroom : dataSize;
}

}  // namespace

int FillDataArea(CodingContext *context) {
    if (context->endOfData) return wingif::kStatusEndOfData;
    if (context->dataCut) {
        context->dataCount = 0;
        return wingif::kStatusEof;
    }
    context->dataCount = 0;
    const uint32_t threshold = FillThreshold(context->dataSize);
    int status = wingif::kStatusOk;
    for (;;) {
        // Only a file that changed since it was indexed can bring more
        // data than the area holds; the sub-block that would overflow
        // fails the fill.
        uint32_t room = context->dataSize - static_cast<uint32_t>(context->dataCount);
        int length = ReadBoundedSubBlock(context->file, context->dataArea + context->dataCount, room);
        if (length < 0) {
            // The sub-blocks read before the cut stay for the decoder.
            context->dataCut = 1;
            status = wingif::kStatusEof;
            break;
        }
        if (length == 0) {
            context->endOfData = 1;
            break;
        }
        context->dataCount += length;
        if (static_cast<uint32_t>(context->dataCount) >= threshold) break;
    }
    context->dataPos = context->dataArea;
    return status;
}

}  // namespace wingif::reference
