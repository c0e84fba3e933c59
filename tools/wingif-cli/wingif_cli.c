/*
 * wingif-cli: a small command-line tool over wingif.dll.
 *
 *   wingif-cli info FILE
 *   wingif-cli to-bmp FILE [INDEX] OUT.bmp
 *   wingif-cli from-bmp IN.bmp OUT.gif
 *   wingif-cli copy FILE [INDEX]
 *   wingif-cli paste OUT.gif
 *   wingif-cli version
 *
 * Exit codes: 0 success, 1 the library reported an error, 2 bad usage,
 * 3 a file of the tool's own could not be read or written.
 */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "wingif.h"

/* A self-contained tool that hands each command to wingif.dll and turns the outcome into one of
   these exit codes. Run matches the first argument, checks the argument count and calls one
   Command function; those print library failures through LibraryError and their own file failures
   directly. BMP files pass through memory as packed DIBs: WriteBmp puts a file header before one,
   and ReadBmp strips the header to make one. Whichever function receives a DIB handle from the
   library or ReadBmp frees it after use. */
enum { EXIT_OK = 0, EXIT_LIBRARY = 1, EXIT_USAGE = 2, EXIT_FILE = 3 };

static const char kUsage[] =
    "usage: wingif-cli COMMAND [ARGS]\n"
    "\n"
    "  info FILE                  the logical screen and every image's descriptor\n"
    "  to-bmp FILE [INDEX] OUT    image INDEX (default 0) as a BMP file\n"
    "  from-bmp IN.bmp OUT.gif    a BMP file (1..32 bits a pixel) as a new GIF file\n"
    "  copy FILE [INDEX]          image INDEX onto the clipboard as a bitmap\n"
    "  paste OUT.gif              the clipboard's bitmap or DIB as a new GIF file\n"
    "  version                    the library's version\n"
    "  --help                     this text\n"
    "\n"
    "Output files are never overwritten. Exit codes: 0 done, 1 library error,\n"
    "2 bad usage, 3 a file could not be read or written.\n";

/* Always returns EXIT_USAGE, so callers can report and return in one statement; a NULL problem
   prints nothing. */
static int Usage(const char *problem) {
    if (problem) fprintf(stderr, "wingif-cli: %s (see wingif-cli --help)\n", problem);
    return EXIT_USAGE;
}

/* One line for a library failure, with the library's own message. */
static int LibraryError(const char *what, int code) {
    /* GifErrorString is given no length, so the buffer must have the size the library's constant
       names. */
    char message[GIF_ERROR_MESSAGE_SIZE];
    GifErrorString(message, code);
    fprintf(stderr, "wingif-cli: %s: %s (code %d)\n", what, message, code);
    return EXIT_LIBRARY;
}

static int ParseIndex(const wchar_t *text, int *index) {
    wchar_t *end = NULL;
    long value = wcstol(text, &end, 10);
    /* Empty text leaves end at the terminator and would pass as 0, hence the separate test on the
       first character. Trailing characters and numbers outside 0 to 999 fail too, and *index is
       then left alone. */
    if (!*text || *end || value < 0 || value > 999) return 0;
    *index = (int)value;
    return 1;
}

static int CommandInfo(const wchar_t *path) {
    HGLOBAL gif = OpenGifFileW(path, GIF_OPEN_READ);
    if (!gif) return LibraryError("cannot open the GIF file", GifError());
    GifGlobalInfo global;
    GetGifGlobalInfo(gif, &global);
    printf("logical screen: %u x %u, %u colours (%u bits), colour resolution %u, background %u, %s\n",
           global.screenWidth, global.screenHeight, global.colorCount, global.bitsPerPixel,
           global.colorResolution, global.background,
           global.hasColorMap ? "global colour table" : "no global colour table");
    printf("images: %u\n", global.imageCount);
    /* The heading is printed only if rows follow it. */
    if (global.imageCount) {
        printf("%5s  %11s  %11s  %-12s  %-10s\n", "index", "size", "position", "colour table", "rows");
    }
    for (int i = 0; i < global.imageCount; ++i) {
        GifLocalInfo local;
        char size[32], position[32], table[32];
        /* An image without details still gets a line, so the list shows every index up to the
           count. */
        if (!GetGifLocalInfo(gif, i, &local)) {
            printf("%5d  (no description)\n", i);
            continue;
        }
        snprintf(size, sizeof size, "%ux%u", local.width, local.height);
        snprintf(position, sizeof position, "%u,%u", local.left, local.top);
        if (local.hasColorMap)
            snprintf(table, sizeof table, "local %u", local.colorCount);
        else
            snprintf(table, sizeof table, "global");
        printf("%5d  %11s  %11s  %-12s  %-10s\n", i, size, position, table,
               local.interlaced ? "interlaced" : "sequential");
    }
    CloseGifFile(gif);
    return EXIT_OK;
}

/* Writes a packed DIB as a BMP file (file header + the DIB). */
static int WriteBmp(const wchar_t *path, HGLOBAL dib) {
    const BYTE *bytes = (const BYTE *)GlobalLock(dib);
    SIZE_T size = GlobalSize(dib);
    /* The header fields are read next, so the block must hold at least a whole BITMAPINFOHEADER.
       The lock is undone only if it was obtained. */
    if (!bytes || size < sizeof(BITMAPINFOHEADER)) {
        if (bytes) GlobalUnlock(dib);
        return 0;
    }
    const BITMAPINFOHEADER *header = (const BITMAPINFOHEADER *)bytes;
    /* biClrUsed of 0 means a full table for up to 8 bits a pixel (1 << 8 = 256 entries) and no
       table above that. */
    DWORD colors = header->biClrUsed ? header->biClrUsed : (header->biBitCount <= 8 ? 1u << header->biBitCount : 0);
    /* Where the pixels start in the file: with a 40-byte header and 256 colours, 14 + 40 + 1024 =
       1078. */
    DWORD bitsOffset = (DWORD)(sizeof(BITMAPFILEHEADER) + header->biSize + colors * sizeof(RGBQUAD));
    /* Rows are padded to whole 32-bit units: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 =
       8 units, so 32 bytes. */
    DWORD stride = ((header->biBitCount * (DWORD)header->biWidth + 31) / 32) * 4;
    /* biHeight is negative for a top-down image, so its magnitude is used. */
    DWORD dibBytes = header->biSize + colors * sizeof(RGBQUAD) + stride * (DWORD)abs(header->biHeight);
    /* GlobalSize may be larger than was asked for, so the computed length is preferred; the cap
       keeps the write within the block when the header claims more than is there. */
    if (dibBytes > size) dibBytes = (DWORD)size;
    BITMAPFILEHEADER file;
    memset(&file, 0, sizeof file);
    file.bfType = 0x4D42; /* "BM" */
    file.bfSize = (DWORD)sizeof file + dibBytes;
    file.bfOffBits = bitsOffset;
    /* CREATE_NEW fails if the file exists, which is how the promise never to overwrite is kept. */
    HANDLE out = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    int ok = 0;
    if (out != INVALID_HANDLE_VALUE) {
        DWORD written = 0, written2 = 0;
        /* A write that succeeds but stores fewer bytes than asked also counts as failure. */
        ok = WriteFile(out, &file, sizeof file, &written, NULL) && written == sizeof file &&
             WriteFile(out, bytes, dibBytes, &written2, NULL) && written2 == dibBytes;
        CloseHandle(out);
    }
    GlobalUnlock(dib);
    return ok;
}

static int CommandToBmp(const wchar_t *path, int index, const wchar_t *out) {
    int error = 0;
    HGLOBAL dib = LoadGIFIntoDIBW(path, index, &error);
    if (!dib) return LibraryError("cannot load the image", error);
    /* The result is kept so the DIB can be freed before either outcome is reported. */
    int ok = WriteBmp(out, dib);
    GlobalFree(dib);
    if (!ok) {
        fprintf(stderr, "wingif-cli: cannot write %ls (it may exist already)\n", out);
        return EXIT_FILE;
    }
    return EXIT_OK;
}

/* Reads a BMP file into a packed DIB in movable memory. */
static HGLOBAL ReadBmp(const wchar_t *path) {
    HANDLE in = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (in == INVALID_HANDLE_VALUE) return NULL;
    LARGE_INTEGER size;
    HGLOBAL dib = NULL;
    BITMAPFILEHEADER file;
    DWORD got = 0;
    /* The file must be longer than its 14-byte header, so the allocation is never empty, and under
       1 GiB, so the length fits the DWORD cast below. The signature is tested only after the full
       header has arrived. */
    if (GetFileSizeEx(in, &size) && size.QuadPart > (LONGLONG)sizeof file && size.QuadPart < 0x40000000 &&
        ReadFile(in, &file, sizeof file, &got, NULL) && got == sizeof file && file.bfType == 0x4D42) {
        /* All that follows the file header is the DIB: a file of 1078 bytes leaves 1064. */
        DWORD dibBytes = (DWORD)(size.QuadPart - (LONGLONG)sizeof file);
        dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, dibBytes);
        BYTE *bytes = dib ? (BYTE *)GlobalLock(dib) : NULL;
        if (bytes) {
            int ok = ReadFile(in, bytes, dibBytes, &got, NULL) && got == dibBytes;
            /* Unlocked before the result is looked at, so the block is never freed while locked. */
            GlobalUnlock(dib);
            if (!ok) {
                GlobalFree(dib);
                dib = NULL;
            }
        } else if (dib) {
            GlobalFree(dib);
            dib = NULL;
        }
    }
    CloseHandle(in);
    return dib;
}

static int CommandFromBmp(const wchar_t *in, const wchar_t *out) {
    HGLOBAL dib = ReadBmp(in);
    if (!dib) {
        fprintf(stderr, "wingif-cli: cannot read %ls as a BMP file\n", in);
        return EXIT_FILE;
    }
    int error = 0;
    int ok = SaveDIBInGIFFormatW(out, dib, 0, &error);
    /* The outcome and the error code are already in local variables, so the DIB can go before they
       are examined. */
    GlobalFree(dib);
    return ok ? EXIT_OK : LibraryError("cannot save the GIF file", error);
}

static int CommandCopy(const wchar_t *path, int index) {
    int error = 0;
    if (!PutGIFToClipboardW(NULL, 0, path, &error, index)) return LibraryError("cannot copy to the clipboard", error);
    return EXIT_OK;
}

static int CommandPaste(const wchar_t *out) {
    int error = 0;
    if (!SaveGIFFileFromClipboardW(out, &error, 0)) return LibraryError("cannot save the clipboard", error);
    return EXIT_OK;
}

static int Run(int argc, wchar_t **argv) {
    if (argc < 2) return Usage("no command given");
    const wchar_t *command = argv[1];
    /* Stays 0, the first image, when no INDEX is given. */
    int index = 0;
    if (!wcscmp(command, L"--help") || !wcscmp(command, L"-h") || !wcscmp(command, L"help")) {
        fputs(kUsage, stdout);
        return EXIT_OK;
    }
    if (!wcscmp(command, L"version")) {
        if (argc != 2) return Usage("version takes no arguments");
        char version[32];
        GetToviGIFFVersion(version, sizeof version);
        printf("wingif %s\n", version);
        return EXIT_OK;
    }
    if (!wcscmp(command, L"info")) {
        /* argc includes the program name and the command, so 3 means one operand. */
        if (argc != 3) return Usage("info takes one FILE");
        return CommandInfo(argv[2]);
    }
    if (!wcscmp(command, L"to-bmp")) {
        /* The argument count alone decides whether the middle argument is an INDEX: four means
           FILE and OUT, five means FILE, INDEX and OUT. */
        if (argc == 4) return CommandToBmp(argv[2], 0, argv[3]);
        if (argc == 5) {
            if (!ParseIndex(argv[3], &index)) return Usage("INDEX must be a number from 0 to 999");
            return CommandToBmp(argv[2], index, argv[4]);
        }
        return Usage("to-bmp takes FILE [INDEX] OUT.bmp");
    }
    if (!wcscmp(command, L"from-bmp")) {
        if (argc != 4) return Usage("from-bmp takes IN.bmp OUT.gif");
        return CommandFromBmp(argv[2], argv[3]);
    }
    if (!wcscmp(command, L"copy")) {
        /* argv[3] is parsed only when argc is 4; the other wrong counts are caught by the next
           line. */
        if (argc == 4 && !ParseIndex(argv[3], &index)) return Usage("INDEX must be a number from 0 to 999");
        if (argc != 3 && argc != 4) return Usage("copy takes FILE [INDEX]");
        return CommandCopy(argv[2], index);
    }
    if (!wcscmp(command, L"paste")) {
        if (argc != 3) return Usage("paste takes OUT.gif");
        return CommandPaste(argv[2]);
    }
    fprintf(stderr, "wingif-cli: unknown command '%ls' (see wingif-cli --help)\n", command);
    return EXIT_USAGE;
}

int main(void) {
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    /* Nothing has been parsed yet, and the failure is returned without a message. */
    if (!argv) return EXIT_USAGE;
    int rc = Run(argc, argv);
    LocalFree(argv);
    /* Pushes out buffered text before the exit code is returned. */
    fflush(stdout);
    return rc;
}
