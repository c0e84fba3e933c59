// Peak memory of one large decode through the public API.
//
// Writes a flat 16384 x 16384 GIF (with the library's own encoder), then
// runs itself again in a fresh process that opens and decodes it into a
// no-op row callback, and compares that process's peak resident size
// (getrusage maxrss) after the decode with the one before it. Then the
// same for a file of 1000 images of 64 x 64 noise opened and decoded
// image by image: the open keeps the file's bytes for the decodes, so its
// growth is the file's size (the limit of what is kept is 8 MiB a file)
// and the descriptors' copies.
//
//   decode_memory_check [limit_kib]     exit status 0 when within the limit
#include "coder_runner.h"
#include "generated_images.h"
#include "gif_builder.h"
#include "test_files.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kSide = 16384;
constexpr long kDefaultLimitKiB = 2048;

long PeakKiB() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int WINAPI FlatRow(BYTE *line, int, void *) {
    memset(line, 1, kSide);
    return 0;
}

// Header, a two-colour... 256-entry global table, descriptor, then the
// encoder's code stream.
bool WriteFlatGif(const std::string &path) {
    std::string body = path + ".body";
    if (testing_support::EncodeImageWith(wingif::RunEncoder, body, kSide, kSide, 8, FlatRow, nullptr) != 0) return false;
    FILE *in = std::fopen(body.c_str(), "rb");
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!in || !out) return false;
    const uint8_t screen[13] = {'G', 'I', 'F', '8', '7', 'a', kSide & 0xFF, kSide >> 8, kSide & 0xFF, kSide >> 8,
                                0xF7, 0, 0};
    std::fwrite(screen, 1, sizeof screen, out);
    for (int i = 0; i < 256; ++i) {
        const uint8_t rgb[3] = {uint8_t(i), uint8_t(i), uint8_t(i)};
        std::fwrite(rgb, 1, 3, out);
    }
    const uint8_t descriptor[10] = {0x2C, 0, 0, 0, 0, kSide & 0xFF, kSide >> 8, kSide & 0xFF, kSide >> 8, 0};
    std::fwrite(descriptor, 1, sizeof descriptor, out);
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) std::fwrite(buffer, 1, n, out);
    std::fclose(in);
    std::fclose(out);
    std::remove(body.c_str());
    return true;
}

struct RowCount {
    int rows = 0;
};
int WINAPI CountRow(BYTE *, int, void *context) {
    static_cast<RowCount *>(context)->rows++;
    return 0;
}

// 1000 frames of 64 x 64 noise over 80 colours (about 4.7 MB).
bool WriteThousandImages(const std::string &path) {
    testing_support::GifBuilder b;
    b.Header("GIF89a", 64, 64, 8, std::vector<uint32_t>(256, 0x808080));
    testing_support::Random random;
    for (int i = 0; i < 1000; ++i) {
        testing_support::Bytes pixels(64 * 64);
        for (uint8_t &p : pixels) p = static_cast<uint8_t>(random.Next() % 80);
        b.ImageDescriptor(0, 0, 64, 64);
        b.CompressedImage(8, pixels);
    }
    return testing_support::WriteFileBytes(path, b.Trailer().bytes()) && testing_support::AgeFile(path);
}

long ResidentKiB() {
    long pages = 0, resident = 0;
    FILE *statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The open and every decode of the 1000-image file: resident memory
// before, after the open, after the decodes and after the close (the peak
// of a process started by exec counts its parent's pages too).
int MeasureImages(const char *path) {
    std::basic_string<WCHAR> wide(path, path + strlen(path));
    GifError();
    const long before = ResidentKiB();
    HGLOBAL gif = OpenGifFileW(wide.c_str(), 0);
    if (!gif) return 2;
    const long opened = ResidentKiB();
    RowCount count;
    for (int i = 0; i < 1000; ++i)
        if (!DecodeGifImage(gif, i, &count, CountRow, 0)) return 2;
    const long decoded = ResidentKiB();
    CloseGifFile(gif);
    std::printf("%ld %ld %ld %ld\n", before, opened, decoded, ResidentKiB());
    return count.rows == 64 * 1000 ? 0 : 2;
}

// Runs this program with args in a fresh process; its one line of output.
bool RunMeasure(const char *self, const char *mode, const std::string &path, char *reply, size_t size) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        execl("/proc/self/exe", self, mode, path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    ssize_t got = read(pipeEnds[0], reply, size - 1);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The measuring process: nothing but the library and this decode.
int Measure(const char *path) {
    std::basic_string<WCHAR> wide(path, path + strlen(path));
    HGLOBAL gif = OpenGifFileW(wide.c_str(), 0);
    if (!gif) {
        std::fprintf(stderr, "cannot open %s: code %d\n", path, GifError());
        return 2;
    }
    long before = PeakKiB();
    RowCount count;
    BOOL ok = DecodeGifImage(gif, 0, &count, CountRow, 0);
    long after = PeakKiB();
    CloseGifFile(gif);
    if (!ok || count.rows != kSide) {
        std::fprintf(stderr, "decode failed: code %d, %d rows\n", GifError(), count.rows);
        return 2;
    }
    std::printf("%ld %ld\n", before, after);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == "--measure") return Measure(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--measure-images") return MeasureImages(argv[2]);
    long limit = argc > 1 ? std::atol(argv[1]) : kDefaultLimitKiB;

    std::string path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/wingif-memory-" +
                       std::to_string(getpid()) + ".gif";
    if (!WriteFlatGif(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 2;
    }
    // Aged, so that the open keeps its bytes as it would an older file's.
    testing_support::AgeFile(path);
    char reply[128] = {};
    const bool measured = RunMeasure(argv[0], "--measure", path, reply, sizeof reply);
    std::remove(path.c_str());
    long before = 0, after = 0;
    if (!measured || std::sscanf(reply, "%ld %ld", &before, &after) != 2) {
        std::fprintf(stderr, "the measuring process failed\n");
        return 2;
    }
    long grown = after - before;
    std::printf("decode of a %d x %d image: peak RSS %ld KiB before, %ld KiB after, +%ld KiB (limit %ld KiB): %s\n",
                kSide, kSide, before, after, grown, limit, grown <= limit ? "within" : "OVER");

    const std::string images = path + "-1000.gif";
    char line[256] = {};
    long start = 0, opened = 0, decoded = 0, closed = 0;
    testing_support::Bytes written;
    if (!WriteThousandImages(images) || !testing_support::ReadFileBytes(images, &written) ||
        !RunMeasure(argv[0], "--measure-images", images, line, sizeof line) ||
        std::sscanf(line, "%ld %ld %ld %ld", &start, &opened, &decoded, &closed) != 4) {
        std::fprintf(stderr, "the 1000-image measure failed\n");
        std::remove(images.c_str());
        return 2;
    }
    std::remove(images.c_str());
    std::printf("1000 images of 64 x 64 (%zu KiB file): resident %+ld KiB after the open, %+ld KiB after every "
                "decode, %+ld KiB after the close (at most 8192 KiB of a file is kept)\n",
                written.size() / 1024, opened - start, decoded - start, closed - start);
    return grown <= limit ? 0 : 1;
}
