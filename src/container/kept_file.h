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

// Larger files are read at each decode: their opens walk them through a
// small buffer, and nothing of them stays in memory. The bytes go into a
// new block at every open, whose pages fault in as they are read: the
// open of a 15 MB still took 0.72 ms kept against 0.46 ms walked through
// the buffer (codec_bench), for one decode that reads it once anyway; the
// files that gain, animations of many small frames, are mostly smaller.
constexpr uint64_t kMaxKeptFileBytes = 8 << 20;

struct KeptFile {
    uint8_t *bytes;          // a fixed block of stamp.size bytes, or null
    uint32_t held;           // bytes read into it, from the file's start
    io::FileStamp stamp;     // the file's, taken before it was read
};

// A block for the whole file named path, which the caller has open for
// reading (so that no one writes it meanwhile), to be read into from its
// start: null (nothing kept) when the file is empty, larger than the
// limit, written too recently for its stamp to show a change, or the
// memory cannot be had; the caller then reads it through its own buffer.
uint8_t *BeginKeeping(KeptFile *kept, LPCWSTR path);
// The open read held bytes into the block.
inline void FinishKeeping(KeptFile *kept, uint32_t held) { kept->held = held; }
void ReleaseKeptFile(KeptFile *kept);

// The kept bytes from offset on (*available of them) when the file named
// path is still the one that was read; null when nothing is kept there,
// and when the file changed, after which the bytes are released.
const uint8_t *KeptBytesAt(KeptFile *kept, LPCWSTR path, uint32_t offset, size_t *available);

}  // namespace wingif
