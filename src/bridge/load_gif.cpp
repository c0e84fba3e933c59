// One-call loads of a GIF image into a screen-compatible bitmap
// (LoadGIFIntoBitmapW/A) or a packed DIB in movable global memory
// (LoadGIFIntoDIBW/A). The result always has the logical screen's size;
// an image that does not cover the screen is placed at its left, top.
// Every block, lock, device context, palette and the wait cursor is owned
// by a guard, so each return path gives them back.
#include <windows.h>
#include <stdint.h>
#include <string.h>

#include "bridge/dib_helpers.h"
#include "bridge/gdi_guards.h"
#include "bridge/load_gif_placement.h"
#include "bridge/dib/dib_format.h"
#include "codec/coding_context.h"
#include "common/global_memory.h"
#include "container/gif_file.h"
#include "frame/ansi_path.h"
#include "frame/thread_state.h"
#include "wingif.h"

using wingif::dib::DibStride;
using wingif::gdi::GdiObject;
using wingif::gdi::MemoryDc;
using wingif::gdi::ObjectSelection;
using wingif::gdi::PaletteSelection;
using wingif::gdi::WaitCursor;
using wingif::gdi::WindowDc;

namespace {

constexpr int kNoProgress = 0;
constexpr int kBitsPerByte = 8;
// Largest pixel array a load makes: strides and offsets of a
// DibLineContext are signed 32-bit.
constexpr uint64_t kMaxDibBytes = 0x7FFFFFFF;

// An open GIF file record, closed at the end.
using OpenGif = wingif::UniqueHandle<HGLOBAL, &CloseGifFile>;

// Opens path indexed as far as image index: the walk ends there, so what
// follows that image is never read. An index outside the slots gets the
// whole walk, and with it the same refusal as from a full open.
HGLOBAL OpenForImage(LPCWSTR path, int index) {
    const bool slot = index >= 0 && index < GIF_MAX_IMAGES;
    return OpenGifForImages(path, slot ? index + 1 : kIndexAllImages);
}

// Bytes of one row as the codec packs it.
uint64_t PackedRowBytes(uint64_t bitCount, uint64_t width) {
    return (bitCount * width + kBitsPerByte - 1) / kBitsPerByte;
}

// Where image index lies on the screen of gif. An index without an image
// counts as covering the screen: its decode fails before any row.
ImagePlacement PlacementOf(HGLOBAL gif, int index, const BITMAPINFOHEADER &header) {
    ImagePlacement place = {0, 0, header.biWidth, header.biHeight, header.biWidth, header.biHeight};
    GifLocalInfo local;
    memset(&local, 0, sizeof local);
    if (GetGifLocalInfo(gif, index, &local)) {
        place.left = local.left;
        place.top = local.top;
        place.width = local.width;
        place.height = local.height;
    }
    return place;
}

// Sets the header's bit count to the depth the codec delivers rows at.
void SetCodecDepth(BITMAPINFOHEADER &header) {
    header.biBitCount = static_cast<WORD>(wingif::CodecPixelDepth(header.biBitCount));
}

void Fail(int code) { SetThreadError(code); }

// Decodes an image that does not cover the screen into the bitmap: rows
// are drawn at the image's place through a memory DC that holds the
// bitmap and, for palette indices, the palette.
BOOL DecodePlacedIntoBitmap(HGLOBAL gif, int index, HDC screen, HBITMAP bitmap, HPALETTE palette,
                            HGLOBAL header, UINT colorUse, const ImagePlacement &place) {
    MemoryDc memory(CreateCompatibleDC(screen));
    if (!memory) {
        Fail(GIF_ERR_NO_MEMORY);
        return FALSE;
    }
    ObjectSelection holdsBitmap(memory.get(), bitmap);
    PaletteSelection holdsPalette;
    if (palette) {
        holdsPalette.select(memory.get(), palette);
        RealizePalette(memory.get());
    }

    // The same header and table, describing one decoded row.
    const SIZE_T headerBytes = GlobalSize(header);
    GlobalBlock rowInfoBlock = GlobalBlock::AllocateZeroed(headerBytes);
    GlobalLockGuard<BYTE> rowInfo(rowInfoBlock.get());
    GlobalBlock rowsBlock = GlobalBlock::AllocateZeroed(sizeof(PlacedBitmapRows));
    GlobalLockGuard<PlacedBitmapRows> rows(rowsBlock.get());
    GlobalLockGuard<BYTE> source(header);
    if (!rowInfo || !rows || !source) {
        Fail(GIF_ERR_NO_MEMORY);
        return FALSE;
    }
    memcpy(rowInfo.get(), source.get(), headerBytes);
    source.unlock();
    BITMAPINFO *info = reinterpret_cast<BITMAPINFO *>(rowInfo.get());
    info->bmiHeader.biWidth = place.width;
    info->bmiHeader.biHeight = 1;

    rows->dc = memory.get();
    rows->rowInfo = info;
    rows->colorUse = colorUse;
    rows->place = place;
    return DecodeGifImage(gif, index, rows.get(), PlaceBitmapRow, kNoProgress);
}

HBITMAP LoadBitmapFromGif(HDC screen, LPCWSTR path, int index) {
    OpenGif gif(OpenForImage(path, index));
    if (!gif) return nullptr;  // the code is the open's
    GlobalBlock header(CreateGifDibHeader(gif.get(), index));
    if (!header) return nullptr;  // GIF_ERR_NO_MEMORY is set

    GlobalLockGuard<BITMAPINFO> info(header.get());
    GlobalBlock contextBlock = GlobalBlock::AllocateZeroed(sizeof(BitmapLineContext));
    GlobalLockGuard<BitmapLineContext> context(contextBlock.get());
    if (!info || !context) {
        Fail(GIF_ERR_NO_MEMORY);
        return nullptr;
    }
    SetCodecDepth(info->bmiHeader);
    const ImagePlacement place = PlacementOf(gif.get(), index, info->bmiHeader);
    context->dc = screen;
    context->bitmapInfo = header.get();

    GdiObject<HBITMAP> bitmap(CreateDIBitmap(screen, &info->bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS));
    if (!bitmap) {
        // Decoding into nothing would report success without a bitmap.
        Fail(GIF_ERR_NO_MEMORY);
        return nullptr;
    }
    context->bitmap = bitmap.get();

    // The palette is realised in the screen's DC for the whole decode, and
    // the table then names its entries, so that a palette device shows the
    // image's own colours.
    GdiObject<HPALETTE> palette(CreateDibPaletteFromHandle(header.get()));
    PaletteSelection selected;
    if (palette) {
        selected.select(screen, palette.get());
        RealizePalette(screen);
        MakePaletteIndexTable(info.get());
        context->colorUse = DIB_PAL_COLORS;
    } else {
        context->colorUse = DIB_RGB_COLORS;
    }
    const UINT colorUse = context->colorUse;
    info.unlock();
    context.unlock();

    BOOL decoded;
    if (CoversScreenExactly(place))
        decoded = DecodeGifImage(gif.get(), index, contextBlock.get(), SetDIBLine, kNoProgress);
    else
        decoded = DecodePlacedIntoBitmap(gif.get(), index, screen, bitmap.get(), palette.get(), header.get(),
                                         colorUse, place);
    if (!decoded) return nullptr;  // the bitmap is deleted
    return bitmap.release();
}

HGLOBAL LoadDibFromGif(LPCWSTR path, int index) {
    OpenGif gif(OpenForImage(path, index));
    if (!gif) return nullptr;
    GlobalBlock dib(CreateGifDibHeader(gif.get(), index));
    if (!dib) return nullptr;

    uint64_t dibBytes;
    ImagePlacement place;
    {
        GlobalLockGuard<BITMAPINFO> info(dib.get());
        if (!info) {
            Fail(GIF_ERR_NO_MEMORY);
            return nullptr;
        }
        BITMAPINFOHEADER &header = info->bmiHeader;
        SetCodecDepth(header);
        const uint64_t sizeImage = DibStride(header.biBitCount, header.biWidth) * static_cast<uint64_t>(header.biHeight);
        // A screen of up to 65535 x 65535 pixels can need more than the
        // 32-bit strides and sizes of a DIB describe (on x64 too): refuse
        // before allocating anything big.
        if (sizeImage > kMaxDibBytes) {
            Fail(GIF_ERR_NO_MEMORY);
            return nullptr;
        }
        header.biSizeImage = static_cast<DWORD>(sizeImage);
        header.biXPelsPerMeter = kDibPixelsPerMeter;
        header.biYPelsPerMeter = kDibPixelsPerMeter;
        dibBytes = header.biSize + static_cast<uint64_t>(DibColorTableSize(&header)) + sizeImage;
        place = PlacementOf(gif.get(), index, header);
    }

    // The header block grows into the DIB in place; the new pixel array is
    // zero, colour index 0.
    HGLOBAL grown = GlobalReAlloc(dib.get(), static_cast<SIZE_T>(dibBytes), GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!grown) {
        Fail(GIF_ERR_NO_MEMORY);
        return nullptr;  // the header block is freed
    }
    dib.release();
    dib.reset(grown);

    GlobalLockGuard<BYTE> bytes(dib.get());
    GlobalBlock contextBlock = GlobalBlock::AllocateZeroed(sizeof(PlacedDibRows));
    GlobalLockGuard<PlacedDibRows> rows(contextBlock.get());
    if (!bytes || !rows) {
        Fail(GIF_ERR_NO_MEMORY);
        return nullptr;
    }
    const BITMAPINFOHEADER &header = *reinterpret_cast<const BITMAPINFOHEADER *>(bytes.get());
    DibLineContext &context = rows->dib;
    context.stride = static_cast<INT32>(DibStride(header.biBitCount, header.biWidth));
    context.bits = bytes.get() + header.biSize + DibColorTableSize(&header);
    context.height = header.biHeight;
    context.rowBytes = static_cast<INT32>(PackedRowBytes(header.biBitCount, header.biWidth));
    context.userCallback = nullptr;
    rows->place = place;
    rows->pixelDepth = header.biBitCount;

    const BOOL decoded = CoversScreenExactly(place)
        ? DecodeGifImage(gif.get(), index, &rows->dib, DllFlushGifLineDIB, kNoProgress)
        : DecodeGifImage(gif.get(), index, rows.get(), PlaceDibRow, kNoProgress);
    if (!decoded) return nullptr;  // the DIB is unlocked and freed
    bytes.unlock();
    return dib.release();
}

// The thread's code, which every load leaves in *errorOut.
void ReportTo(int *errorOut) {
    ThreadState *state = GetThreadState();
    if (errorOut) *errorOut = state ? state->errorCode : GIF_ERR_NO_MEMORY;
}

}  // namespace

extern "C" HBITMAP WINAPI LoadGIFIntoBitmapW(LPCWSTR path, int index, int *errorOut) {
    SystemErrorReport report;
    if (!GetThreadState()) {
        ReportTo(errorOut);
        return nullptr;
    }
    WindowDc screen(nullptr);
    WaitCursor cursor;
    HBITMAP result = LoadBitmapFromGif(screen.get(), path, index);
    ReportTo(errorOut);
    return result;
}

extern "C" HGLOBAL WINAPI LoadGIFIntoDIBW(LPCWSTR path, int index, int *errorOut) {
    SystemErrorReport report;
    if (!GetThreadState()) {
        ReportTo(errorOut);
        return nullptr;
    }
    WaitCursor cursor;
    HGLOBAL result = LoadDibFromGif(path, index);
    ReportTo(errorOut);
    return result;
}

extern "C" HBITMAP WINAPI LoadGIFIntoBitmapA(LPCSTR path, int index, int *errorOut) {
    return CallWithWidePath(path, errorOut, HBITMAP(nullptr),
                            [&](LPCWSTR wide) { return LoadGIFIntoBitmapW(wide, index, errorOut); });
}

extern "C" HGLOBAL WINAPI LoadGIFIntoDIBA(LPCSTR path, int index, int *errorOut) {
    return CallWithWidePath(path, errorOut, HGLOBAL(nullptr),
                            [&](LPCWSTR wide) { return LoadGIFIntoDIBW(wide, index, errorOut); });
}
