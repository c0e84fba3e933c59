// Reading an existing GIF file into a record: the signature, the logical
// screen descriptor with its global colour table, and one pass over the
// blocks that follow, which keeps each image's descriptor and the place of
// its compressed data.
#include "common/file_io.h"
#include "container/gif_file.h"
#include "frame/thread_state.h"

#include <string.h>

namespace {

namespace io = wingif::io;

// Offsets are 32-bit: whatever lies past 2 GiB - 1 is taken as the end.
constexpr uint64_t kMaxIndexedOffset = 0x7FFFFFFF;

// Colour tables are red, green, blue in the file and blue, green, red in
// memory, the order of an RGBQUAD.
void SwapRedAndBlue(uint8_t *colorMap, int entries) {
    for (int i = 0; i < entries; ++i) {
        uint8_t *entry = colorMap + i * wingif::kColorEntryBytes;
        uint8_t red = entry[0];
        entry[0] = entry[2];
        entry[2] = red;
    }
}

uint16_t ReadWord(const uint8_t *bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// How one step of the walk ended.
enum class Step { kGoOn, kFileEnded, kReadFailed, kNoMemory };

// The walk's view of the file: it tracks the position itself and knows the
// end, so that passing over data never reads it and a cut sub-block can be
// measured.
class BlockCursor {
public:
    explicit BlockCursor(HANDLE file) : file_(file) {}

    // Learns the position and the end of the file; false when the file
    // pointer cannot be moved.
    bool Start() {
        uint64_t end = 0;
        if (!io::Seek(file_, 0, FILE_CURRENT, &position_) || !io::Seek(file_, 0, FILE_END, &end)) return false;
        if (!io::Seek(file_, static_cast<int64_t>(position_), FILE_BEGIN)) return false;
        end_ = end < kMaxIndexedOffset ? end : kMaxIndexedOffset;
        return true;
    }

    uint64_t position() const { return position_; }

    Step ReadByte(uint8_t *byte) {
        DWORD got = 0;
        Step step = Read(byte, 1, &got);
        return step == Step::kGoOn && got != 1 ? Step::kFileEnded : step;
    }

    // Reads up to bytes; *got says how many arrived before the end.
    Step Read(void *buffer, DWORD bytes, DWORD *got) {
        *got = 0;
        uint64_t left = end_ > position_ ? end_ - position_ : 0;
        DWORD wanted = left < bytes ? static_cast<DWORD>(left) : bytes;
        const int64_t read = wanted > 0 ? io::ReadUpTo(file_, buffer, wanted) : 0;
        if (read < 0) return Step::kReadFailed;
        *got = static_cast<DWORD>(read);
        position_ += *got;
        return *got == bytes ? Step::kGoOn : Step::kFileEnded;
    }

    // Moves forward over up to bytes of data without reading them;
    // *skipped says how many were present.
    Step Skip(uint32_t bytes, uint32_t *skipped) {
        *skipped = 0;
        uint64_t left = end_ > position_ ? end_ - position_ : 0;
        uint32_t step = left < bytes ? static_cast<uint32_t>(left) : bytes;
        if (step > 0) {
            uint64_t now = 0;
            if (!io::Seek(file_, step, FILE_CURRENT, &now)) return Step::kReadFailed;
            position_ = now;
        }
        *skipped = step;
        return step == bytes ? Step::kGoOn : Step::kFileEnded;
    }

private:
    HANDLE file_;
    uint64_t position_ = 0;
    uint64_t end_ = 0;
};

// Data sub-blocks: length bytes 1..255 each followed by that many bytes,
// ended by a zero length byte. *length sums the bytes that are present.
Step SkipDataSubBlocks(BlockCursor &cursor, uint32_t *length) {
    for (;;) {
        uint8_t blockLength = 0;
        Step step = cursor.ReadByte(&blockLength);
        if (step != Step::kGoOn || blockLength == wingif::kBlockTerminator) return step;
        uint32_t skipped = 0;
        step = cursor.Skip(blockLength, &skipped);
        *length += skipped;
        if (step != Step::kGoOn) return step;
    }
}

// Extension: a label byte and data sub-blocks, all passed over.
Step SkipExtension(BlockCursor &cursor) {
    uint8_t label = 0;
    Step step = cursor.ReadByte(&label);
    if (step != Step::kGoOn) return step;
    uint32_t ignored = 0;
    return SkipDataSubBlocks(cursor, &ignored);
}

// Image descriptor: left, top, width, height, packed byte. Bytes that a
// cut file does not hold stay zero.
Step ReadImageDescriptor(BlockCursor &cursor, GifLocalInfo *info) {
    uint8_t bytes[wingif::kImageDescriptorBytes] = {};
    DWORD got = 0;
    Step step = cursor.Read(bytes, sizeof bytes, &got);
    if (step == Step::kReadFailed) return step;
    uint8_t packed = bytes[8];
    info->left = ReadWord(bytes);
    info->top = ReadWord(bytes + 2);
    info->width = ReadWord(bytes + 4);
    info->height = ReadWord(bytes + 6);
    info->hasColorMap = packed & wingif::kColorTableFlag;
    info->interlaced = packed & wingif::kInterlaceFlag;
    info->bitsPerPixel = static_cast<uint16_t>((packed & wingif::kTableSizeMask) + 1);
    info->colorCount = static_cast<uint16_t>(1u << info->bitsPerPixel);
    return step;
}

// Local colour table: a short table is kept as read, unswapped.
Step ReadLocalColorTable(BlockCursor &cursor, GifLocalInfo *info) {
    DWORD bytes = static_cast<DWORD>(info->colorCount) * wingif::kColorEntryBytes;
    DWORD got = 0;
    Step step = cursor.Read(info->colorMap, bytes, &got);
    if (step == Step::kGoOn) SwapRedAndBlue(info->colorMap, info->colorCount);
    return step;
}

// Image: descriptor, optional local table, LZW minimum code size byte and
// data sub-blocks. The image takes slot imageCount, also when the file is
// cut inside it: it keeps the data length that is present.
Step ReadImage(BlockCursor &cursor, GifFileRecord *record) {
    GlobalBlock block = GlobalBlock::AllocateZeroed(sizeof(GifLocalInfo));
    if (!block) return Step::kNoMemory;
    GlobalLockGuard<GifLocalInfo> info(block.get());
    if (!info) return Step::kNoMemory;

    Step step = ReadImageDescriptor(cursor, info.get());
    if (step == Step::kGoOn && info->hasColorMap) step = ReadLocalColorTable(cursor, info.get());
    uint64_t dataOffset = cursor.position();
    uint32_t dataLength = 0;
    if (step == Step::kGoOn) {
        uint8_t minCodeSize = 0;  // the decode reads it again
        step = cursor.ReadByte(&minCodeSize);
    }
    if (step == Step::kGoOn) step = SkipDataSubBlocks(cursor, &dataLength);
    if (step == Step::kReadFailed) return step;

    info.unlock();
    int n = record->global.imageCount;
    record->imageInfo[n] = block.release();
    record->dataOffset[n] = static_cast<int32_t>(dataOffset);
    record->dataLength[n] = dataLength;
    record->global.imageCount = static_cast<uint16_t>(n + 1);
    return step;
}

// GIF_OK when the file begins with a GIF signature, GIF_ERR_FORMAT when it
// begins with something else, GIF_ERR_EOF when it is shorter than a
// signature.
int CheckSignature(HANDLE file) {
    char signature[wingif::kSignatureBytes];
    if (!io::ReadExact(file, signature, sizeof signature)) return GIF_ERR_EOF;
    if (memcmp(signature, wingif::kSignature87a, wingif::kSignatureBytes) != 0 &&
        memcmp(signature, wingif::kSignature89a, wingif::kSignatureBytes) != 0) {
        return GIF_ERR_FORMAT;
    }
    return GIF_OK;
}

}  // namespace

void ReleaseImageInfo(GifFileRecord *record, int index) {
    if (record->imageInfo[index]) GlobalFree(record->imageInfo[index]);
    record->imageInfo[index] = nullptr;
    record->dataOffset[index] = 0;
}

bool ReadScreenDescriptor(HANDLE file, GifFileRecord *record) {
    uint8_t bytes[wingif::kScreenDescriptorBytes];
    if (!io::ReadExact(file, bytes, sizeof bytes)) return false;
    GifGlobalInfo &global = record->global;
    uint8_t packed = bytes[4];
    global.screenWidth = ReadWord(bytes);
    global.screenHeight = ReadWord(bytes + 2);
    global.background = bytes[5];  // bytes[6], the aspect ratio, is not kept
    global.colorResolution = static_cast<uint8_t>(((packed & wingif::kResolutionMask) >> wingif::kResolutionShift) + 1);
    global.hasColorMap = packed & wingif::kColorTableFlag;
    global.bitsPerPixel = static_cast<uint8_t>((packed & wingif::kTableSizeMask) + 1);
    global.colorCount = static_cast<uint16_t>(1u << global.bitsPerPixel);
    if (global.hasColorMap) {
        if (!io::ReadExact(file, global.colorMap, static_cast<DWORD>(global.colorCount) * wingif::kColorEntryBytes)) {
            return false;
        }
        SwapRedAndBlue(global.colorMap, global.colorCount);
    }
    return true;
}

int ScanGifBlocks(HANDLE file, GifFileRecord *record) {
    record->global.imageCount = 0;
    BlockCursor cursor(file);
    Step step = cursor.Start() ? Step::kGoOn : Step::kReadFailed;
    while (step == Step::kGoOn) {
        uint8_t introducer = 0;
        step = cursor.ReadByte(&introducer);
        if (step != Step::kGoOn || introducer == wingif::kTrailer) break;
        if (introducer == wingif::kExtensionIntroducer) {
            step = SkipExtension(cursor);
        } else if (introducer == wingif::kImageSeparator) {
            if (record->global.imageCount >= wingif::kMaxImages) break;  // the first 1000 are kept
            step = ReadImage(cursor, record);
        }
        // Any other byte is ignored and the next one read as an introducer.
    }
    if (step != Step::kReadFailed && step != Step::kNoMemory) return GIF_OK;
    for (int i = 0; i < record->global.imageCount; ++i) ReleaseImageInfo(record, i);
    record->global.imageCount = 0;
    return step == Step::kNoMemory ? GIF_ERR_NO_MEMORY : GIF_ERR_EOF;
}

bool IndexGifFile(GifFileRecord *record) {
    int status = GIF_ERR_EOF;
    io::FileHandle file = io::OpenForReading(record->global.fileName);
    if (file) {
        status = CheckSignature(file.get());
        if (status == GIF_OK) {
            status = ReadScreenDescriptor(file.get(), record) ? ScanGifBlocks(file.get(), record) : GIF_ERR_EOF;
        }
    }
    file.reset();
    SetThreadError(status);
    return status == GIF_OK;
}
