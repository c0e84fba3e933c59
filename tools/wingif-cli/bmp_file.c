/* BMP files: a BITMAPFILEHEADER in front of a packed DIB. */
#include <stdlib.h>
#include <string.h>

#include "cli.h"

/* Turns packed DIBs in global memory into BMP files and back. DibBytes works out from the header
   how long the picture is and where its rows belong in a file. WriteBmp uses that to trim the
   block and fill in the file header; ReadBmp uses it to validate a file and to close a gap between
   colour table and rows. Both report their own failures and return an exit code, and a block from
   ReadBmp belongs to the caller, who frees it. */
#define BMP_SIGNATURE 0x4D42 /* "BM" */
#define BMP_MAX_BYTES 0x40000000u

/* The bytes of the packed DIB that belong to the picture: header, masks,
 * colour table and rows, computed in 64 bits; 0 when it is not a DIB. */
static unsigned long long DibBytes(const BITMAPINFOHEADER *header, SIZE_T available, DWORD *bitsOffset) {
    /* The size test comes first, so biSize is read only when a whole header is there. */
    if (available < sizeof *header || header->biSize < sizeof *header || header->biSize > available) return 0;
    unsigned long long colors = header->biClrUsed;
    if (!colors && header->biBitCount <= 8) colors = 1ull << header->biBitCount;
    /* With the plain header the three masks follow it, 3 * 4 = 12 bytes; a longer header holds
       them within biSize. */
    unsigned long long masks = (header->biCompression == BI_BITFIELDS && header->biSize == sizeof *header) ? 12 : 0;
    /* Rows are padded to whole 32-bit units: 24 bits at width 5 give (120 + 31) / 32 = 4 units, so
       16 bytes for 15 bytes of pixels. */
    unsigned long long stride = (((unsigned long long)header->biBitCount * (unsigned long long)labs(header->biWidth) + 31) / 32) * 4;
    unsigned long long rows = (unsigned long long)labs(header->biHeight);
    unsigned long long pixels = header->biCompression == BI_RGB || header->biCompression == BI_BITFIELDS
                                    ? stride * rows
                                    : header->biSizeImage;
    unsigned long long front = header->biSize + masks + colors * sizeof(RGBQUAD);
    *bitsOffset = (DWORD)(sizeof(BITMAPFILEHEADER) + front);
    unsigned long long total = front + pixels;
    /* A block shorter than its header claims counts as what is there, so a picture cut short is
       still accepted. */
    return total > available ? (unsigned long long)available : total;
}

int WriteBmp(OutputFile *output, HGLOBAL dib) {
    const BITMAPINFOHEADER *header = (const BITMAPINFOHEADER *)GlobalLock(dib);
    if (!header) {
        CliError("not enough memory");
        return EXIT_FAILURE_OTHER;
    }
    DWORD bitsOffset = 0;
    /* GlobalSize may be larger than what was asked for at allocation; DibBytes cuts off that tail. */
    unsigned long long dibBytes = DibBytes(header, GlobalSize(dib), &bitsOffset);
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
    DWORD error = WriteWholeFile(output->path, parts, sizes, 2);
    GlobalUnlock(dib);
    if (error) return FileError(output->name, FileCause(output->path, error));
    return EXIT_OK;
}

int ReadBmp(const InputFile *input, HGLOBAL *dib) {
    *dib = NULL;
    HGLOBAL whole = NULL;
    DWORD size = 0;
    DWORD error = ReadWholeFile(input->path, BMP_MAX_BYTES, &whole, &size);
    if (error) return FileError(input->name, FileCause(input->path, error));
    const BYTE *bytes = (const BYTE *)GlobalLock(whole);
    BITMAPFILEHEADER file;
    int ok = size > sizeof file + sizeof(BITMAPINFOHEADER);
    if (ok) {
        memcpy(&file, bytes, sizeof file);
        DWORD ignored;
        ok = file.bfType == BMP_SIGNATURE &&
             DibBytes((const BITMAPINFOHEADER *)(bytes + sizeof file), size - sizeof file, &ignored) != 0;
    }
    if (ok) {
        /* The rows start at bfOffBits; a packed DIB has them right after
         * the colour table. */
        DWORD front = 0;
        DibBytes((const BITMAPINFOHEADER *)(bytes + sizeof file), size - sizeof file, &front);
        if (front > size) front = size; /* a colour table past the end: rows of nothing */
        /* An offset inside the colour table or past the end is ignored, and the rows are taken
           from right behind the table. With front 54 and bfOffBits 70, the 16 bytes between are
           dropped. */
        DWORD rows = file.bfOffBits >= front && file.bfOffBits < size ? file.bfOffBits : front;
        /* From here front counts from the DIB header, no longer from the start of the file, so
           rows has to be settled before. */
        front -= sizeof file;
        *dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size - rows + front);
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
