// Shared by the fuzz targets: a scratch folder of the process's own, the
// way a target reports a finding, and the check of decoded rows. Paths,
// the row depth and the check that a call left nothing behind come from
// the test support (tests/support).
#pragma once

#include <windows.h>

#include "decode_helpers.h"
#include "host_outstanding.h"
#include "test_files.h"
#include "wingif.h"
#include "wingif_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz_support {

using testing_support::Outstanding;
using testing_support::RowBytesFor;
using testing_support::RowDepthFor;
using testing_support::Widen;
using testing_support::WideString;

// One folder per process (fork and jobs modes run several), in memory
// when /dev/shm is there; removed at exit.
class Scratch {
public:
    Scratch() {
        const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
        dir_ = std::string(base) + "/wingif-fuzz-" + std::to_string(getpid()) + "-XXXXXX";
        if (!mkdtemp(&dir_[0])) {
            std::perror("mkdtemp");
            std::abort();
        }
    }
    ~Scratch() {
        std::string command = "rm -rf '" + dir_ + "'";
        if (std::system(command.c_str()) != 0) {}
    }
    std::string Path(const std::string &name) const { return dir_ + "/" + name; }

    // Removes every file of the folder.
    void Empty() const {
        if (DIR *dir = opendir(dir_.c_str())) {
            while (dirent *entry = readdir(dir))
                if (entry->d_name[0] != '.') unlink(Path(entry->d_name).c_str());
            closedir(dir);
        }
    }

private:
    std::string dir_;
};

inline Scratch &Folder() {
    static Scratch scratch;
    return scratch;
}

inline void WriteWhole(const std::string &path, const uint8_t *data, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
}

// Fails the run (a finding) with a message on stderr.
[[noreturn]] inline void Finding(const char *what, long value = 0) {
    std::fprintf(stderr, "wingif fuzz finding: %s (%ld)\n", what, value);
    std::abort();
}

inline void Require(bool condition, const char *what, long value = 0) {
    if (!condition) Finding(what, value);
}

// A finding when the stand-in holds more (or less) than before the call.
inline void RequireNothingOutstanding(const Outstanding &before) {
    const std::string left = before.Leftover();
    if (!left.empty()) {
        std::fprintf(stderr, "wingif fuzz finding: left behind: %s\n", left.c_str());
        std::abort();
    }
}

}  // namespace fuzz_support

namespace fuzz_support {

// What a decode's rows must look like: indices inside the image, each
// row at most once (sequential and interlaced orders both cover a row
// once), the row and its 16 spare bytes readable, the bits past the last
// pixel zero. A byte budget ends very long decodes early (GIF_ERR_INDEX
// from the callback: a success).
struct RowCheck {
    int width = 0;
    int height = 0;
    int depth = 8;
    int64_t rowBytes = 0;
    int64_t budget = 64 << 20;
    long rows = 0;
    int lastRow = -1;
    std::string seen;  // one byte a row
    bool keepRows = false;
    std::string pixels;  // rows as delivered, when keepRows

    void Reset(int w, int h, int d) {
        width = w;
        height = h;
        depth = d;
        rowBytes = RowBytesFor(d, w);
        rows = 0;
        lastRow = -1;
        seen.assign(static_cast<size_t>(h), '\0');
        pixels.clear();
    }
};

inline int WINAPI CheckRow(BYTE *line, int row, void *context) {
    auto *check = static_cast<RowCheck *>(context);
    Require(line != nullptr, "row area is null");
    Require(row >= 0 && row < check->height, "row index out of range", row);
    Require(check->seen[static_cast<size_t>(row)] == 0, "row delivered twice", row);
    check->seen[static_cast<size_t>(row)] = 1;
    // Touching both ends makes ASan prove the row and its spare are in the block.
    volatile uint8_t sink = line[0];
    sink = line[check->rowBytes + 15];
    (void)sink;
    int usedBits = static_cast<int>((static_cast<int64_t>(check->depth) * check->width) % 8);
    if (usedBits != 0 && check->rowBytes > 0)
        Require((line[check->rowBytes - 1] & (0xFF >> usedBits)) == 0, "bits past the last pixel are not zero", row);
    if (check->keepRows) check->pixels.append(reinterpret_cast<const char *>(line), static_cast<size_t>(check->rowBytes));
    check->rows++;
    check->lastRow = row;
    check->budget -= check->rowBytes + 1;
    return check->budget < 0 ? GIF_ERR_INDEX : GIF_OK;  // GIF_ERR_INDEX ends the image as a success
}

// Sets up a RowCheck for image index of an open handle; false when the
// handle has no description for it.
inline bool PrepareCheck(HGLOBAL gif, int index, RowCheck *check) {
    static GifGlobalInfo global;
    static GifLocalInfo local;
    if (!GetGifGlobalInfo(gif, &global)) return false;
    if (!GetGifLocalInfo(gif, index, &local)) return false;
    int bits = local.hasColorMap ? local.bitsPerPixel : global.bitsPerPixel;
    check->Reset(local.width, local.height, RowDepthFor(bits));
    return true;
}

}  // namespace fuzz_support
