// The decoder's data area fill (see data_fill.h).
#include "codec/data_fill.h"
#include "common/file_io.h"
#include "common/gif_format.h"

#include <string.h>

namespace wingif {
namespace lzw {

namespace {

constexpr uint64_t kSubBlockMax = kMaxSubBlockBytes;

// Reads up to count bytes of the image's stream: from the context's
// memory span when it has one, else from its file.
int64_t ReadStream(CodingContext *c, uint8_t *destination, DWORD count) {
    if (!c->memoryData) return io::ReadUpTo(c->file, destination, count);
    if (c->memoryPoll && c->memoryPoll(c->callbackContext)) return 0;   // stopped: the stream ends here
    const size_t got = c->memoryLeft < count ? c->memoryLeft : count;
    memcpy(destination, c->memoryData, got);
    c->memoryData += got;
    c->memoryLeft -= got;
    return static_cast<int64_t>(got);
}

}  // namespace

void StartReadAhead(const CodingContext *context, ReadAhead *ahead) {
    // The image's data as indexed, its length bytes (one per 255 bytes at
    // least) and the terminator.
    const uint64_t indexed = context->requestedSize;
    ahead->carryPos = nullptr;
    ahead->carryCount = 0;
    ahead->streamLeft = static_cast<int64_t>(indexed + (indexed + kSubBlockMax - 1) / kSubBlockMax + 1);
    // Bytes read into the data area before the decode are the first fill's.
    if (context->dataCount > 0) {
        const int64_t read = context->dataCount;
        ahead->carryPos = context->dataPos;
        ahead->carryCount = static_cast<uint32_t>(context->dataCount);
        ahead->streamLeft -= read < ahead->streamLeft ? read : ahead->streamLeft;
    }
}

int FillAhead(CodingContext *c, ReadAhead *ahead) {
    if (c->endOfData) return wingif::kStatusEndOfData;
    if (c->dataCut) {
        c->dataCount = 0;
        return wingif::kStatusEof;
    }
    c->dataCount = 0;
    const uint32_t threshold = c->dataSize > kFillHeadroom ? c->dataSize - kFillHeadroom : c->dataSize;
    const uint32_t capacity = c->dataSize + wingif::kDataSpare;
    uint8_t *area = c->dataArea;
    uint32_t rawEnd = 0;   // end of the bytes read and not yet parsed
    if (ahead->carryCount) {
        memmove(area, ahead->carryPos, ahead->carryCount);
        rawEnd = ahead->carryCount;
        ahead->carryCount = 0;
    }
    int status = wingif::kStatusOk;
    uint32_t count = 0;        // payload bytes in place
    uint32_t raw = 0;          // next byte to parse; never below count
    uint32_t blockStart = 0;   // count before the sub-block being parsed
    uint32_t inBlock = 0;      // bytes of that sub-block still to come
    for (;;) {
        bool done = false;
        while (raw < rawEnd && !done) {
            if (inBlock) {
                uint32_t take = rawEnd - raw < inBlock ? rawEnd - raw : inBlock;
                memmove(area + count, area + raw, take);
                count += take;
                raw += take;
                inBlock -= take;
                if (inBlock == 0 && count >= threshold) {
                    // The rest belongs to the next fill.
                    ahead->carryPos = area + raw;
                    ahead->carryCount = rawEnd - raw;
                    done = true;
                }
                continue;
            }
            uint32_t length = area[raw++];
            if (length == wingif::kBlockTerminator) {
                c->endOfData = 1;
                done = true;
            } else if (length > c->dataSize - count) {
                c->dataCut = 1;
                status = wingif::kStatusEof;
                done = true;
            } else {
                blockStart = count;
                inBlock = length;
            }
        }
        if (done) break;
        // Everything read is parsed: read on behind the payload. A read
        // asks for what the fill still needs in sub-blocks of 255 bytes,
        // and one sub-block more for the one that crosses the threshold,
        // so that a fill seldom needs a second read; not past where the
        // stream ends if its sub-blocks are that long (which saves a read
        // that finds the file's end), nor past the area's spare tail.
        const uint64_t need = threshold > count ? threshold - count : 1;
        uint64_t want = need + (need + kSubBlockMax - 1) / kSubBlockMax + kSubBlockMax + 1;
        if (want > capacity - count) want = capacity - count;
        if (ahead->streamLeft > 0 && static_cast<uint64_t>(ahead->streamLeft) < want) want = static_cast<uint64_t>(ahead->streamLeft);
        int64_t got = ReadStream(c, area + count, static_cast<DWORD>(want));
        if (got <= 0) {
            // The sub-blocks read before the cut stay for the decoder.
            c->dataCut = 1;
            status = wingif::kStatusEof;
            if (inBlock) count = blockStart;
            break;
        }
        ahead->streamLeft -= got < ahead->streamLeft ? got : ahead->streamLeft;
        raw = count;
        rawEnd = count + static_cast<uint32_t>(got);
    }
    c->dataCount = static_cast<int32_t>(count);
    c->dataPos = c->dataArea;
    return status;
}

}  // namespace lzw
}  // namespace wingif
