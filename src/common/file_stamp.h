// What tells that a file on disk is still the one that was read: its size
// and last-write time, taken by name in one call, without opening it.
#pragma once

#include <windows.h>
#include <stdint.h>

namespace wingif::io {

struct FileStamp {
    uint64_t size;
    uint64_t lastWrite;   // FILETIME ticks (100 ns)
};

// The stamp of the file named path; false when it cannot be had (no such
// file, a directory, a name the system refuses).
bool StampOf(LPCWSTR path, FileStamp *stamp);

inline bool SameStamp(const FileStamp &a, const FileStamp &b) {
    return a.size == b.size && a.lastWrite == b.lastWrite;
}

// True when the file was written so recently (or stamped in the future)
// that it may be written again without its stamp changing: a last-write
// time has the resolution of the file system's clock, 2 s on FAT and a
// clock tick (about 16 ms) on NTFS, so a rewrite of the same size within
// that time keeps the stamp.
bool MayChangeUnseen(const FileStamp &stamp);

}  // namespace wingif::io
