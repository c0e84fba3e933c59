// Saving a bitmap or a packed DIB as a new single-image GIF87a file.
// Sources of 1, 4 or 8 bits a pixel keep their pixels and table as they
// are; every other source goes through the colour planner.
#include <string.h>

#include "bridge/colour_table.h"
#include "bridge/dib_helpers.h"
#include "bridge/gdi_guards.h"
#include "bridge/save_gif.h"
#include "common/global_memory.h"
#include "frame/ansi_path.h"
#include "frame/thread_state.h"

using wingif::gdi::WaitCursor;
using wingif::gdi::WindowDc;

namespace wingif::save {
namespace {

using wingif::dib::DibLayout;

constexpr int kTwoColours = 2;
constexpr BYTE kWhite = 0xFF;

// The records of an indexed source: full-size image at (0, 0), a global
// table of 2^depth entries, no local table.
void DescribeIndexedSource(uint32_t width, uint32_t height, int depth, GifGlobalInfo *global, GifLocalInfo *local) {
    memset(global, 0, sizeof *global);
    memset(local, 0, sizeof *local);
    const WORD colours = static_cast<WORD>(1u << depth);
    global->screenWidth = static_cast<WORD>(width);
    global->screenHeight = static_cast<WORD>(height);
    global->bitsPerPixel = static_cast<BYTE>(depth);
    global->hasColorMap = 1;
    global->colorResolution = static_cast<BYTE>(depth);
    global->colorCount = colours;
    global->imageCount = 1;
    local->width = global->screenWidth;
    local->height = global->screenHeight;
    local->bitsPerPixel = static_cast<WORD>(depth);
    local->colorCount = colours;
}

bool IsGifDepth(int depth) { return depth == 1 || depth == 4 || depth == 8; }

// A DIB of 1, 4 or 8-bit indices: its own table, rows straight from the
// pixel array through DllFillGifLineDIB.
int SaveIndexedDib(HGLOBAL gif, int index, const uint8_t *block, const DibLayout &layout) {
    GifGlobalInfo global;
    GifLocalInfo local;
    const int depth = static_cast<int>(layout.bitCount);
    DescribeIndexedSource(layout.width, layout.height, depth, &global, &local);
    const uint32_t copied = layout.colorCount < global.colorCount ? layout.colorCount : global.colorCount;
    const ColourLayout dibTable = {static_cast<uint8_t>(layout.colorEntrySize), 2, 1, 0, 0};  // RGBTRIPLE or RGBQUAD
    ConvertColourTable(block + layout.colorTableOffset, dibTable, global.colorMap, kRecordColours, copied);
    DefineGifGlobalInfo(gif, &global);
    DefineGifLocalInfo(gif, 0, &local);

    GlobalBlock contextBlock = GlobalBlock::AllocateZeroed(sizeof(DibLineContext));
    GlobalLockGuard<DibLineContext> context(contextBlock.get());
    if (!context) return GIF_ERR_NO_MEMORY;
    // The callback walks from the last scan line in memory towards the
    // first; a top-down DIB is described from its far end with a negative
    // stride so that the same walk reads it top row first.
    const uint8_t *bits = block + layout.pixelOffset;
    int32_t stride = static_cast<int32_t>(layout.stride);
    if (layout.topDown) {
        bits += (uint64_t{layout.height} - 1) * layout.stride;
        stride = -stride;
    }
    context->stride = stride;
    context->bits = const_cast<BYTE *>(bits);
    context->height = static_cast<INT32>(layout.height);
    context->rowBytes = static_cast<INT32>((uint64_t{layout.bitCount} * layout.width + 7) / 8);
    context->userCallback = nullptr;
    return EncodeStatus(gif, index, context.get(), DllFillGifLineDIB);
}

int SaveDib(HGLOBAL gif, HGLOBAL dib, int index) {
    GlobalLockGuard<uint8_t> block(dib);
    if (!block) return GIF_ERR_COLOR;
    // The block's size bounds every read of the header, table and pixels.
    const SIZE_T size = GlobalSize(dib);
    DibLayout layout;
    if (size == 0 || wingif::dib::ParseDibHeader(block.get(), size, &layout) != wingif::dib::kDibOk) {
        return GIF_ERR_COLOR;
    }
    if (wingif::dib::IsIndexedForGif(layout)) return SaveIndexedDib(gif, index, block.get(), layout);
    DibRowSource source(block.get(), layout);
    return EncodeMappedSource(gif, index, source, layout.width, layout.height);
}

// A bitmap of 1, 4 or 8 bits: black and white, or its own colours, and
// rows through GetDIBLine.
int SaveIndexedBitmap(HGLOBAL gif, HBITMAP bitmap, int index, HWND active, const BITMAP &description, int depth) {
    GifGlobalInfo global;
    GifLocalInfo local;
    DescribeIndexedSource(static_cast<uint32_t>(description.bmWidth), static_cast<uint32_t>(description.bmHeight),
                          depth, &global, &local);
    if (global.colorCount == kTwoColours) {
        memset(global.colorMap + wingif::kColorEntryBytes, kWhite, wingif::kColorEntryBytes);
    } else {
        FillBitmapColors(bitmap, description, depth, global.colorMap, global.colorCount);  // black when they cannot be read
    }
    DefineGifGlobalInfo(gif, &global);
    DefineGifLocalInfo(gif, 0, &local);

    GlobalBlock infoBlock = GlobalBlock::AllocateZeroed(sizeof(BITMAPINFOHEADER) + uint64_t{sizeof(RGBQUAD)} * global.colorCount);
    if (!infoBlock) return GIF_ERR_NO_MEMORY;
    {
        GlobalLockGuard<BITMAPINFO> info(infoBlock.get());
        if (!info) return GIF_ERR_NO_MEMORY;
        SetRgbDibHeader(&info->bmiHeader, global.screenWidth, global.screenHeight, static_cast<WORD>(depth),
                        global.colorCount);
        ConvertColourTable(global.colorMap, kRecordColours, reinterpret_cast<uint8_t *>(info->bmiColors),
                           kRgbQuadColours, global.colorCount);
    }
    WindowDc dc(active);
    if (!dc) return GIF_ERR_NO_MEMORY;
    GlobalBlock contextBlock = GlobalBlock::AllocateZeroed(sizeof(BitmapLineContext));
    {
        GlobalLockGuard<BitmapLineContext> context(contextBlock.get());
        if (!context) return GIF_ERR_NO_MEMORY;
        context->bitmap = bitmap;
        context->bitmapInfo = infoBlock.get();
        context->dc = dc.get();
        context->colorUse = DIB_RGB_COLORS;
    }  // GetDIBLine locks the block itself for each row
    return EncodeStatus(gif, index, contextBlock.get(), GetDIBLine);
}

int SaveBitmap(HGLOBAL gif, HBITMAP bitmap, int index, HWND active) {
    BITMAP description;
    memset(&description, 0, sizeof description);
    if (!bitmap || GetObjectType(bitmap) != OBJ_BITMAP ||
        GetObjectW(bitmap, sizeof description, &description) != static_cast<int>(sizeof description)) {
        return GIF_ERR_COLOR;
    }
    if (description.bmWidth <= 0 || description.bmHeight <= 0 ||
        description.bmWidth > static_cast<LONG>(wingif::dib::kMaxGifSide) ||
        description.bmHeight > static_cast<LONG>(wingif::dib::kMaxGifSide)) {
        return GIF_ERR_COLOR;
    }
    const int depth = (description.bmPlanes * description.bmBitsPixel) & 0xFF;
    if (IsGifDepth(depth)) return SaveIndexedBitmap(gif, bitmap, index, active, description, depth);
    WindowDc dc(active);
    if (!dc) return GIF_ERR_NO_MEMORY;
    BitmapStripSource source(dc.get(), bitmap, static_cast<uint32_t>(description.bmWidth),
                             static_cast<uint32_t>(description.bmHeight));
    if (!source.ok()) return GIF_ERR_NO_MEMORY;
    return EncodeMappedSource(gif, index, source, static_cast<uint32_t>(description.bmWidth),
                              static_cast<uint32_t>(description.bmHeight));
}

// Creates the new file's record, runs save on it and stores the code save
// returns, once; a failed open leaves the open's code. That code goes to
// *errorOut too.
template <typename Save>
int SaveThroughRecord(LPCWSTR path, int index, int *errorOut, Save save) {
    // The image is always described in slot 0: another slot has no image,
    // and no file is created for it.
    HGLOBAL gif = nullptr;
    if (index != 0) SetThreadError(GIF_ERR_INDEX);
    else gif = OpenGifFileW(path, GIF_OPEN_CREATE);
    if (gif) {
        const int status = save(gif);
        CloseGifFile(gif);
        SetThreadError(status);
    }
    const int code = GifError();
    if (errorOut) *errorOut = code;
    return code == GIF_OK ? 1 : 0;
}

}  // namespace

int EncodeStatus(HGLOBAL gif, int index, void *context, LineCallback callback) {
    EncodeGifImage(gif, index, context, callback, 0);
    return GifError();
}

}  // namespace wingif::save

using namespace wingif::save;

extern "C" int WINAPI SaveBitmapInGIFFormatW(LPCWSTR path, HBITMAP bitmap, int index, int *errorOut) {
    SystemErrorReport report;
    WaitCursor cursor;
    const HWND active = GetActiveWindow();
    return SaveThroughRecord(path, index, errorOut, [&](HGLOBAL gif) { return SaveBitmap(gif, bitmap, index, active); });
}

extern "C" int WINAPI SaveBitmapInGIFFormatA(LPCSTR path, HBITMAP bitmap, int index, int *errorOut) {
    return CallWithWidePath(path, errorOut, 0,
                            [&](LPCWSTR wide) { return SaveBitmapInGIFFormatW(wide, bitmap, index, errorOut); });
}

extern "C" int WINAPI SaveDIBInGIFFormatW(LPCWSTR path, HGLOBAL dib, int index, int *errorOut) {
    SystemErrorReport report;
    WaitCursor cursor;
    return SaveThroughRecord(path, index, errorOut, [&](HGLOBAL gif) { return SaveDib(gif, dib, index); });
}

extern "C" int WINAPI SaveDIBInGIFFormatA(LPCSTR path, HGLOBAL dib, int index, int *errorOut) {
    return CallWithWidePath(path, errorOut, 0,
                            [&](LPCWSTR wide) { return SaveDIBInGIFFormatW(wide, dib, index, errorOut); });
}
