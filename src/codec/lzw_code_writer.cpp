// The encoder's byte draining and its data area writes.
#include "codec/lzw_code_writer.h"

#include "codec/lzw_encoder.h"
#include "common/file_io.h"
#include "common/gif_format.h"

#include <string.h>

namespace {

using wingif::kMaxSubBlockBytes;
// A full data area as sub-blocks (128 of 255 bytes and one of 127) has
// one length byte each; they fit in the spare behind the area.
constexpr uint32_t kMaxLengthBytes = (wingif::kMaxDataArea + kMaxSubBlockBytes - 1) / kMaxSubBlockBytes;
static_assert(kMaxLengthBytes <= static_cast<uint32_t>(wingif::kDataSpare), "length bytes beyond the spare");

}  // namespace

namespace wingif {
namespace lzw {

bool DrainBytes(CodingContext *c, BitWriter *w) {
    while (w->bitCount >= 8) {
        *w->dataPos++ = static_cast<uint8_t>(w->bits);
        w->bits >>= 8;
        w->bitCount -= 8;
        if (--w->dataCount == 0) {
            c->dataPos = w->dataPos;
            c->dataCount = 0;
            if (wingif::FlushDataAreaAtOnce(c) != wingif::kStatusOk) return false;
            w->dataPos = c->dataPos;
            w->dataCount = c->dataCount;
        }
    }
    return true;
}

bool FlushBits(CodingContext *c, BitWriter *w) {
    if (!DrainBytes(c, w)) return false;
    if (w->bitCount > 0) {
        w->bitCount = 8;
        if (!DrainBytes(c, w)) return false;
        w->bits = 0;
        w->bitCount = 0;
    }
    return true;
}

}  // namespace lzw
}  // namespace wingif

namespace wingif {

bool WriteCodedBytes(CodingContext *context, const void *bytes, uint32_t size) {
    if (context->sinkWrite) return context->sinkWrite(context->sink, bytes, size);
    return wingif::io::WriteAll(context->file, bytes, size);
}

/**
 * Writes the bytes stored in the data area (dataSize - dataCount of them)
 * as data sub-blocks of 255 bytes and one shorter tail, in one WriteFile.
 * The length bytes are put in place by moving each sub-block up, into the
 * spare behind the area.
 *
 * \return kStatusOk, or kStatusEof when the write did not reach the file
 *         whole; the position and count then stay as they were (the area's
 *         bytes do not: the encode ends there).
 */
int FlushDataAreaAtOnce(CodingContext *context) {
    const uint32_t used = context->dataSize - static_cast<uint32_t>(context->dataCount);
    if (used > 0) {
        uint8_t *area = context->dataArea;
        const uint32_t blocks = (used + kMaxSubBlockBytes - 1) / kMaxSubBlockBytes;
        // From the last sub-block down: each moves up by one byte for its
        // own length byte and one for every sub-block before it.
        for (uint32_t i = blocks; i-- > 0;) {
            const uint32_t start = i * kMaxSubBlockBytes;
            const uint32_t size = used - start < kMaxSubBlockBytes ? used - start : kMaxSubBlockBytes;
            memmove(area + start + i + 1, area + start, size);
            area[start + i] = static_cast<uint8_t>(size);
        }
        if (!WriteCodedBytes(context, area, used + blocks)) return wingif::kStatusEof;
    }
    context->dataPos = context->dataArea;
    context->dataCount = static_cast<int32_t>(context->dataSize);
    return wingif::kStatusOk;
}

}  // namespace wingif
