// Saving a bitmap or a packed DIB as a new single-image GIF87a file.
// Sources of 1, 4 or 8 bits a pixel keep their pixels and table as they
// are; every other source goes through the colour planner.
#include <string.h>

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

constexpr int kGifEntryBytes = 3;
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
void SaveIndexedDib(HGLOBAL gif, int index, const uint8_t *block, const DibLayout &layout) {
    GifGlobalInfo global;
    GifLocalInfo local;
    const int depth = static_cast<int>(layout.bitCount);
    DescribeIndexedSource(layout.width, layout.height, depth, &global, &local);
    const uint32_t copied = layout.colorCount < global.colorCount ? layout.colorCount : global.colorCount;
    for (uint32_t i = 0; i < copied; ++i) {
        const wingif::dib::Rgb c = wingif::dib::DibTableColour(block, layout, i);
        global.colorMap[kGifEntryBytes * i] = c.blue;
        global.colorMap[kGifEntryBytes * i + 1] = c.green;
        global.colorMap[kGifEntryBytes * i + 2] = c.red;
    }
    DefineGifGlobalInfo(gif, &global);
    DefineGifLocalInfo(gif, 0, &local);

    GlobalBlock contextBlock = GlobalBlock::AllocateZeroed(sizeof(DibLineContext));
    GlobalLockGuard<DibLineContext> context(contextBlock.get());
    if (!context) {
        SetThreadError(GIF_ERR_NO_MEMORY);
        return;
    }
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
    EncodeGifImage(gif, index, context.get(), DllFillGifLineDIB, 0);
}

void SaveDib(HGLOBAL gif, HGLOBAL dib, int index) {
    GlobalLockGuard<uint8_t> block(dib);
    if (!block) {
        SetThreadError(GIF_ERR_COLOR);
        return;
    }
    // The block's size bounds every read of the header, table and pixels.
    const SIZE_T size = GlobalSize(dib);
    DibLayout layout;
    if (size == 0 || wingif::dib::ParseDibHeader(block.get(), size, &layout) != wingif::dib::kDibOk) {
        SetThreadError(GIF_ERR_COLOR);
        return;
    }
    if (wingif::dib::IsIndexedForGif(layout)) {
        SaveIndexedDib(gif, index, block.get(), layout);
        return;
    }
    DibRowSource source(block.get(), layout);
    EncodeMappedSource(gif, index, source, layout.width, layout.height);
}

// A bitmap of 1, 4 or 8 bits: black and white, or its own colours, and
// rows through GetDIBLine.
void SaveIndexedBitmap(HGLOBAL gif, HBITMAP bitmap, int index, HWND active, const BITMAP &description, int depth) {
    GifGlobalInfo global;
    GifLocalInfo local;
    DescribeIndexedSource(static_cast<uint32_t>(description.bmWidth), static_cast<uint32_t>(description.bmHeight),
                          depth, &global, &local);
    if (global.colorCount == kTwoColours) {
        memset(global.colorMap + kGifEntryBytes, kWhite, kGifEntryBytes);
    } else {
        FillBitmapColors(bitmap, description, depth, global.colorMap, global.colorCount);  // black when they cannot be read
    }
    DefineGifGlobalInfo(gif, &global);
    DefineGifLocalInfo(gif, 0, &local);

    GlobalBlock infoBlock = GlobalBlock::AllocateZeroed(sizeof(BITMAPINFOHEADER) + uint64_t{sizeof(RGBQUAD)} * global.colorCount);
    if (!infoBlock) {
        SetThreadError(GIF_ERR_NO_MEMORY);
        return;
    }
    {
        GlobalLockGuard<BITMAPINFO> info(infoBlock.get());
        if (!info) {
            SetThreadError(GIF_ERR_NO_MEMORY);
            return;
        }
        info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->bmiHeader.biWidth = global.screenWidth;
        info->bmiHeader.biHeight = global.screenHeight;
        info->bmiHeader.biPlanes = 1;
        info->bmiHeader.biBitCount = static_cast<WORD>(depth);
        info->bmiHeader.biCompression = BI_RGB;
        info->bmiHeader.biClrUsed = global.colorCount;
        info->bmiHeader.biClrImportant = global.colorCount;
        for (int i = 0; i < global.colorCount; ++i) {
            info->bmiColors[i].rgbBlue = global.colorMap[kGifEntryBytes * i];
            info->bmiColors[i].rgbGreen = global.colorMap[kGifEntryBytes * i + 1];
            info->bmiColors[i].rgbRed = global.colorMap[kGifEntryBytes * i + 2];
            info->bmiColors[i].rgbReserved = 0;
        }
    }
    WindowDc dc(active);
    if (!dc) {
        SetThreadError(GIF_ERR_NO_MEMORY);
        return;
    }
    GlobalBlock contextBlock = GlobalBlock::AllocateZeroed(sizeof(BitmapLineContext));
    {
        GlobalLockGuard<BitmapLineContext> context(contextBlock.get());
        if (!context) {
            SetThreadError(GIF_ERR_NO_MEMORY);
            return;
        }
        context->bitmap = bitmap;
        context->bitmapInfo = infoBlock.get();
        context->dc = dc.get();
        context->colorUse = DIB_RGB_COLORS;
    }  // GetDIBLine locks the block itself for each row
    EncodeGifImage(gif, index, contextBlock.get(), GetDIBLine, 0);
}

void SaveBitmap(HGLOBAL gif, HBITMAP bitmap, int index, HWND active) {
    BITMAP description;
    memset(&description, 0, sizeof description);
    if (!bitmap || GetObjectType(bitmap) != OBJ_BITMAP ||
        GetObjectW(bitmap, sizeof description, &description) != static_cast<int>(sizeof description)) {
        SetThreadError(GIF_ERR_COLOR);
        return;
    }
    if (description.bmWidth <= 0 || description.bmHeight <= 0 ||
        description.bmWidth > static_cast<LONG>(wingif::dib::kMaxGifSide) ||
        description.bmHeight > static_cast<LONG>(wingif::dib::kMaxGifSide)) {
        SetThreadError(GIF_ERR_COLOR);
        return;
    }
    const int depth = (description.bmPlanes * description.bmBitsPixel) & 0xFF;
    if (IsGifDepth(depth)) {
        SaveIndexedBitmap(gif, bitmap, index, active, description, depth);
        return;
    }
    WindowDc dc(active);
    if (!dc) {
        SetThreadError(GIF_ERR_NO_MEMORY);
        return;
    }
    BitmapStripSource source(dc.get(), bitmap, static_cast<uint32_t>(description.bmWidth),
                             static_cast<uint32_t>(description.bmHeight));
    if (!source.ok()) {
        SetThreadError(GIF_ERR_NO_MEMORY);
        return;
    }
    EncodeMappedSource(gif, index, source, static_cast<uint32_t>(description.bmWidth),
                       static_cast<uint32_t>(description.bmHeight));
}

int Report(int *errorOut) {
    const int code = GifError();
    if (errorOut) *errorOut = code;
    return code == GIF_OK ? 1 : 0;
}

int ReportNoCopy(int *errorOut) {
    SetThreadError(GIF_ERR_NO_MEMORY);
    return Report(errorOut);
}

}  // namespace
}  // namespace wingif::save

using namespace wingif::save;

extern "C" int WINAPI SaveBitmapInGIFFormatW(LPCWSTR path, HBITMAP bitmap, int index, int *errorOut) {
    WaitCursor cursor;
    // The image is always described in slot 0: another slot has no image.
    if (index != 0) {
        SetThreadError(GIF_ERR_INDEX);
        return Report(errorOut);
    }
    const HWND active = GetActiveWindow();
    HGLOBAL gif = OpenGifFileW(path, GIF_OPEN_CREATE);
    if (gif) {
        SaveBitmap(gif, bitmap, index, active);
        CloseGifFile(gif);
    }
    return Report(errorOut);
}

extern "C" int WINAPI SaveBitmapInGIFFormatA(LPCSTR path, HBITMAP bitmap, int index, int *errorOut) {
    WidePath wide(path);
    if (!wide.ok()) return ReportNoCopy(errorOut);
    return SaveBitmapInGIFFormatW(wide.get(), bitmap, index, errorOut);
}

extern "C" int WINAPI SaveDIBInGIFFormatW(LPCWSTR path, HGLOBAL dib, int index, int *errorOut) {
    WaitCursor cursor;
    // The image is always described in slot 0: another slot has no image.
    if (index != 0) {
        SetThreadError(GIF_ERR_INDEX);
        return Report(errorOut);
    }
    HGLOBAL gif = OpenGifFileW(path, GIF_OPEN_CREATE);
    if (gif) {
        SaveDib(gif, dib, index);
        CloseGifFile(gif);
    }
    return Report(errorOut);
}

extern "C" int WINAPI SaveDIBInGIFFormatA(LPCSTR path, HGLOBAL dib, int index, int *errorOut) {
    WidePath wide(path);
    if (!wide.ok()) return ReportNoCopy(errorOut);
    return SaveDIBInGIFFormatW(wide.get(), dib, index, errorOut);
}
