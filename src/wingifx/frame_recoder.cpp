// Re-encoding a frame through the animation writer (see frame_recoder.h):
// the writer codes the rectangle as the one frame of a screen of its own
// size, pixels that stay transparent, into memory; that file's frame and
// table become the edited file's frame.
#include "wingifx/frame_recoder.h"

#include "common/colour_layout.h"
#include "common/gif_format.h"
#include "container/block_writer.h"
#include "wingifx/animation_writer.h"
#include "wingifx/document_open.h"
#include "wingifx/frame_optimizer.h"
#include "wingifx/renderer.h"

#include <string.h>

#include <memory>
#include <new>

namespace wingif {
namespace animation {

namespace {

using wingifx::AnimationWriter;
using wingifx::WriteStatus;

// The writer's bytes into the caller's memory, which it cannot rewrite:
// its global table is then exactly the frame's colours, without room for
// later frames.
class AppendSink : public wingifx::ByteSink {
public:
    explicit AppendSink(wingifx::MemorySink *to) : to_(to) {}
    wingifx::WriteStatus Write(const void *bytes, uint32_t size) override { return to_->Write(bytes, size); }

private:
    wingifx::MemorySink *to_;
};

WgxStatus StatusOf(WriteStatus status) { return status == WriteStatus::kOk ? WGX_OK : WGX_NO_MEMORY; }

// The writer's file of the one frame: the rectangle's target pixels, those
// that stay transparent.
WgxStatus WriteRectangle(const Canvas &before, const uint32_t *target, wingifx::Rect rect, bool dither,
                         wingifx::MemorySink *file) {
    ByteBlock pixels;
    if (!pixels.Allocate(rect.area() * sizeof(uint32_t))) return WGX_NO_MEMORY;
    uint32_t *to = reinterpret_cast<uint32_t *>(pixels.get());
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y) {
        const size_t row = static_cast<size_t>(y) * before.width;
        for (int32_t x = rect.left; x < rect.left + rect.width; ++x) {
            // The one pixel of a frame that changes nothing may lie off a
            // canvas of no pixels: it stays transparent.
            const bool inside = static_cast<uint32_t>(x) < before.width && static_cast<uint32_t>(y) < before.height;
            const uint32_t t = inside ? target[row + x] : wingifx::kTransparentPixel;
            *to++ = !inside || t == before.pixels[row + x] ? wingifx::kTransparentPixel : t;
        }
    }
    wingifx::ByteSink *sink = new (std::nothrow) AppendSink(file);
    if (!sink) return WGX_NO_MEMORY;
    wingifx::WriterSettings settings;
    settings.width = rect.width;
    settings.height = rect.height;
    settings.repetitions = 0;   // no loop extension
    settings.dither = dither;
    std::unique_ptr<AnimationWriter> writer;
    WgxStatus status = StatusOf(AnimationWriter::Create(std::unique_ptr<wingifx::ByteSink>(sink), settings, &writer));
    wingifx::FrameSettings frame;
    frame.disposal = static_cast<int>(wingifx::Disposal::kNone);
    if (status == WGX_OK)
        status = StatusOf(writer->AddBgra(pixels.get(), rect.width, rect.height,
                                          static_cast<ptrdiff_t>(rect.width) * 4, frame));
    if (status == WGX_OK) status = StatusOf(writer->Finish());
    return status;
}

// The frame of the writer's file as a block of the edited file: its
// descriptor moved to the rectangle, its table (the file's global one, or
// its own) as the local table, its image data as written.
WgxStatus TakeFrame(const Document &written, wingifx::Rect rect, RecodedFrame *frame) {
    const FrameRecord &f = written.frames[0];
    const uint8_t *table = f.has(kFrameLocalTable) ? written.localTables.data() + f.localTableAt
                                                   : written.screen.globalTable;
    const uint32_t entries = f.has(kFrameLocalTable) ? f.localTableEntries : written.screen.globalTableEntries;
    unsigned bits = 1;
    while ((1u << bits) < entries) ++bits;
    FrameRecord &r = frame->record;
    r = f;
    r.left = static_cast<uint16_t>(rect.left + f.left);
    r.top = static_cast<uint16_t>(rect.top + f.top);
    blocks::ImageDescriptor descriptor;
    descriptor.left = r.left;
    descriptor.top = r.top;
    descriptor.width = f.width;
    descriptor.height = f.height;
    descriptor.hasTable = true;
    descriptor.tableBits = bits;
    blocks::BlockBytes head;
    blocks::PutImageDescriptor(&head, descriptor);
    blocks::PutColourTable(&head, table, kFileColours, entries, bits);
    wingifx::MemorySink &out = frame->block;
    out.Clear();
    const uint64_t dataFrom = f.dataStart - 1;   // the code size byte
    if (out.Write(head.data(), head.size()) != wingifx::WriteStatus::kOk ||
        out.Write(written.bytes + dataFrom, static_cast<uint32_t>(f.dataEnd - dataFrom)) != wingifx::WriteStatus::kOk)
        return WGX_NO_MEMORY;
    frame->transparentIndex = f.has(kFrameTransparent) ? f.transparentIndex : -1;
    return WGX_OK;
}

}  // namespace

WgxStatus RecodeFrame(const Canvas &before, const uint32_t *target, bool dither, const ClipRect &atLeast,
                      RecodedFrame *frame, const Canvas &after) {
    const wingifx::Screen screen{static_cast<int32_t>(before.width), static_cast<int32_t>(before.height)};
    wingifx::Rect rect = wingifx::ChangedRect(target, before.pixels, screen);
    if (atLeast.area())
        rect = wingifx::UnionOf(rect, wingifx::Rect{static_cast<int32_t>(atLeast.x0), static_cast<int32_t>(atLeast.y0),
                                                    static_cast<int32_t>(atLeast.x1 - atLeast.x0),
                                                    static_cast<int32_t>(atLeast.y1 - atLeast.y0)});
    // A frame that changes nothing still holds its delay: one pixel left
    // as it is.
    if (rect.empty()) rect = wingifx::Rect{0, 0, 1, 1};
    wingifx::MemorySink file;
    WgxStatus status = WriteRectangle(before, target, rect, dither, &file);
    WgxDocument *written = nullptr;
    if (status == WGX_OK) status = OpenBorrowed(file.data(), static_cast<size_t>(file.size()), NoLimits(), &written);
    std::unique_ptr<WgxDocument> writtenOwned(written);
    if (status != WGX_OK) return status == WGX_NO_MEMORY ? status : WGX_NO_MEMORY;
    status = TakeFrame(written->document, rect, frame);
    if (status != WGX_OK) return status;
    // What it shows: drawn over a copy of before, as a player draws it.
    memcpy(after.pixels, before.pixels, static_cast<size_t>(before.width) * before.height * sizeof(uint32_t));
    uint32_t palette[256];
    DecodeWorkspace workspace;
    return DrawFrame(written->document, frame->record, after, palette, &workspace);
}

}  // namespace animation
}  // namespace wingif
