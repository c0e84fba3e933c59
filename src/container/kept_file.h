// The bytes of a GIF file as its open read them, kept with the record, so
// that decoding an image reads memory instead of opening and reading the
// file again. Before each use the file named in the record is checked,
// in one call by name, to be the one that was read (same size and
// last-write time); when it is not, the bytes are dropped and the decode
// reads the file as it now is.
#pragma once

#include "common/file_stamp.h"

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

namespace wingif {

// Larger files are read at each decode: nothing of them stays in memory.
constexpr uint64_t kMaxKeptFileBytes = 8 << 20;

struct KeptFile {
    uint8_t *bytes;          // a fixed block of held bytes, or null
    uint32_t held;           // the file's first bytes, as far as the open read
    io::FileStamp stamp;     // the file's while the open held it
};

// A file larger than the walk's buffer is kept only when its images
// average at most this many bytes: reading it again into a new block costs
// about as much as the file calls of a decode per 16 KiB natively (an
// open, a read and a close: 3.5 us) and per 70 KB under Wine (42 us, and a
// new block's pages cost 0.6 ms a MB there), so that files of few large
// images (a photograph: 800 KB) are read at their one decode as before.
constexpr uint64_t kKeptBytesPerImage = 16 << 10;

// Keeps the first readEnd bytes of the file named path, which the caller's
// open has just walked and still holds (so that no one wrote it since): a
// copy of whole when the walk's buffer holds the file whole, else read
// again from the file in one call when its images are small enough (see
// above). Not a file larger than the limit, written too recently for its
// stamp to show a change, or one whose memory cannot be had.
void KeepFileBytes(KeptFile *kept, LPCWSTR path, HANDLE file, const uint8_t *whole, uint64_t readEnd, int images);
void ReleaseKeptFile(KeptFile *kept);

// The kept bytes from offset on (*available of them) when the file named
// path is still the one that was read; null when nothing is kept there,
// and when the file changed, after which the bytes are released.
const uint8_t *KeptBytesAt(KeptFile *kept, LPCWSTR path, uint32_t offset, size_t *available);

}  // namespace wingif
