// The production encoder against the reference one on arbitrary rows: the first
// bytes choose the shape (size, depth) and where the callback stops and
// with what, the rest are the packed rows (repeated as needed). Both
// encoders must ask for the same rows and write the same file bytes with
// the same status.
#include "fuzz_support.h"
#include "coder_runner.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

using namespace fuzz_support;

namespace {

constexpr int kMaxWidth = 2048;
constexpr int kMaxHeight = 128;

struct Source {
    std::vector<uint8_t> bytes;
    int64_t rowBytes = 0;
    int stopAt = -1;
    int stopValue = 0;
    std::vector<int> asked;
};

int WINAPI Supply(BYTE *line, int row, void *context) {
    Source *s = static_cast<Source *>(context);
    int call = static_cast<int>(s->asked.size());
    s->asked.push_back(row);
    for (int64_t i = 0; i < s->rowBytes; ++i)
        line[i] = s->bytes.empty() ? 0 : s->bytes[static_cast<size_t>((row * s->rowBytes + i) % s->bytes.size())];
    return call == s->stopAt ? s->stopValue : 0;
}

std::vector<uint8_t> EncodeWith(testing_support::Coder encode, int width, int height, int depth, Source *source) {
    static const std::string path = Folder().Path("diff-encoded.gif");
    unlink(path.c_str());
    int status = testing_support::EncodeImageWith(encode, path, width, height, depth, Supply, source);
    std::vector<uint8_t> out = {static_cast<uint8_t>(status)};
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    unlink(path.c_str());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int width = input.ConsumeIntegralInRange<int>(0, kMaxWidth);
    const int height = input.ConsumeIntegralInRange<int>(0, kMaxHeight);
    static const int kDepths[3] = {1, 4, 8};
    const int depth = kDepths[input.ConsumeIntegralInRange<int>(0, 2)];
    const int stopAt = input.ConsumeIntegralInRange<int>(-1, kMaxHeight);
    const int stopValue = input.ConsumeBool() ? GIF_ERR_INDEX : GIF_ERR_CODEC;
    Source reference, production;
    reference.bytes = production.bytes = input.ConsumeRemainingBytes<uint8_t>();
    reference.rowBytes = production.rowBytes = RowBytesFor(depth, width);
    reference.stopAt = production.stopAt = stopAt;
    reference.stopValue = production.stopValue = stopValue;

    const Outstanding before;
    std::vector<uint8_t> a = EncodeWith(wingif::reference::RunReferenceEncoder, width, height, depth, &reference);
    std::vector<uint8_t> b = EncodeWith(wingif::RunEncoder, width, height, depth, &production);
    Require(a[0] == b[0], "statuses differ", b[0]);
    Require(reference.asked == production.asked, "rows asked differ");
    Require(a == b, "files differ", static_cast<long>(b.size()));
    RequireNothingOutstanding(before);
    return 0;
}
