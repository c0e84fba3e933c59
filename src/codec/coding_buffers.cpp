// The coding block of one decode or encode: the row area, 16 spare bytes
// a callback may touch, the data area and a spare tail.
#include "codec/coding_context.h"
#include "frame/thread_state.h"

namespace wingif {

int CodecPixelDepth(int bitsPerPixel) {
    if (bitsPerPixel <= 1) return 1;
    if (bitsPerPixel <= 4) return 4;
    return 8;
}

void SetImageShape(CodingContext *context, const GifGlobalInfo &global, const GifLocalInfo &local) {
    constexpr uint64_t kBitsPerByte = 8;
    context->pixelDepth = static_cast<uint16_t>(CodecPixelDepth(local.hasColorMap ? local.bitsPerPixel : global.bitsPerPixel));
    context->width = local.width;
    context->height = local.height;
    context->planes = 1;
    context->interlaced = local.interlaced ? 1 : 0;
    context->rowBytes =
        static_cast<int32_t>((static_cast<uint64_t>(context->pixelDepth) * local.width + kBitsPerByte - 1) / kBitsPerByte);
}

uint64_t SizeCodingBuffers(CodingContext *context) {
    context->dataSize = context->requestedSize < wingif::kMaxDataArea ? context->requestedSize : wingif::kMaxDataArea;
    context->dataAreaOffset = context->rowBytes + wingif::kRowSpare;
    // Sized in 64 bits: rowBytes of a 65535-pixel row still fits, but the
    // sum is checked before it reaches the allocator.
    uint64_t bytes = static_cast<uint64_t>(context->dataAreaOffset) + context->dataSize + wingif::kDataSpare;
    if (context->rowBytes < 0 || bytes > 0x7FFFFFFFu) return 0;
    return bytes;
}

void PlaceCodingBuffers(CodingContext *context, uint8_t *block) {
    context->rowArea = block;
    context->dataArea = block + context->dataAreaOffset;
}

void RegisterRowArea(const CodingContext *context) {
    SetCodecRowArea(context->rowArea, static_cast<uint32_t>(context->dataAreaOffset));
}

int AllocateCodingBuffers(CodingContext *context) {
    const uint64_t bytes = SizeCodingBuffers(context);
    if (bytes == 0) return wingif::kStatusNoMemory;
    context->block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
    if (!context->block) return wingif::kStatusNoMemory;
    uint8_t *base = static_cast<uint8_t *>(GlobalLock(context->block));
    if (!base) {
        GlobalFree(context->block);
        context->block = nullptr;
        return wingif::kStatusNoMemory;
    }
    PlaceCodingBuffers(context, base);
    RegisterRowArea(context);
    return wingif::kStatusOk;
}

void FreeCodingBuffers(CodingContext *context) {
    // Also a block placed in a workspace: its row area is unregistered.
    if (!context->block && !context->rowArea) return;
    SetCodecRowArea(nullptr, 0);
    if (context->block) {
        GlobalUnlock(context->block);
        GlobalFree(context->block);
    }
    context->block = nullptr;
    context->rowArea = nullptr;
    context->dataArea = nullptr;
}

}  // namespace wingif
