/* PNG, JPEG and the other formats Windows reads, through its own codecs
 * (the Windows Imaging Component, windowscodecs.dll, which Wine
 * implements too): pictures decoded to BGRA with straight alpha, and BGRA
 * encoded as PNG. */
#define COBJMACROS
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <stdlib.h>
#include <string.h>

#include "cli.h"

/* The largest picture taken: as a BMP file, 1 GiB of pixels. */
#define MAX_PICTURE_BYTES 0x40000000ull

/* Creates the factory on first use and keeps it for the rest of the process. A failure is not
   remembered, so the next call tries again. The static has no lock, so first calls must not
   overlap. */
static IWICImagingFactory *Factory(void) {
    static IWICImagingFactory *factory;
    if (factory) return factory;
    HRESULT hr = CoInitializeEx(NULL, COINIT_MULTITHREADED);
    /* RPC_E_CHANGED_MODE means that COM is already initialised on this thread with another
       threading model, which is still usable here. */
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) return NULL;
    if (FAILED(CoCreateInstance(&CLSID_WICImagingFactory, NULL, CLSCTX_INPROC_SERVER, &IID_IWICImagingFactory,
                                (void **)&factory)))
        factory = NULL;
    return factory;
}

/* NULL stands for a code without wording of its own; DecodePicture then puts in a general phrase. */
static const char *CodecCause(HRESULT hr) {
    switch (hr) {
    case WINCODEC_ERR_COMPONENTNOTFOUND: return "not a picture Windows can read (PNG, JPEG, BMP, GIF, TIFF, ...)";
    case WINCODEC_ERR_BADHEADER:
    case WINCODEC_ERR_BADIMAGE:
    case WINCODEC_ERR_BADSTREAMDATA: return "a damaged picture";
    case E_OUTOFMEMORY: return "not enough memory";
    default: return NULL;
    }
}

/* Decodes the first image of the file into a malloc'd block that the caller frees: rows of exactly
   4 * width bytes, without padding. On failure *pixels is NULL, and *width and *height are not
   set. */
int DecodePicture(const InputFile *input, BYTE **pixels, unsigned *width, unsigned *height) {
    *pixels = NULL;
    IWICImagingFactory *factory = Factory();
    if (!factory) {
        CliError("%s: Windows' imaging component (windowscodecs) cannot be used", Utf8(input->name));
        return EXIT_FAILURE_OTHER;
    }
    /* The file is read here (its errors reported as every input's are)
     * and decoded from memory. */
    HGLOBAL block = NULL;
    DWORD size = 0;
    DWORD error = ReadWholeFile(input->path, (DWORD)MAX_PICTURE_BYTES, &block, &size);
    if (error) return FileError(input->name, FileCause(input->path, error));
    IStream *stream = NULL;
    IWICBitmapDecoder *decoder = NULL;
    IWICBitmapFrameDecode *frame = NULL;
    IWICBitmapSource *bgra = NULL;
    UINT w = 0, h = 0;
    /* TRUE hands the block to the stream, which frees it on its last release. If no stream was
       made, nobody owns the block, hence the GlobalFree. */
    HRESULT hr = CreateStreamOnHGlobal(block, TRUE, &stream);
    if (FAILED(hr)) GlobalFree(block);
    if (SUCCEEDED(hr))
        hr = IWICImagingFactory_CreateDecoderFromStream(factory, stream, NULL, WICDecodeMetadataCacheOnDemand, &decoder);
    if (SUCCEEDED(hr)) hr = IWICBitmapDecoder_GetFrame(decoder, 0, &frame);
    if (SUCCEEDED(hr)) hr = WICConvertBitmapSource(&GUID_WICPixelFormat32bppBGRA, (IWICBitmapSource *)frame, &bgra);
    if (SUCCEEDED(hr)) hr = IWICBitmapSource_GetSize(bgra, &w, &h);
    int rc = EXIT_OK;
    /* The side limits alone would let 65535 x 65535 through, about 17 GB, so the bytes are limited
       too: 16384 x 16384 is exactly the maximum and passes. 4ull makes the product 64 bits wide.
       This also keeps the 32-bit sizes given to CopyPixels from wrapping. */
    if (SUCCEEDED(hr) && (w == 0 || h == 0 || w > 65535 || h > 65535 || 4ull * w * h > MAX_PICTURE_BYTES)) {
        CliError("%s: a GIF frame is 1 to 65535 pixels each way, not %ux%u", Utf8(input->name), w, h);
        rc = EXIT_FILE;
    }
    if (SUCCEEDED(hr) && !rc) {
        *pixels = (BYTE *)malloc((size_t)4 * w * h);
        if (!*pixels) hr = E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr) && !rc) hr = IWICBitmapSource_CopyPixels(bgra, NULL, 4 * w, 4 * w * h, *pixels);
    if (bgra) IWICBitmapSource_Release(bgra);
    if (frame) IWICBitmapFrameDecode_Release(frame);
    if (decoder) IWICBitmapDecoder_Release(decoder);
    if (stream) IStream_Release(stream);
    /* A refused size has set rc while hr is still a success, so it is not reported a second time
       here. */
    if (FAILED(hr) && !rc) {
        const char *cause = CodecCause(hr);
        if (hr == E_OUTOFMEMORY) {
            CliError("%s: not enough memory", Utf8(input->name));
            rc = EXIT_FAILURE_OTHER;
        } else {
            rc = FileError(input->name, cause ? cause : "a picture Windows' codecs cannot read");
        }
    }
    if (rc) {
        free(*pixels);
        *pixels = NULL;
        return rc;
    }
    *width = w;
    *height = h;
    return EXIT_OK;
}

/* Encodes the picture into a new global memory block, which the caller frees with GlobalFree.
   stride is signed, so the rows may also lie bottom-up in memory. On failure *png is NULL and
   *size is 0. */
int EncodePng(const BYTE *pixels, ptrdiff_t stride, unsigned width, unsigned height, HGLOBAL *png, DWORD *size) {
    *png = NULL;
    *size = 0;
    IWICImagingFactory *factory = Factory();
    if (!factory) {
        CliError("Windows' imaging component (windowscodecs) cannot be used");
        return EXIT_FAILURE_OTHER;
    }
    IStream *stream = NULL;
    IWICBitmapEncoder *encoder = NULL;
    IWICBitmapFrameEncode *frame = NULL;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    HRESULT hr = CreateStreamOnHGlobal(NULL, FALSE, &stream);
    if (SUCCEEDED(hr)) hr = IWICImagingFactory_CreateEncoder(factory, &GUID_ContainerFormatPng, NULL, &encoder);
    if (SUCCEEDED(hr)) hr = IWICBitmapEncoder_Initialize(encoder, stream, WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr)) hr = IWICBitmapEncoder_CreateNewFrame(encoder, &frame, NULL);
    if (SUCCEEDED(hr)) hr = IWICBitmapFrameEncode_Initialize(frame, NULL);
    if (SUCCEEDED(hr)) hr = IWICBitmapFrameEncode_SetSize(frame, width, height);
    /* SetPixelFormat writes back into format the one the encoder will really use, which is what
       the check below compares. */
    if (SUCCEEDED(hr)) hr = IWICBitmapFrameEncode_SetPixelFormat(frame, &format);
    /* The encoder takes 32bppBGRA as it is: anything else would mean a
     * conversion of our own. */
    if (SUCCEEDED(hr) && !IsEqualGUID(&format, &GUID_WICPixelFormat32bppBGRA)) hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    /* One row per call, because WritePixels takes an unsigned stride, while the source's may be
       negative or wider than 4 * width. */
    for (unsigned y = 0; SUCCEEDED(hr) && y < height; ++y)
        hr = IWICBitmapFrameEncode_WritePixels(frame, 1, 4 * width, 4 * width, (BYTE *)(pixels + (ptrdiff_t)y * stride));
    /* The frame has to be committed before the encoder; only after both is the PNG in the stream
       complete. */
    if (SUCCEEDED(hr)) hr = IWICBitmapFrameEncode_Commit(frame);
    if (SUCCEEDED(hr)) hr = IWICBitmapEncoder_Commit(encoder);
    STATSTG stat;
    memset(&stat, 0, sizeof stat);
    /* The length is asked of the stream, as the memory block itself may be larger than the data
       written to it. */
    if (SUCCEEDED(hr)) hr = IStream_Stat(stream, &stat, STATFLAG_NONAME);
    if (SUCCEEDED(hr)) hr = GetHGlobalFromStream(stream, png);
    if (frame) IWICBitmapFrameEncode_Release(frame);
    if (encoder) IWICBitmapEncoder_Release(encoder);
    if (FAILED(hr)) {
        if (stream) IStream_Release(stream);
        *png = NULL;
        CliError("the PNG encoder of Windows failed (0x%08lx)", (unsigned long)hr);
        return hr == E_OUTOFMEMORY ? EXIT_FAILURE_OTHER : EXIT_FILE;
    }
    /* The stream does not free its block (FALSE above): it is the caller's. */
    IStream_Release(stream);
    *size = (DWORD)stat.cbSize.QuadPart;
    return EXIT_OK;
}
