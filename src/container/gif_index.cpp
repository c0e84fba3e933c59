// Reading an existing GIF file into a record: the signature, the logical
// screen descriptor with its global colour table, and one pass over the
// blocks that follow, which keeps each image's descriptor and the place of
// its compressed data. The file is read front to back in large reads and
// parsed in memory.
#include "common/colour_layout.h"
#include "common/file_io.h"
#include "container/gif_file.h"
#include "frame/thread_scratch.h"
#include "frame/thread_state.h"

#include <string.h>

namespace {

namespace io = wingif::io;

// Offsets are 32-bit: whatever lies past 2 GiB - 1 is taken as the end.
constexpr uint64_t kMaxIndexedOffset = 0x7FFFFFFF;
// The walk's read size: large enough that a file's blocks cost few reads,
// small enough to stay in the cache while they are parsed.
constexpr uint32_t kWalkBufferBytes = 64 * 1024;
// A length byte and the longest sub-block after it.
constexpr uint32_t kLongestSubBlock = 1 + wingif::kMaxSubBlockBytes;

uint16_t ReadWord(const uint8_t *bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// How one step of the walk ended.
enum class Step { kGoOn, kFileEnded, kReadFailed, kNoMemory };

// Copies up to bytes from the reader into destination and passes over
// them; *got says how many the file held.
Step Take(io::ForwardReader &reader, void *destination, uint32_t bytes, uint32_t *got) {
    *got = 0;
    if (!reader.Ensure(bytes)) return Step::kReadFailed;
    const uint32_t present = reader.available() < bytes ? reader.available() : bytes;
    memcpy(destination, reader.data(), present);
    reader.Advance(present);
    *got = present;
    return present == bytes ? Step::kGoOn : Step::kFileEnded;
}

Step TakeByte(io::ForwardReader &reader, uint8_t *byte) {
    uint32_t got = 0;
    return Take(reader, byte, 1, &got);
}

// Data sub-blocks: length bytes 1..255 each followed by that many bytes,
// ended by a zero length byte. *length sums the bytes that are present,
// also those of a sub-block that the file's end cuts.
Step SkipDataSubBlocks(io::ForwardReader &reader, uint32_t *length) {
    for (;;) {
        if (!reader.Ensure(kLongestSubBlock)) return Step::kReadFailed;
        const uint8_t *bytes = reader.data();
        const uint32_t present = reader.available();
        if (present == 0) return Step::kFileEnded;
        // Every sub-block that lies whole in memory, without a call.
        uint32_t at = 0;
        uint32_t sum = 0;
        while (at < present && bytes[at] != wingif::kBlockTerminator && bytes[at] < present - at) {
            sum += bytes[at];
            at += 1u + bytes[at];
        }
        *length += sum;
        if (at < present && bytes[at] == wingif::kBlockTerminator) {
            reader.Advance(at + 1);
            return Step::kGoOn;
        }
        reader.Advance(at);
        if (at < present && reader.ended()) {
            // The last sub-block is cut by the end of the file.
            *length += present - at - 1;
            reader.Advance(present - at);
            return Step::kFileEnded;
        }
        // Otherwise a sub-block crosses the end of what was read: read on.
    }
}

// Extension: a label byte and data sub-blocks, all passed over.
Step SkipExtension(io::ForwardReader &reader) {
    uint8_t label = 0;
    Step step = TakeByte(reader, &label);
    if (step != Step::kGoOn) return step;
    uint32_t ignored = 0;
    return SkipDataSubBlocks(reader, &ignored);
}

// Image descriptor: left, top, width, height, packed byte. Bytes that a
// cut file does not hold stay zero.
Step ReadImageDescriptor(io::ForwardReader &reader, GifLocalInfo *info) {
    uint8_t bytes[wingif::kImageDescriptorBytes] = {};
    uint32_t got = 0;
    Step step = Take(reader, bytes, sizeof bytes, &got);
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

// Colour tables are red, green, blue in the file and blue, green, red in
// the record, the order of an RGBQUAD. A short table is kept as read.
Step ReadColorTable(io::ForwardReader &reader, uint8_t *colorMap, uint16_t entries) {
    uint8_t table[wingif::kColorTableBytes];
    uint32_t bytes = static_cast<uint32_t>(entries) * wingif::kColorEntryBytes;
    uint32_t got = 0;
    Step step = Take(reader, table, bytes, &got);
    if (step == Step::kGoOn) {
        wingif::ConvertColourTable(table, wingif::kFileColours, colorMap, wingif::kRecordColours, entries);
    } else {
        memcpy(colorMap, table, got);
    }
    return step;
}

// Image: descriptor, optional local table, LZW minimum code size byte and
// data sub-blocks. The image takes slot imageCount, also when the file is
// cut inside it: it keeps the data length that is present.
Step ReadImage(io::ForwardReader &reader, GifFileRecord *record) {
    GlobalBlock block = GlobalBlock::AllocateZeroed(sizeof(GifLocalInfo));
    if (!block) return Step::kNoMemory;
    GlobalLockGuard<GifLocalInfo> info(block.get());
    if (!info) return Step::kNoMemory;

    Step step = ReadImageDescriptor(reader, info.get());
    if (step == Step::kGoOn && info->hasColorMap) step = ReadColorTable(reader, info->colorMap, info->colorCount);
    uint64_t dataOffset = reader.position();
    uint32_t dataLength = 0;
    if (step == Step::kGoOn) {
        uint8_t minCodeSize = 0;  // the decode reads it again
        step = TakeByte(reader, &minCodeSize);
    }
    if (step == Step::kGoOn) step = SkipDataSubBlocks(reader, &dataLength);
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
// signature or cannot be read.
int CheckSignature(io::ForwardReader &reader) {
    char signature[wingif::kSignatureBytes];
    uint32_t got = 0;
    if (Take(reader, signature, sizeof signature, &got) != Step::kGoOn) return GIF_ERR_EOF;
    if (memcmp(signature, wingif::kSignature87a, wingif::kSignatureBytes) != 0 &&
        memcmp(signature, wingif::kSignature89a, wingif::kSignatureBytes) != 0) {
        return GIF_ERR_FORMAT;
    }
    return GIF_OK;
}

// The logical screen descriptor and the global colour table; false when
// either is short or cannot be read.
bool ReadScreenDescriptor(io::ForwardReader &reader, GifFileRecord *record) {
    uint8_t bytes[wingif::kScreenDescriptorBytes];
    uint32_t got = 0;
    if (Take(reader, bytes, sizeof bytes, &got) != Step::kGoOn) return false;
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
        if (ReadColorTable(reader, global.colorMap, global.colorCount) != Step::kGoOn) return false;
    }
    return true;
}

// Walks the blocks after the global colour table and indexes the images,
// stopping after the first imagesWanted of them (kIndexAllImages: at the
// trailer, the file's end or a 1001st image). GIF_OK (also when the file ends anywhere),
// GIF_ERR_NO_MEMORY when a descriptor copy cannot be allocated,
// GIF_ERR_EOF when a read fails; on failure every copy it made is released
// and imageCount is 0.
int ScanGifBlocks(io::ForwardReader &reader, GifFileRecord *record, int imagesWanted) {
    record->global.imageCount = 0;
    Step step = Step::kGoOn;
    while (step == Step::kGoOn && record->global.imageCount < imagesWanted) {
        uint8_t introducer = 0;
        step = TakeByte(reader, &introducer);
        if (step != Step::kGoOn || introducer == wingif::kTrailer) break;
        if (introducer == wingif::kExtensionIntroducer) {
            step = SkipExtension(reader);
        } else if (introducer == wingif::kImageSeparator) {
            if (record->global.imageCount >= wingif::kMaxImages) break;  // the first 1000 are kept
            step = ReadImage(reader, record);
        }
        // Any other byte is ignored and the next one read as an introducer.
    }
    if (step != Step::kReadFailed && step != Step::kNoMemory) return GIF_OK;
    for (int i = 0; i < record->global.imageCount; ++i) ReleaseImageInfo(record, i);
    record->global.imageCount = 0;
    return step == Step::kNoMemory ? GIF_ERR_NO_MEMORY : GIF_ERR_EOF;
}

}  // namespace

void ReleaseImageInfo(GifFileRecord *record, int index) {
    if (record->imageInfo[index]) GlobalFree(record->imageInfo[index]);
    record->imageInfo[index] = nullptr;
    record->dataOffset[index] = 0;
}

bool IndexGifFile(GifFileRecord *record, int imagesWanted) {
    int status = GIF_ERR_EOF;
    io::FileHandle file = io::OpenForReading(record->global.fileName);
    if (file) {
        wingif::ScratchBuffer buffer(GetThreadState(), kWalkBufferBytes);
        if (!buffer.get()) {
            status = GIF_ERR_NO_MEMORY;
        } else {
            io::ForwardReader reader(file.get(), buffer.get(), kWalkBufferBytes, 0, kMaxIndexedOffset);
            status = CheckSignature(reader);
            if (status == GIF_OK) {
                status = ReadScreenDescriptor(reader, record) ? ScanGifBlocks(reader, record, imagesWanted) : GIF_ERR_EOF;
            }
        }
    }
    file.reset();
    SetThreadError(status);
    return status == GIF_OK;
}
