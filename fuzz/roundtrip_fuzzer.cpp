// Encode -> decode round trip: dimensions (bounded), colour tables, pixel
// depth and pixels come from the fuzzer's bytes; the file written must
// index as one image with the same description and decode to exactly the
// rows that were encoded.
#include "fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <vector>

using namespace fuzz_support;

namespace {

constexpr int kMaxWidth = 1024;
constexpr int kMaxHeight = 96;
// Lowers the height limit for wide images: width 1024 allows 64 rows, while widths up to 682 still
// reach kMaxHeight.
constexpr int kMaxPixels = 1 << 16;
// Non-zero, so it can't pass for the zero padding bits of a packed row.
constexpr uint8_t kSpareMarker = 0xA5;  // what the callback leaves past each row

// The callback's context: Pack fills in the rows, FillRow hands them out and tracks the order in
// which they are requested.
struct Source {
    std::vector<uint8_t> packed;  // every row, rowBytes each
    int64_t rowBytes = 0;
    int height = 0;
    int stopAt = -1;  // row at which the callback ends the image with GIF_ERR_INDEX
    int nextRow = 0;
    bool outOfOrder = false;
};

// Advances nextRow before testing stopAt, so the stopping row counts as asked for although nothing
// is copied for it. A row out of sequence is only flagged here; the caller reports it once the
// encode returns.
int WINAPI FillRow(BYTE *line, int row, void *context) {
    auto *source = static_cast<Source *>(context);
    if (row != source->nextRow) source->outOfOrder = true;
    source->nextRow = row + 1;
    if (row == source->stopAt) return GIF_ERR_INDEX;
    std::memcpy(line, &source->packed[static_cast<size_t>(row * source->rowBytes)], static_cast<size_t>(source->rowBytes));
    // A callback may use 16 bytes past the row; the encoder must ignore them.
    std::memset(line + source->rowBytes, kSpareMarker, 16);
    return GIF_OK;
}

// Packs one-byte pixels into rows with the leftmost pixel in the highest bits. Each pixel must
// already fit in depth bits, or it would spill into its neighbour.
void Pack(const std::vector<uint8_t> &pixels, int width, int height, int depth, Source *source) {
    source->rowBytes = RowBytesFor(depth, width);
    source->height = height;
    // The zero fill matters twice: pixels are ORed in below, and CheckRow demands zero bits after
    // the last pixel.
    source->packed.assign(static_cast<size_t>(source->rowBytes * height), 0);
    for (int y = 0; y < height; ++y) {
        uint8_t *row = &source->packed[static_cast<size_t>(y * source->rowBytes)];
        for (int x = 0; x < width; ++x) {
            uint8_t p = pixels[static_cast<size_t>(y) * width + x];
            int bit = x * depth;
            // At depth 4, pixel 3 starts at bit 12, so it goes into byte 1 with shift 8 - 4 - 4 =
            // 0, the low half. Pixel 2 starts at bit 8 and gets shift 4, the high half.
            row[bit / 8] |= static_cast<uint8_t>(p << (8 - depth - bit % 8));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = Folder().Path("roundtrip.gif");
    static const WideString widePath = Widen(path);
    FuzzedDataProvider fdp(data, size);

    const int width = fdp.ConsumeIntegralInRange<int>(1, kMaxWidth);
    // The division keeps width times height within kMaxPixels.
    const int height = fdp.ConsumeIntegralInRange<int>(1, std::max(1, std::min(kMaxHeight, kMaxPixels / width)));
    const int globalBits = fdp.ConsumeIntegralInRange<int>(1, 8);
    const bool hasGlobalTable = fdp.ConsumeBool();
    const bool hasLocalTable = fdp.ConsumeBool();
    const int localBits = fdp.ConsumeIntegralInRange<int>(1, 8);
    const uint16_t left = fdp.ConsumeIntegral<uint16_t>();
    const uint16_t top = fdp.ConsumeIntegral<uint16_t>();
    const int runLength = fdp.ConsumeIntegralInRange<int>(1, 64);  // long runs reach long LZW strings
    const bool stopEarly = fdp.ConsumeProbability<float>() < 0.1f;
    // The callback may end the image with GIF_ERR_INDEX at any row but the first.
    const int stopAt = stopEarly && height > 1 ? fdp.ConsumeIntegralInRange<int>(1, height - 1) : -1;
    // Room for 256 entries of 3 bytes; the same colours go into both the global and the local
    // description.
    uint8_t colorMap[768];
    for (uint8_t &c : colorMap) c = fdp.ConsumeIntegral<uint8_t>();
    std::vector<uint8_t> bytes = fdp.ConsumeRemainingBytes<uint8_t>();

    // A local table overrides the global one, the same choice PrepareCheck makes when reading
    // back, so the two depths can be compared.
    const int depth = RowDepthFor(hasLocalTable ? localBits : globalBits);
    const uint8_t pixelMask = static_cast<uint8_t>((1u << depth) - 1);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    // Each input byte is held for runLength pixels: with a run of 4, bytes 5 and 9 at depth 8 give
    // 5555 9999 and then repeat. Runs carry on across row ends. No bytes left means an all-zero
    // image.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = bytes.empty() ? 0 : static_cast<uint8_t>(bytes[(i / runLength) % bytes.size()] & pixelMask);
    Source source;
    Pack(pixels, width, height, depth, &source);
    source.stopAt = stopAt;

    unlink(path.c_str());
    // Serves as the baseline twice, after the written file is closed and again after it has been
    // read back.
    const Outstanding before;

    HGLOBAL gif = OpenGifFileW(widePath.c_str(), GIF_OPEN_CREATE);
    Require(gif != nullptr, "open for creation failed", GifError());
    GifGlobalInfo global{};
    global.screenWidth = static_cast<WORD>(width);
    // Stays the full height even when the callback stops early; only the image's own height
    // shrinks, which is why the two are checked against different values later.
    global.screenHeight = static_cast<WORD>(height);
    global.bitsPerPixel = static_cast<BYTE>(globalBits);
    global.hasColorMap = hasGlobalTable;
    global.colorResolution = static_cast<BYTE>(globalBits);
    // Up to 256, one more than a byte can hold.
    global.colorCount = static_cast<WORD>(1 << globalBits);
    std::memcpy(global.colorMap, colorMap, sizeof colorMap);
    global.imageCount = 1;
    Require(DefineGifGlobalInfo(gif, &global) == 1, "DefineGifGlobalInfo failed");
    GifLocalInfo local{};
    local.left = left;
    local.top = top;
    local.width = static_cast<WORD>(width);
    local.height = static_cast<WORD>(height);
    local.hasColorMap = hasLocalTable;
    local.bitsPerPixel = static_cast<WORD>(localBits);
    local.colorCount = static_cast<WORD>(1 << localBits);
    std::memcpy(local.colorMap, colorMap, sizeof colorMap);
    Require(DefineGifLocalInfo(gif, 0, &local) == 1, "DefineGifLocalInfo failed", GifError());

    BOOL encoded = EncodeGifImage(gif, 0, &source, FillRow, 0);
    Require(encoded == TRUE, "encode failed", GifError());
    Require(GifError() == GIF_OK, "encode succeeded with a non-zero code", GifError());
    Require(!source.outOfOrder, "rows were asked for out of order");
    // With stopAt 3, rows 0 to 2 are encoded, making 3 rows, while nextRow ends at 4 because row 3
    // was requested too.
    const int rowsEncoded = stopAt >= 0 ? stopAt : height;
    Require(source.nextRow == (stopAt >= 0 ? stopAt + 1 : height), "not every row was asked for", source.nextRow);
    // The handle has to be closed before the leftover check and before the same path is opened for
    // reading.
    CloseGifFile(gif);
    RequireNothingOutstanding(before);

    gif = OpenGifFileW(widePath.c_str(), GIF_OPEN_READ);
    Require(gif != nullptr, "the written file does not open", GifError());
    GifGlobalInfo readGlobal{};
    GetGifGlobalInfo(gif, &readGlobal);
    Require(readGlobal.imageCount == 1, "the written file does not hold one image", readGlobal.imageCount);
    Require(readGlobal.screenWidth == width && readGlobal.screenHeight == height, "screen size changed");
    GifLocalInfo readLocal{};
    Require(GetGifLocalInfo(gif, 0, &readLocal) == 1, "no description of the written image");
    // An image the callback ended early is as high as the rows it gave.
    Require(readLocal.width == width && readLocal.height == rowsEncoded, "image size changed");
    Require(readLocal.left == left && readLocal.top == top, "image position changed");
    Require(!readLocal.interlaced, "written image is interlaced");

    // Static, so it carries over between inputs. PrepareCheck resets the counters and collected
    // pixels but not keepRows or budget, so both are set again on each run.
    static RowCheck check;
    Require(PrepareCheck(gif, 0, &check), "no description of the written image");
    Require(check.depth == depth, "pixel depth changed", check.depth);
    check.keepRows = true;
    // The default budget could end the decode early and still count as success; this one can't run
    // out.
    check.budget = INT64_MAX;
    BOOL decoded = DecodeGifImage(gif, 0, &check, CheckRow, 0);
    Require(decoded == TRUE, "the written image does not decode", GifError());
    // The row count and size are settled before the memcmp, which takes its length from the
    // decoded side. After an early stop that covers only the first rowsEncoded rows of packed.
    Require(check.rows == rowsEncoded, "rows decoded differ from rows encoded", check.rows);
    Require(check.pixels.size() == static_cast<size_t>(rowsEncoded * source.rowBytes), "decoded size");
    Require(std::memcmp(check.pixels.data(), source.packed.data(), check.pixels.size()) == 0, "decoded rows differ from the input");
    CloseGifFile(gif);
    RequireNothingOutstanding(before);
    unlink(path.c_str());
    return 0;
}
