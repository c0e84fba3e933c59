// The descriptor API driven by the fuzzer's bytes: a GIF file taken from
// the input, then a sequence of open / define / drop / rename / get /
// decode / encode / close calls on up to four handles. Each call's result
// and code must match what it documents, and at the end nothing may be
// left allocated, locked or open.
#include "fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>

using namespace fuzz_support;

namespace {

// Each input works on four handle slots, where nullptr marks an empty slot. Most calls on an empty
// slot are skipped, while decode and encode use it to try a null handle. A slot keeps its handle
// from call to call, so defines, drops and renames pile up on one handle before a later decode or
// encode meets them.
constexpr int kHandles = 4;
constexpr int kMaxCalls = 64;
constexpr int kEncodeRows = 8;  // the fill callback ends every encode after these rows
// 2 << 20 is 2,097,152 pixels. A defined interlaced image of width 65535 over this bound gets its
// height cut to 2097152 / 65535 = 32. Only a product above the bound reaches that division, so the
// width is never zero there. The products are taken in 64 bits because 65535 * 65535 does not fit
// a 32-bit int.
constexpr int64_t kEncodePixels = 2 << 20;  // largest interlaced image encoded

// The fuzzer's draw runs from 0 to kCallKinds - 1, so kCallKinds has to stay last and a new call
// goes before it. Adding one also changes which call an existing corpus input selects.
enum Call : uint8_t {
    kOpen, kOpenAnsi, kClose, kDefineGlobal, kDefineLocal, kDrop, kRename,
    kGetGlobal, kGetLocal, kDecode, kEncode, kCount, kCallKinds
};

struct Paths {
    std::string input, missing, output;
    WideString wideInput, wideMissing;
};

// The names are built once, on first use, and shared by all inputs of the process; only the files
// behind them change.
Paths &Files() {
    static Paths paths = [] {
        Paths p;
        p.input = Folder().Path("input.gif");
        p.missing = Folder().Path("missing.gif");
        p.output = Folder().Path("out");
        p.wideInput = Widen(p.input);
        p.wideMissing = Widen(p.missing);
        return p;
    }();
    return paths;
}

// The context points to the row size in bytes, which must stay alive for the whole encode. The
// fill also covers the 16 spare bytes after the row. memset keeps the low byte of the value, so
// row 0 is filled with 11 and row 7 with 270 - 256 = 14, which gives each of the eight rows a
// different byte.
int WINAPI FillRow(BYTE *line, int row, void *context) {
    auto rowBytes = *static_cast<int64_t *>(context);
    if (row >= kEncodeRows) return GIF_ERR_INDEX;  // ends the image as a success
    std::memset(line, row * 37 + 11, static_cast<size_t>(rowBytes + 16));
    return GIF_OK;
}

// A path of the fuzzer's choice: one of the files, a fresh output name,
// or a name of a chosen length around the 150-character limit.
WideString ChoosePath(FuzzedDataProvider &fdp, int *outputs) {
    switch (fdp.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: return Files().wideInput;
    case 1: return Files().wideMissing;
    // The counter makes the name new within one input: out0.gif, then out1.gif.
    case 2: return Widen(Files().output + std::to_string((*outputs)++) + ".gif");
    default: {
        size_t length = fdp.ConsumeIntegralInRange<size_t>(140, 160);
        std::string name = Files().output + "-";
        // The padding only lengthens: a base name already longer than the drawn length is kept
        // whole. Callers therefore measure the returned path instead of relying on the 140 to 160
        // range.
        name.resize(std::max(name.size(), length), 'n');
        return Widen(name);
    }
    }
}

void FillGlobal(FuzzedDataProvider &fdp, GifGlobalInfo *info) {
    // The structure is reused between calls and inputs, so it is cleared first and the result
    // depends on this input's bytes alone.
    std::memset(info, 0, sizeof *info);
    info->screenWidth = fdp.ConsumeIntegral<uint16_t>();
    info->screenHeight = fdp.ConsumeIntegral<uint16_t>();
    info->bitsPerPixel = fdp.ConsumeIntegralInRange<uint8_t>(1, 8);
    info->hasColorMap = fdp.ConsumeBool();
    info->colorResolution = fdp.ConsumeIntegralInRange<uint8_t>(0, 8);
    // A consistent description to begin with: 8 bits give 1 << 8 = 256 colours. The branch below
    // replaces these values about half the time.
    info->colorCount = static_cast<WORD>(1 << info->bitsPerPixel);
    if (fdp.ConsumeBool()) {
        // Descriptions no GIF can hold: the encode must refuse them, not
        // read past the colour table.
        info->bitsPerPixel = fdp.ConsumeIntegral<uint8_t>();
        info->colorResolution = fdp.ConsumeIntegral<uint8_t>();
        info->colorCount = fdp.ConsumeIntegral<uint16_t>();
    }
    info->background = fdp.ConsumeIntegral<uint8_t>();
    std::memset(info->colorMap, fdp.ConsumeIntegral<uint8_t>(), sizeof info->colorMap);
    // A caller keeps imageCount within the 1000 slots.
    info->imageCount = fdp.ConsumeIntegralInRange<uint16_t>(0, GIF_MAX_IMAGES);
    for (WCHAR &c : info->fileName) c = 'x';  // must never be taken over
}

void FillLocal(FuzzedDataProvider &fdp, GifLocalInfo *info) {
    std::memset(info, 0, sizeof *info);
    info->left = fdp.ConsumeIntegral<uint16_t>();
    info->top = fdp.ConsumeIntegral<uint16_t>();
    info->width = fdp.ConsumeIntegral<uint16_t>();
    info->height = fdp.ConsumeIntegral<uint16_t>();
    info->hasColorMap = fdp.ConsumeBool();
    info->interlaced = fdp.ConsumeBool();
    info->bitsPerPixel = fdp.ConsumeIntegralInRange<uint16_t>(1, 8);
    info->colorCount = static_cast<WORD>(1 << info->bitsPerPixel);
    // As in FillGlobal, the second draw may break the match between depth and colour count, and
    // here it may use all 16 bits of both fields.
    if (fdp.ConsumeBool()) {
        info->bitsPerPixel = fdp.ConsumeIntegral<uint16_t>();
        info->colorCount = fdp.ConsumeIntegral<uint16_t>();
    }
    std::memset(info->colorMap, fdp.ConsumeIntegral<uint8_t>(), sizeof info->colorMap);
}

size_t WideLength(const WideString &path) { return path.size(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    // FuzzedDataProvider takes byte blocks from the front of the data and integers from its end.
    // The GIF therefore sits at the start of an input, and the length and the call choices are
    // read backwards from the tail. Changing the order or the ranges of the draws gives existing
    // corpus inputs another meaning.
    std::vector<uint8_t> file = fdp.ConsumeBytes<uint8_t>(fdp.ConsumeIntegralInRange<size_t>(0, 4096));
    WriteWhole(Files().input, file.data(), file.size());
    // ChoosePath can hand this name to an open that creates files, so it is removed to start every
    // input without it.
    unlink(Files().missing.c_str());
    // Taken before the first open, so that the comparison at the end covers everything the calls
    // below allocate.
    const Outstanding before;

    HGLOBAL handles[kHandles] = {};
    int outputs = 0;
    static RowCheck check;
    static GifGlobalInfo global;
    static GifLocalInfo local;

    for (int call = 0; call < kMaxCalls && fdp.remaining_bytes() > 0; ++call) {
        const int h = fdp.ConsumeIntegralInRange<int>(0, kHandles - 1);
        HGLOBAL gif = handles[h];
        // Reaches two values past each end of the slots, -2 and -1 as well as GIF_MAX_IMAGES and
        // the one after it.
        const int index = fdp.ConsumeIntegralInRange<int>(-2, GIF_MAX_IMAGES + 1);
        // Several calls must leave the last code alone when they succeed; they are compared with
        // this value.
        const int codeBefore = GifError();
        switch (static_cast<Call>(fdp.ConsumeIntegralInRange<int>(0, kCallKinds - 1))) {
        case kOpen:
        case kOpenAnsi: {
            // The slot is about to be overwritten, and a handle lost here would show up as a leak
            // at the end.
            if (gif) CloseGifFile(gif);
            // The last entry, -7, is none of the named modes; an open with it is held to the same
            // results as the others.
            static const int kModes[] = {GIF_OPEN_READ, GIF_OPEN_READ_OR_NEW, GIF_OPEN_CREATE, -7};
            int mode = kModes[fdp.ConsumeIntegralInRange<int>(0, 3)];
            WideString path = ChoosePath(fdp, &outputs);
            if (fdp.ConsumeBool()) {
                std::string narrow(path.begin(), path.end());
                gif = OpenGifFileA(narrow.c_str(), mode);
            } else {
                gif = OpenGifFileW(path.c_str(), mode);
            }
            // A failed open stores null, which leaves the slot empty for later calls.
            handles[h] = gif;
            int code = GifError();
            if (gif) {
                Require(code == GIF_OK, "open succeeded with a non-zero code", code);
                Require(WideLength(path) < 150, "open stored a path of 150 characters or more");
            } else {
                Require(code == GIF_ERR_EOF || code == GIF_ERR_FORMAT || code == GIF_ERR_PATH, "open: undocumented code", code);
                // Checked in both directions: a path of 149 characters must not fail with
                // GIF_ERR_PATH, and one of 150 must fail with exactly that code.
                Require((code == GIF_ERR_PATH) == (WideLength(path) >= 150), "open: path limit");
            }
            break;
        }
        case kClose:
            if (gif) Require(CloseGifFile(gif) == 1, "CloseGifFile did not return 1");
            handles[h] = nullptr;
            break;
        case kDefineGlobal:
            if (!gif) break;
            FillGlobal(fdp, &global);
            Require(DefineGifGlobalInfo(gif, &global) == 1, "DefineGifGlobalInfo did not return 1");
            Require(GifError() == GIF_OK, "DefineGifGlobalInfo: code", GifError());
            break;
        case kDefineLocal: {
            if (!gif) break;
            FillLocal(fdp, &local);
            // The encode of an interlaced image writes its whole height
            // however early the rows end: keep those within the time limit.
            if (local.interlaced && int64_t{local.width} * local.height > kEncodePixels)
                local.height = static_cast<WORD>(kEncodePixels / local.width);
            int done = DefineGifLocalInfo(gif, index, &local);
            // Define and drop are judged by the fixed slots, not by the handle's imageCount, so a
            // slot past the last image is still accepted.
            bool inRange = index >= 0 && index < GIF_MAX_IMAGES;
            Require(done == (inRange ? 1 : 0), "DefineGifLocalInfo result", index);
            Require(GifError() == (inRange ? GIF_OK : GIF_ERR_INDEX), "DefineGifLocalInfo code", GifError());
            break;
        }
        case kDrop: {
            if (!gif) break;
            bool inRange = index >= 0 && index < GIF_MAX_IMAGES;
            Require(DropGifImage(gif, index) == (inRange ? 1 : 0), "DropGifImage result", index);
            // Unlike a define, which resets the code to GIF_OK, a successful drop keeps the
            // earlier code.
            Require(GifError() == (inRange ? codeBefore : GIF_ERR_INDEX), "DropGifImage code", GifError());
            break;
        }
        case kRename: {
            if (!gif) break;
            // A null path is a valid argument here and must be reported as done, with the code
            // unchanged.
            bool none = fdp.ConsumeBool();
            WideString path = none ? WideString() : ChoosePath(fdp, &outputs);
            int done = ModiGifFileInfoW(gif, none ? nullptr : path.c_str());
            bool tooLong = !none && WideLength(path) >= 150;
            Require(done == (tooLong ? 0 : 1), "ModiGifFileInfoW result");
            Require(GifError() == (tooLong ? GIF_ERR_PATH : codeBefore), "ModiGifFileInfoW code", GifError());
            break;
        }
        case kGetGlobal:
            if (!gif) break;
            Require(GetGifGlobalInfo(gif, &global) == 1, "GetGifGlobalInfo did not return 1");
            Require(global.imageCount <= GIF_MAX_IMAGES, "imageCount beyond the slots", global.imageCount);
            // FillGlobal fills fileName to the end without a zero, so a handle that had copied
            // that field would fail here.
            Require(std::find(std::begin(global.fileName), std::end(global.fileName), 0) != std::end(global.fileName),
                    "fileName without terminator");
            Require(GifError() == codeBefore, "GetGifGlobalInfo changed the code");
            break;
        case kGetLocal: {
            if (!gif) break;
            // The structure is shared by all slots, so imageCount has to be read again for this
            // handle before the index is judged by it.
            GetGifGlobalInfo(gif, &global);
            int got = GetGifLocalInfo(gif, index, &local);
            // Only indices outside the images have a fixed result; for one inside, either answer
            // is accepted, since its slot may have been dropped.
            if (index < 0 || index >= global.imageCount) Require(got == 0, "GetGifLocalInfo outside the images", index);
            Require(GifError() == codeBefore, "GetGifLocalInfo changed the code");
            break;
        }
        case kDecode: {
            if (!gif) {
                // A null handle is refused as a bad index.
                Require(DecodeGifImage(nullptr, 0, &check, CheckRow, 0) == FALSE, "decode of a null handle");
                Require(GifError() == GIF_ERR_INDEX, "decode of a null handle: code", GifError());
                break;
            }
            bool described = PrepareCheck(gif, index, &check);
            if (!described) check.Reset(65535, 65535, 8);  // dropped slot: any row of any size is in range
            check.budget = 16 << 20;
            BOOL decoded = DecodeGifImage(gif, index, &check, CheckRow, 0);
            // Saved at once, because the checks below make another library call before they use
            // the code.
            int code = GifError();
            if (decoded) {
                Require(code == GIF_OK, "decode succeeded with a non-zero code", code);
            } else {
                Require(code == GIF_ERR_INDEX || code == GIF_ERR_EOF || code == GIF_ERR_CODEC, "decode: undocumented code", code);
            }
            GetGifGlobalInfo(gif, &global);
            if (index < 0 || index >= global.imageCount) Require(!decoded && code == GIF_ERR_INDEX, "decode outside the images");
            break;
        }
        case kEncode: {
            if (!gif) {
                // Encode and decode differ on a null handle: encode leaves the code as it was,
                // decode sets GIF_ERR_INDEX.
                Require(EncodeGifImage(nullptr, 0, nullptr, FillRow, 0) == FALSE, "encode of a null handle");
                Require(GifError() == codeBefore, "encode of a null handle changed the code");
                break;
            }
            // Stays 0 for a slot without a description, in which case FillRow writes just the 16
            // spare bytes.
            int64_t rowBytes = 0;
            if (PrepareCheck(gif, index, &check)) {
                rowBytes = check.rowBytes;
                // The same bound for an interlaced image read from the file.
                GifLocalInfo shape;
                GetGifLocalInfo(gif, index, &shape);
                // Only defined images had their height cut, so larger ones can still come from the
                // input file. Leaving the switch here skips the encode but not the lock and file
                // checks after it.
                if (shape.interlaced && int64_t{shape.width} * shape.height > kEncodePixels) break;
            }
            BOOL encoded = EncodeGifImage(gif, index, &rowBytes, FillRow, 0);
            int code = GifError();
            if (encoded) {
                Require(code == GIF_OK, "encode succeeded with a non-zero code", code);
            } else {
                // An encode may fail without setting a code, so the earlier code is accepted too,
                // even when that is GIF_OK.
                Require(code == codeBefore || code == GIF_ERR_INDEX || code == GIF_ERR_EOF || code == GIF_ERR_CODEC ||
                            code == GIF_ERR_COLOR || code == GIF_ERR_NO_MEMORY,
                        "encode: undocumented code", code);
            }
            if (index < 0 || index >= GIF_MAX_IMAGES) Require(!encoded && code == GIF_ERR_INDEX, "encode outside the slots");
            break;
        }
        // Needs no handle, so it also runs when the chosen slot is empty, and its path may belong
        // to a file that another slot has open.
        case kCount: {
            WideString path = ChoosePath(fdp, &outputs);
            int count = GetNumberOfImagesInGifFileW(path.c_str());
            int code = GifError();
            if (count < 0) {
                Require(count == -1, "count below -1", count);
                Require(code == GIF_ERR_EOF || code == GIF_ERR_FORMAT || code == GIF_ERR_PATH, "count: undocumented code", code);
            } else {
                Require(count <= GIF_MAX_IMAGES && code == GIF_OK, "count: code or range", count);
            }
            break;
        }
        // Never drawn; it is listed so that the switch names every enumerator.
        case kCallKinds:
            break;
        }
        // Checked after every call, so a failure names the call that caused it. Open handles may
        // remain, but between calls they must hold neither a locked block nor an open file.
        Require(host::OutstandingLocks() == 0, "a call left a block locked", call);
        Require(host::OpenFiles() == 0, "a call left a file open", call);
    }
    // Handles still open are not leaks, so they are closed before the comparison with the starting
    // state.
    for (HGLOBAL &gif : handles) {
        if (gif) CloseGifFile(gif);
        gif = nullptr;
    }
    RequireNothingOutstanding(before);
    Folder().Empty();  // files that the encodes created
    return 0;
}
