// The production encoder reads rows through the coding context's row
// callback and writes through its byte sink: here rows come from the
// caller's index buffer and bytes go to a writer's sink.
#include "wingifx/image_data_encoder.h"

#include <string.h>

#include "codec/coding_context.h"
#include "codec/coding_guards.h"
#include "codec/lzw_encoder.h"
#include "common/gif_format.h"

namespace wingif::wingifx {
namespace {

constexpr int kMinLzwCodeSize = 2;  // the smallest the format allows

struct RowSource {
    const uint8_t *indices;
    int32_t stride;
    int32_t width;
};

int WINAPI CopyRow(BYTE *line, int row, void *context) {
    const RowSource *source = static_cast<const RowSource *>(context);
    memcpy(line, source->indices + static_cast<intptr_t>(row) * source->stride, static_cast<size_t>(source->width));
    return 0;
}

bool WriteToSink(void *sink, const void *bytes, uint32_t size) {
    return static_cast<ByteSink *>(sink)->Write(bytes, size) == WriteStatus::kOk;
}

}  // namespace

WriteStatus EncodeImageData(const uint8_t *indices, int32_t stride, int32_t width, int32_t height, int bits,
                           ByteSink *out) {
    RowSource source{indices, stride, width};
    wingif::CodingContext context;
    memset(&context, 0, sizeof context);
    context.callback = CopyRow;
    context.callbackContext = &source;
    context.width = width;
    context.height = height;
    context.planes = 1;
    context.pixelDepth = 8;
    context.rowBytes = width;
    context.minCodeSize = bits < kMinLzwCodeSize ? kMinLzwCodeSize : bits;
    context.sinkWrite = WriteToSink;
    context.sink = out;
    context.file = INVALID_HANDLE_VALUE;

    wingif::codec::CodingBuffersGuard buffers(&context);
    int status = wingif::RunEncoder(&context);
    if (status == wingif::kStatusOk) status = wingif::FlushDataAreaAtOnce(&context);
    // The codec's status, mapped here once: any other failure is the
    // sink's, which it keeps.
    if (status == wingif::kStatusNoMemory) return WriteStatus::kNoMemory;
    if (status != wingif::kStatusOk) return out->status() != WriteStatus::kOk ? out->status() : WriteStatus::kIoError;
    const uint8_t terminator = wingif::kBlockTerminator;
    return out->Write(&terminator, 1);
}

}  // namespace wingif::wingifx
