// The production decoder against the reference one on arbitrary code streams: the
// first bytes choose the image's shape (size, depth, minimum code size,
// interlace, sub-block length), the rest is the LZW data. Both decoders
// must hand over the same rows, in the same order, with the same spare
// bytes, and end with the same status.
#include "fuzz_support.h"
#include "coder_runner.h"
#include "gif_walk.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

using namespace fuzz_support;

namespace {

// Above 255 on purpose: a side of 300 is 0x012C, so the high byte of the width and height fields
// gets used as well.
constexpr int kMaxSide = 300;
constexpr int kHeaderBytes = 13;
constexpr int kDescriptorBytes = 10;

struct Rows {
    // Has to be set before the decode starts, since Keep takes the length of its copy from it.
    int64_t rowBytes = 0;
    // Counts callback calls, not row numbers, so it means the same for interlaced order; -1
    // matches no call.
    int stopAt = -1;
    std::vector<int> indices;
    std::string bytes;
};

// Records each delivery before deciding whether to stop, so the row that ends the image is
// compared too. With stopAt 0 the first call is stored and then returns GIF_ERR_INDEX. The copy
// runs 16 bytes past the row to bring the spare bytes into the comparison.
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
    // The order of these draws is the input format: moving one changes what every saved input
    // means. Zero sides are allowed.
    const int width = input.ConsumeIntegralInRange<int>(0, kMaxSide);
    const int height = input.ConsumeIntegralInRange<int>(0, kMaxSide);
    const int bits = input.ConsumeIntegralInRange<int>(1, 8);
    const uint8_t minCodeSize = input.ConsumeIntegralInRange<uint8_t>(0, 13);
    const bool interlaced = input.ConsumeBool();
    const int blockSize = input.ConsumeIntegralInRange<int>(1, 255);
    const int stopAt = input.ConsumeIntegralInRange<int>(-1, 40);
    std::vector<uint8_t> lzw = input.ConsumeRemainingBytes<uint8_t>();

    // The packed byte sets the global table flag and stores the table size as bits - 1, so 8 bits
    // gives 0x87.
    std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a', uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                                 uint8_t(height >> 8), uint8_t(0x80 | (bits - 1)), 0, 0};
    // Appends an all-zero colour table of 3 bytes an entry: 3 bits gives 13 + 24 = 37 bytes.
    // Colours don't matter here, as only indices are compared.
    file.resize(kHeaderBytes + 3 * (1u << bits));
    const uint8_t descriptor[kDescriptorBytes] = {0x2C, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8),
                                                  uint8_t(height), uint8_t(height >> 8),
                                                  uint8_t(interlaced ? 0x40 : 0)};
    file.insert(file.end(), descriptor, descriptor + kDescriptorBytes);
    file.push_back(minCodeSize);
    // Cuts the data into length-prefixed sub-blocks: 250 bytes with a blockSize of 100 become 100,
    // 100 and 50. No length is ever 0, which would end the image data early.
    for (size_t at = 0; at < lzw.size(); at += blockSize) {
        size_t n = std::min(lzw.size() - at, static_cast<size_t>(blockSize));
        file.push_back(static_cast<uint8_t>(n));
        file.insert(file.end(), lzw.begin() + at, lzw.begin() + at + n);
    }
    file.push_back(0);
    file.push_back(0x3B);
    WriteWhole(path, file.data(), file.size());

    const testing_support::GifWalk walk = testing_support::WalkGif(file);
    Require(!walk.images.empty(), "fixture has no image");
    const testing_support::WalkedImage &image = walk.images[0];
    // Taken once ahead of both decodes, so the check at the end covers the two together.
    const Outstanding before;
    Rows reference, production;
    reference.rowBytes = production.rowBytes = RowBytesFor(RowDepthFor(bits), width);
    reference.stopAt = production.stopAt = stopAt;
    int referenceStatus =
        testing_support::DecodeImageWith(wingif::reference::RunReferenceDecoder, path, image, Keep, &reference);
    int productionStatus = testing_support::DecodeImageWith(wingif::RunDecoder, path, image, Keep, &production);
    // Prints the whole shape before the checks below abort, because Require reports only a single
    // number.
    if (referenceStatus != productionStatus || reference.indices != production.indices ||
        reference.bytes != production.bytes)
        std::fprintf(stderr, "%dx%d depth %d code size %d interlaced %d blocks of %d, stop at %d: reference %d with %zu "
                     "rows, production %d with %zu rows\n", width, height, RowDepthFor(bits), minCodeSize, interlaced,
                     blockSize, stopAt, referenceStatus, reference.indices.size(), productionStatus,
                     production.indices.size());
    Require(referenceStatus == productionStatus, "statuses differ", productionStatus);
    Require(reference.indices == production.indices, "row orders differ", static_cast<long>(production.indices.size()));
    Require(reference.bytes == production.bytes, "rows differ");
    RequireNothingOutstanding(before);
    return 0;
}
