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
#include "wingifx/image_data_encoder.h"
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

// The size field + 1 of a table of entries (a power of two, 2..256).
unsigned BitsOf(uint32_t entries) {
    unsigned bits = 1;
    while ((1u << bits) < entries) ++bits;
    return bits;
}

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
    const unsigned bits = BitsOf(entries);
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

// The decoded rows of a frame, packed.
class PackedRows : public RowSink {
public:
    PackedRows(uint8_t *to, uint32_t width) : to_(to), width_(width) {}
    bool TakeRow(uint32_t y, const uint8_t *indices) override {
        memcpy(to_ + static_cast<size_t>(y) * width_, indices, width_);
        return true;
    }

private:
    uint8_t *to_;
    uint32_t width_;
};

// The written frame over file's global table: each index of its own table
// mapped to an entry of the same colour, its transparent pixels to an
// index it does not paint with. Kept when that codes smaller than the
// frame with its own table (measured: deleting every other frame of the
// corpus's 24 undamaged animations, 351 163 bytes become 331 000);
// nothing changes when a colour is missing.
WgxStatus UseGlobalTable(const Document &file, const Document &written, RecodedFrame *frame) {
    const uint32_t entries = file.screen.globalTableEntries;
    const FrameRecord &f = written.frames[0];
    if (entries == 0) return WGX_OK;
    uint32_t own[256];
    FramePalette(written, f, own);
    const int transparent = f.has(kFrameTransparent) ? f.transparentIndex : -1;
    ByteBlock indices;
    if (!indices.Allocate(static_cast<uint64_t>(f.width) * f.height)) return WGX_NO_MEMORY;
    PackedRows rows(indices.get(), f.width);
    DecodeWorkspace workspace;
    if (DecodeFrameRows(written, f, &workspace, &rows) != WGX_OK) return WGX_OK;   // keeps its own table
    bool used[256] = {};
    for (size_t i = 0; i < indices.size(); ++i) used[indices.get()[i]] = true;
    int map[256];
    bool taken[256] = {};
    for (int i = 0; i < 256; ++i) {
        map[i] = -1;
        if (!used[i] || i == transparent) continue;
        for (uint32_t g = 0; g < entries && map[i] < 0; ++g)
            if (file.globalPalette[g] == own[i]) map[i] = static_cast<int>(g);
        if (map[i] < 0) return WGX_OK;   // a colour the table lacks
        taken[map[i]] = true;
    }
    const unsigned bits = BitsOf(entries);
    int free = -1;
    if (transparent >= 0 && used[transparent]) {
        for (int g = 0; g < (1 << bits) && free < 0; ++g)
            if (!taken[g]) free = g;
        if (free < 0) return WGX_OK;
        map[transparent] = free;
    }
    for (size_t i = 0; i < indices.size(); ++i) indices.get()[i] = static_cast<uint8_t>(map[indices.get()[i]]);
    blocks::ImageDescriptor descriptor;
    descriptor.left = frame->record.left;
    descriptor.top = frame->record.top;
    descriptor.width = f.width;
    descriptor.height = f.height;
    blocks::BlockBytes head;
    blocks::PutImageDescriptor(&head, descriptor);
    wingifx::MemorySink coded;
    if (coded.Write(head.data(), head.size()) != wingifx::WriteStatus::kOk ||
        wingifx::EncodeImageData(indices.get(), f.width, f.width, f.height, static_cast<int>(bits), &coded) !=
            wingifx::WriteStatus::kOk)
        return WGX_NO_MEMORY;
    if (coded.size() >= frame->block.size()) return WGX_OK;
    frame->block.Clear();
    if (frame->block.Write(coded.data(), static_cast<uint32_t>(coded.size())) != wingifx::WriteStatus::kOk)
        return WGX_NO_MEMORY;
    frame->transparentIndex = free;
    return WGX_OK;
}

}  // namespace

WgxStatus RecodeFrame(const Document &file, const Canvas &before, const uint32_t *target, bool dither,
                      const ClipRect &atLeast, RecodedFrame *frame, const Canvas &after) {
    const wingifx::Screen screen{static_cast<int32_t>(before.width), static_cast<int32_t>(before.height)};
    wingifx::Rect rect = wingifx::ChangedRect(target, before.pixels, screen);
    if (atLeast.area())
        rect = wingifx::UnionOf(rect, wingifx::Rect{static_cast<int32_t>(atLeast.x0), static_cast<int32_t>(atLeast.y0),
                                                    static_cast<int32_t>(atLeast.x1 - atLeast.x0),
                                                    static_cast<int32_t>(atLeast.y1 - atLeast.y0)});
    // A frame that changes nothing still holds its delay: one pixel left
    // as it is.
    if (rect.empty()) rect = wingifx::Rect{0, 0, 1, 1};
    wingifx::MemorySink bytes;
    WgxStatus status = WriteRectangle(before, target, rect, dither, &bytes);
    WgxDocument *written = nullptr;
    if (status == WGX_OK) status = OpenBorrowed(bytes.data(), static_cast<size_t>(bytes.size()), NoLimits(), &written);
    std::unique_ptr<WgxDocument> writtenOwned(written);
    if (status != WGX_OK) return status == WGX_NO_MEMORY ? status : WGX_NO_MEMORY;
    status = TakeFrame(written->document, rect, frame);
    if (status != WGX_OK) return status;
    // What it shows: drawn over a copy of before, as a player draws it.
    memcpy(after.pixels, before.pixels, static_cast<size_t>(before.width) * before.height * sizeof(uint32_t));
    uint32_t palette[256];
    DecodeWorkspace workspace;
    status = DrawFrame(written->document, frame->record, after, palette, &workspace);
    return status == WGX_OK ? UseGlobalTable(file, written->document, frame) : status;
}

}  // namespace animation
}  // namespace wingif
