// The production decoder against the reference one on arbitrary code streams: the
// first bytes choose the image's shape (size, depth, minimum code size,
// interlace, sub-block length), the rest is the LZW data. Both decoders
// must hand over the same rows, in the same order, with the same spare
// bytes, and end with the same status.
#include "fuzz_support.h"
#include "../bench/codec_harness.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

using namespace fuzz_support;

namespace {

constexpr int kMaxSide = 300;
constexpr int kHeaderBytes = 13;
constexpr int kDescriptorBytes = 10;

struct Rows {
    int64_t rowBytes = 0;
    int stopAt = -1;
    std::vector<int> indices;
    std::string bytes;
};

int WINAPI Keep(BYTE *line, int row, void *context) {
    Rows *r = static_cast<Rows *>(context);
    int call = static_cast<int>(r->indices.size());
    r->indices.push_back(row);
    r->bytes.append(reinterpret_cast<const char *>(line), static_cast<size_t>(r->rowBytes + 16));
    return call == r->stopAt ? GIF_ERR_INDEX : GIF_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = Folder().Path("diff.gif");
    FuzzedDataProvider input(data, size);
    const int width = input.ConsumeIntegralInRange<int>(0, kMaxSide);
    const int height = input.ConsumeIntegralInRange<int>(0, kMaxSide);
    const int bits = input.ConsumeIntegralInRange<int>(1, 8);
    const uint8_t minCodeSize = input.ConsumeIntegralInRange<uint8_t>(0, 13);
    const bool interlaced = input.ConsumeBool();
    const int blockSize = input.ConsumeIntegralInRange<int>(1, 255);
    const int stopAt = input.ConsumeIntegralInRange<int>(-1, 40);
    std::vector<uint8_t> lzw = input.ConsumeRemainingBytes<uint8_t>();

    std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a', uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                                 uint8_t(height >> 8), uint8_t(0x80 | (bits - 1)), 0, 0};
    file.resize(kHeaderBytes + 3 * (1u << bits));
    const uint8_t descriptor[kDescriptorBytes] = {0x2C, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8),
                                                  uint8_t(height), uint8_t(height >> 8),
                                                  uint8_t(interlaced ? 0x40 : 0)};
    file.insert(file.end(), descriptor, descriptor + kDescriptorBytes);
    file.push_back(minCodeSize);
    for (size_t at = 0; at < lzw.size(); at += blockSize) {
        size_t n = std::min(lzw.size() - at, static_cast<size_t>(blockSize));
        file.push_back(static_cast<uint8_t>(n));
        file.insert(file.end(), lzw.begin() + at, lzw.begin() + at + n);
    }
    file.push_back(0);
    file.push_back(0x3B);
    WriteWhole(path, file.data(), file.size());

    bench_support::GifImage image;
    Require(bench_support::FindImage(file, 0, &image), "fixture has no image");
    const long baseline = BaselineBlocks();
    Rows plain, fast;
    plain.rowBytes = fast.rowBytes = RowBytesOf(DepthOf(bits), width);
    plain.stopAt = fast.stopAt = stopAt;
    int plainStatus = bench_support::DecodeImageWith(wingif::reference::RunReferenceDecoder, path, image, Keep, &plain);
    int fastStatus = bench_support::DecodeImageWith(wingif::RunDecoder, path, image, Keep, &fast);
    if (plainStatus != fastStatus || plain.indices != fast.indices || plain.bytes != fast.bytes)
        std::fprintf(stderr, "%dx%d depth %d code size %d interlaced %d blocks of %d, stop at %d: plain %d with %zu rows, "
                     "fast %d with %zu rows\n", width, height, DepthOf(bits), minCodeSize, interlaced, blockSize, stopAt,
                     plainStatus, plain.indices.size(), fastStatus, fast.indices.size());
    Require(plainStatus == fastStatus, "statuses differ", fastStatus);
    Require(plain.indices == fast.indices, "row orders differ", static_cast<long>(fast.indices.size()));
    Require(plain.bytes == fast.bytes, "rows differ");
    RequireNothingOutstanding(baseline);
    return 0;
}
