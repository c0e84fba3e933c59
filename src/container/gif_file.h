// The private record behind a GifFileHandle, and the container's internal
// operations.
#pragma once

#include "common/gif_format.h"
#include "common/global_memory.h"
#include "container/kept_file.h"
#include "wingif.h"
#include <stddef.h>
#include <stdint.h>

namespace wingif {

constexpr int kMaxImages = GIF_MAX_IMAGES;      // image slots of a record
constexpr int kMaxPathChars = 150;              // a path must be shorter

constexpr uint32_t kCreateAccess = GENERIC_READ | GENERIC_WRITE;

// Bytes of the packed record before its kept file, and the padding that
// puts the kept file on an 8-byte boundary of the block.
constexpr size_t kRecordSlotsEnd =
    sizeof(GifGlobalInfo) + sizeof(uint32_t) + kMaxImages * (sizeof(HGLOBAL) + sizeof(int32_t) + sizeof(uint32_t));
constexpr size_t kKeptFilePadding = (8 - kRecordSlotsEnd % 8) % 8;

// The index's read size: large enough that a file's blocks cost few reads
// (the 51 MB animation of the benchmarks opens in about 800 of them),
// small enough to stay in the cache while they are parsed.
constexpr uint32_t kIndexReadBytes = 64 * 1024;

}  // namespace wingif

#pragma pack(push, 1)
struct GifFileRecord {
    GifGlobalInfo global;                        // the first 1083 bytes
    uint32_t accessMode;                         // desired access when creating
    HGLOBAL imageInfo[wingif::kMaxImages];          // GifLocalInfo copies, or null
    int32_t dataOffset[wingif::kMaxImages];         // offset of the minimum code size byte
    uint32_t dataLength[wingif::kMaxImages];        // summed sub-block lengths
    uint8_t keptPadding[wingif::kKeptFilePadding];
    wingif::KeptFile kept;                          // the file's bytes as the open read them
};
#pragma pack(pop)
static_assert(offsetof(GifFileRecord, kept) % 8 == 0, "the kept file is aligned in the record's block");

// Locks the record behind a GifFileHandle. Empty (false) when the handle is
// null, not a live block, or too small to hold a record.
GlobalLockGuard<GifFileRecord> LockGifRecord(HGLOBAL gif);
// Stores path (with its terminator) as the record's fileName: GIF_OK, or
// GIF_ERR_PATH when it has 150 characters or more and the name stays.
int StoreGifFileName(GifFileRecord *record, LPCWSTR path);

// imagesWanted of an index that walks the whole file.
constexpr int kIndexAllImages = wingif::kMaxImages + 1;

// Checks the file named in the record and indexes its images: all of them,
// or only the first imagesWanted (an operation that needs one image stops
// the walk there, and what follows it is never read). Sets the thread's
// code: GIF_ERR_EOF when the file cannot be opened or read, or its screen
// descriptor or global colour table is short, GIF_ERR_FORMAT for another
// signature, GIF_ERR_NO_MEMORY; true on success (also when the file ends
// anywhere after the global colour table). On failure imageCount is 0 and
// no descriptor copy is kept. keepBytes: the bytes read stay with the
// record for its decodes (see kept_file.h).
bool IndexGifFile(GifFileRecord *record, int imagesWanted, bool keepBytes);
// OpenGifFileW that indexes only the first imagesWanted images (mode 0).
HGLOBAL OpenGifForImages(LPCWSTR path, int imagesWanted);
// Releases the descriptor copy of one slot, if any.
void ReleaseImageInfo(GifFileRecord *record, int index);

// Writers of a new file's front. 1 when every byte was written, else 0.
int WriteGifHeader(HGLOBAL gif, HANDLE file);
int WriteImageDescriptor(HGLOBAL gif, HANDLE file, int index);
