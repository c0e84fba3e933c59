/* BMP files: a BITMAPFILEHEADER in front of a packed DIB. */
#include <stdlib.h>
#include <string.h>

#include "cli.h"

#define BMP_SIGNATURE 0x4D42 /* "BM" */

/* The bytes of the packed DIB that belong to the picture: header, masks,
 * colour table and rows, computed in 64 bits (may be more than available);
 * 0 when it is not a DIB. */
static unsigned long long DibBytes(const BITMAPINFOHEADER *header, SIZE_T available, DWORD *bitsOffset) {
    if (available < sizeof *header || header->biSize < sizeof *header || header->biSize > available) return 0;
    unsigned long long colors = header->biClrUsed;
    if (!colors && header->biBitCount <= 8) colors = 1ull << header->biBitCount;
    unsigned long long masks = (header->biCompression == BI_BITFIELDS && header->biSize == sizeof *header) ? 12 : 0;
    unsigned long long stride = (((unsigned long long)header->biBitCount * (unsigned long long)labs(header->biWidth) + 31) / 32) * 4;
    unsigned long long rows = (unsigned long long)labs(header->biHeight);
    unsigned long long pixels = header->biCompression == BI_RGB || header->biCompression == BI_BITFIELDS
                                    ? stride * rows
                                    : header->biSizeImage;
    unsigned long long front = header->biSize + masks + colors * sizeof(RGBQUAD);
    *bitsOffset = (DWORD)(sizeof(BITMAPFILEHEADER) + front);
    return front + pixels;
}

int WriteBmp(OutputFile *output, HGLOBAL dib) {
    const BITMAPINFOHEADER *header = (const BITMAPINFOHEADER *)GlobalLock(dib);
    if (!header) {
        CliError("not enough memory");
        return EXIT_FAILURE_OTHER;
    }
    DWORD bitsOffset = 0;
    SIZE_T available = GlobalSize(dib);
    unsigned long long dibBytes = DibBytes(header, available, &bitsOffset);
    if (dibBytes > available) dibBytes = available;
    if (dibBytes == 0 || dibBytes > BMP_MAX_BYTES) {
        GlobalUnlock(dib);
        CliError("%s: the picture is too large for a BMP file", Utf8(output->name));
        return EXIT_FAILURE_OTHER;
    }
    BITMAPFILEHEADER file;
    memset(&file, 0, sizeof file);
    file.bfType = BMP_SIGNATURE;
    file.bfSize = (DWORD)(sizeof file + dibBytes);
    file.bfOffBits = bitsOffset;
    const void *parts[2] = {&file, header};
    DWORD sizes[2] = {sizeof file, (DWORD)dibBytes};
    int rc = WriteOutput(output, parts, sizes, 2);
    GlobalUnlock(dib);
    return rc;
}

int ReadBmp(const InputFile *input, HGLOBAL *dib) {
    *dib = NULL;
    HGLOBAL whole = NULL;
    DWORD size = 0;
    DWORD error = ReadWholeFile(input->path, BMP_MAX_BYTES, &whole, &size);
    if (error) return FileError(input->name, FileCause(input->path, error));
    const BYTE *bytes = (const BYTE *)GlobalLock(whole);
    BITMAPFILEHEADER file;
    unsigned long long dibBytes = 0;
    DWORD front = 0;
    int ok = size > sizeof file + sizeof(BITMAPINFOHEADER);
    if (ok) {
        memcpy(&file, bytes, sizeof file);
        dibBytes = DibBytes((const BITMAPINFOHEADER *)(bytes + sizeof file), size - sizeof file, &front);
        ok = file.bfType == BMP_SIGNATURE && dibBytes != 0;
    }
    if (ok && dibBytes > BMP_MAX_BYTES) {
        GlobalUnlock(whole);
        GlobalFree(whole);
        return FileError(input->name, "the picture is too large for a BMP file");
    }
    if (ok) {
        /* The rows start at bfOffBits; a packed DIB has them right after
         * the colour table. A file cut short gives rows of zeros: the block
         * always holds every byte the header describes. */
        if (front > size) front = size; /* a colour table past the end */
        DWORD rows = file.bfOffBits >= front && file.bfOffBits < size ? file.bfOffBits : front;
        front -= sizeof file;
        SIZE_T got = (SIZE_T)(size - rows) + front;
        *dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, got > dibBytes ? got : (SIZE_T)dibBytes);
        BYTE *p = *dib ? (BYTE *)GlobalLock(*dib) : NULL;
        if (p) {
            memcpy(p, bytes + sizeof file, front);
            memcpy(p + front, bytes + rows, size - rows);
            GlobalUnlock(*dib);
        } else if (*dib) {
            GlobalFree(*dib);
            *dib = NULL;
        }
    }
    GlobalUnlock(whole);
    GlobalFree(whole);
    if (!ok) return FileError(input->name, "not a BMP file");
    if (!*dib) {
        CliError("not enough memory");
        return EXIT_FAILURE_OTHER;
    }
    return EXIT_OK;
}
