// Reading an existing GIF file into a record: the signature, the logical
// screen descriptor with its global colour table, and one pass over the
// blocks that follow, which keeps each image's descriptor and the place of
// its compressed data. The file is read front to back in large reads and
// parsed in memory by the block parser, with the legacy index's rules.
#include "common/colour_layout.h"
#include "common/file_io.h"
#include "container/block_parser.h"
#include "container/gif_file.h"
#include "frame/thread_scratch.h"
#include "frame/thread_state.h"

#include <string.h>

namespace {

namespace io = wingif::io;
using wingif::container::Block;
using wingif::container::BlockKind;
using wingif::container::BlockParser;
using wingif::container::ByteWindow;
using wingif::container::ParseOptions;
using wingif::container::ParseStatus;
using wingif::container::ScreenInfo;

// Offsets are 32-bit: whatever lies past 2 GiB - 1 is taken as the end.
constexpr uint64_t kMaxIndexedOffset = 0x7FFFFFFF;

// The legacy index's rules: other bytes between blocks are skipped, a cut
// sub-block's bytes count in the data length, the first 1000 images are
// kept, offsets are 32-bit.
constexpr ParseOptions LegacyIndexOptions() {
    ParseOptions options;
    options.skipUnknownBytes = true;
    options.countCutSubBlock = true;
    options.maxImages = wingif::kMaxImages;
    options.offsetLimit = kMaxIndexedOffset;
    return options;
}

// The file through a ForwardReader: the window is the reader's buffer, and
// it only moves forward, which is all the parser asks. The file's size is
// known once a read has reached its end.
class ForwardWindow : public ByteWindow {
public:
    explicit ForwardWindow(io::ForwardReader *reader) : ByteWindow(kSizeNotKnown), reader_(reader) {}

protected:
    const uint8_t *Refill(uint64_t offset, size_t n) override {
        if (offset < reader_->position()) return Fail();   // behind the window: never asked for
        uint64_t skip = offset - reader_->position();
        while (skip > reader_->available() && !reader_->ended()) {
            skip -= reader_->available();
            reader_->Advance(reader_->available());
            if (!reader_->Ensure(1)) return Fail();
        }
        if (skip > reader_->available()) skip = reader_->available();
        reader_->Advance(static_cast<uint32_t>(skip));
        if (!reader_->Ensure(static_cast<uint32_t>(n))) return Fail();
        data_ = reader_->data();
        base_ = reader_->position();
        count_ = reader_->available();
        if (reader_->ended()) Limit(base_ + count_);
        return base_ == offset && count_ >= n ? data_ : nullptr;
    }

private:
    const uint8_t *Fail() {
        failed_ = true;
        return nullptr;
    }
    io::ForwardReader *reader_;
};

uint16_t ColourCountOf(uint8_t flags) { return static_cast<uint16_t>(1u << ((flags & wingif::kTableSizeMask) + 1)); }

// The record's form of a table: blue, green, red.
void StoreColorTable(const uint8_t *fileTable, uint32_t entries, uint8_t *colorMap) {
    wingif::ConvertColourTable(fileTable, wingif::kFileColours, colorMap, wingif::kRecordColours, entries);
}

void StoreScreen(const ScreenInfo &screen, GifGlobalInfo *global) {
    global->screenWidth = screen.width;
    global->screenHeight = screen.height;
    global->background = screen.backgroundIndex;  // the aspect ratio is not kept
    global->colorResolution =
        static_cast<uint8_t>(((screen.flags & wingif::kResolutionMask) >> wingif::kResolutionShift) + 1);
    global->hasColorMap = screen.flags & wingif::kColorTableFlag;
    global->bitsPerPixel = static_cast<uint8_t>((screen.flags & wingif::kTableSizeMask) + 1);
    global->colorCount = ColourCountOf(screen.flags);
    if (global->hasColorMap) StoreColorTable(screen.globalTable, global->colorCount, global->colorMap);
}

// The image takes slot imageCount, also when the file is cut inside it:
// the descriptor bytes present (zero for the rest), a cut local table as
// read, and the data length that is present.
bool AddImage(const Block &block, GifFileRecord *record) {
    GlobalBlock memory = GlobalBlock::AllocateZeroed(sizeof(GifLocalInfo));
    if (!memory) return false;
    GlobalLockGuard<GifLocalInfo> info(memory.get());
    if (!info) return false;
    info->left = block.left;
    info->top = block.top;
    info->width = block.width;
    info->height = block.height;
    info->hasColorMap = block.flags & wingif::kColorTableFlag;
    info->interlaced = block.flags & wingif::kInterlaceFlag;
    info->bitsPerPixel = static_cast<uint16_t>((block.flags & wingif::kTableSizeMask) + 1);
    info->colorCount = ColourCountOf(block.flags);
    if (block.localTableEntries) {
        StoreColorTable(block.localTable, block.localTableEntries, info->colorMap);
    } else if (info->hasColorMap) {
        memcpy(info->colorMap, block.localTable, static_cast<size_t>(info->colorCount) * wingif::kColorEntryBytes);
    }
    info.unlock();
    const int n = record->global.imageCount;
    record->imageInfo[n] = memory.release();
    // The offset of the minimum code size byte; a cut header's data lies at the end.
    record->dataOffset[n] = static_cast<int32_t>(block.headerComplete ? block.dataStart - 1 : block.end);
    record->dataLength[n] = static_cast<uint32_t>(block.dataBytes);
    record->global.imageCount = static_cast<uint16_t>(n + 1);
    return true;
}

// Walks the blocks after the global colour table and indexes the images,
// stopping after the first imagesWanted of them (kIndexAllImages: at the
// trailer, the file's end or a 1001st image). GIF_OK (also when the file
// ends anywhere), GIF_ERR_NO_MEMORY when a descriptor copy cannot be
// allocated, GIF_ERR_EOF when a read fails; on failure every copy it made
// is released and imageCount is 0.
int ScanGifBlocks(BlockParser *parser, GifFileRecord *record, int imagesWanted) {
    record->global.imageCount = 0;
    int status = GIF_OK;
    Block block;
    while (record->global.imageCount < imagesWanted) {
        const ParseStatus step = parser->Next(&block);
        if (step == ParseStatus::kReadError) status = GIF_ERR_EOF;
        if (step == ParseStatus::kReadError || step == ParseStatus::kImageLimit) break;
        if (block.kind == BlockKind::kTrailer && step == ParseStatus::kOk) break;
        if (block.kind == BlockKind::kImage && !AddImage(block, record)) status = GIF_ERR_NO_MEMORY;
        if (step != ParseStatus::kOk || status != GIF_OK) break;   // the end of the file, anywhere
    }
    if (status == GIF_OK) return GIF_OK;
    for (int i = 0; i < record->global.imageCount; ++i) ReleaseImageInfo(record, i);
    record->global.imageCount = 0;
    return status;
}

// The signature, the screen descriptor and the global table: GIF_ERR_EOF
// when the file is shorter than a signature, cut before the end of the
// table or cannot be read; GIF_ERR_FORMAT for another signature.
int ReadScreen(BlockParser *parser, const ByteWindow &window, GifFileRecord *record) {
    ScreenInfo screen;
    const ParseStatus status = parser->ReadScreen(&screen);
    if (status == ParseStatus::kNotGif) return window.size() < wingif::kSignatureBytes ? GIF_ERR_EOF : GIF_ERR_FORMAT;
    if (status != ParseStatus::kOk) return GIF_ERR_EOF;
    StoreScreen(screen, &record->global);
    return GIF_OK;
}

// The signature, the screen descriptor and the blocks, through reader.
int IndexFrom(io::ForwardReader *reader, GifFileRecord *record, int imagesWanted) {
    ForwardWindow window(reader);
    BlockParser parser(&window, LegacyIndexOptions());
    const int status = ReadScreen(&parser, window, record);
    return status == GIF_OK ? ScanGifBlocks(&parser, record, imagesWanted) : status;
}

// The walk through the thread's buffer, then the bytes it read kept for
// the decodes when keepBytes.
int IndexOpenFile(HANDLE file, GifFileRecord *record, int imagesWanted, bool keepBytes) {
    wingif::ScratchBuffer buffer(GetThreadState(), wingif::kIndexReadBytes);
    if (!buffer.get()) return GIF_ERR_NO_MEMORY;
    io::ForwardReader reader(file, buffer.get(), wingif::kIndexReadBytes, 0, kMaxIndexedOffset);
    const int status = IndexFrom(&reader, record, imagesWanted);
    if (status == GIF_OK && keepBytes)
        wingif::KeepFileBytes(&record->kept, record->global.fileName, file, reader.wholeFile(), reader.readEnd(),
                              record->global.imageCount);
    return status;
}

}  // namespace

void ReleaseImageInfo(GifFileRecord *record, int index) {
    if (record->imageInfo[index]) GlobalFree(record->imageInfo[index]);
    record->imageInfo[index] = nullptr;
    record->dataOffset[index] = 0;
}

bool IndexGifFile(GifFileRecord *record, int imagesWanted, bool keepBytes) {
    int status = GIF_ERR_EOF;
    io::FileHandle file = io::OpenForReading(record->global.fileName);
    if (file) status = IndexOpenFile(file.get(), record, imagesWanted, keepBytes);
    file.reset();
    // A failed read was kept by the read; what is left is a file that ends
    // too early.
    if (status == GIF_ERR_EOF) KeepSystemError(ERROR_HANDLE_EOF);
    if (status != GIF_OK) wingif::ReleaseKeptFile(&record->kept);
    SetThreadError(status);
    return status == GIF_OK;
}
