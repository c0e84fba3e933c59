/*
 * What an application written in C does with wingif.dll: the version and
 * error exports, a record prepared for a new file, an image written row by
 * row through a stdcall callback, counted, and read back row by row.
 * Built twice: with MinGW against libwingif.dll.a, and by clang in MSVC
 * mode against wingif.lib without any C run-time.
 */
#include "client_checks.h"

#include "wingif.h"

/* Four pixels at 1 bit each fill only the top half of one byte, so the row callbacks touch line[0]
   alone. kPathChars counts the terminator too. */
enum { kWidth = 4, kHeight = 2, kPathChars = 260 };

/* Row r of the image at 1 bit a pixel, leftmost pixel in the top bit. */
static BYTE ExpectedRow(int row) { return row == 0 ? 0xA0 : 0x50; }

/* The loop stops at the first difference or at the end of a, so the last comparison is true only
   when both strings end together: "ab" against "abc" compares 0 with 'c' and gives 0. */
static int Same(const char *a, const char *b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

static void Zero(void *p, unsigned n) {
    BYTE *b = (BYTE *)p;
    while (n--) *b++ = 0;
}

/* Both are shared by every check and set by RunClientChecks before the first one; Check calls
   through report, so nothing may be checked earlier. */
static int failures;
static ClientReport report;

/* A failed check is counted and the run goes on, so a caller that needs the result for its next
   step has to test it again and return by itself. */
static void Check(int ok, const char *what) {
    if (!ok) {
        ++failures;
        report("FAILED: ");
        report(what);
        report("\n");
    }
}

/* The context is the caller's row counter, which CheckWriteAndRead compares with kHeight after the
   encode. */
static int WINAPI FillRow(BYTE *line, int row, void *context) {
    int *rowsAsked = (int *)context;
    ++*rowsAsked;
    line[0] = ExpectedRow(row);
    return 0;
}

/* Calls and bad rows are counted apart, so that the right number of rows with wrong contents still
   fails. */
struct Taken {
    int rows;
    int wrong;
};

static int WINAPI TakeRow(BYTE *line, int row, void *context) {
    struct Taken *taken = (struct Taken *)context;
    ++taken->rows;
    /* The range is tested as well because ExpectedRow gives 0x50 for any row but 0. The mask drops
       the four padding bits: row 0 must read 1010, row 1 must read 0101. */
    if (row < 0 || row >= kHeight || (line[0] & 0xF0) != ExpectedRow(row)) ++taken->wrong;
    return 0;
}

static void CheckVersionAndErrors(void) {
    char text[GIF_ERROR_MESSAGE_SIZE];
    GetToviGIFFVersion(text, sizeof text);
    Check(Same(text, "Version 12.57"), "version text");
    /* Sets a known code first, since the next call is checked by the previous code it returns. */
    SetGifError(GIF_OK);
    Check(SetGifError(GIF_ERR_EOF) == GIF_OK, "SetGifError returns the code before");
    Check(SetGifError(12) == GIF_ERR_EOF, "SetGifError(12) keeps the code");
    Check(GifError() == GIF_ERR_EOF, "GifError");
    /* The 99 does not choose the message: the text expected below is that of GIF_ERR_EOF, left by
       the calls above. */
    Check(GifErrorString(text, 99) == text, "GifErrorString returns the buffer");
    Check(Same(text, "Unexpected end of file in reading data."), "message of the thread's code");
    Check(sizeof(GifGlobalInfo) == 1083 && sizeof(GifLocalInfo) == 788, "record sizes");
}

static void CheckWriteAndRead(const WCHAR *path, const char *pathA) {
    GifGlobalInfo global;
    GifLocalInfo local;
    HGLOBAL gif;
    int rowsAsked = 0;
    struct Taken taken = {0, 0};

    gif = OpenGifFileW(path, GIF_OPEN_CREATE);
    Check(gif != NULL, "OpenGifFileW for a new file");
    /* Check has only counted the failure; everything below needs the handle. */
    if (!gif) return;
    Check(GetGifGlobalInfo(gif, &global) == 1, "GetGifGlobalInfo");
    global.screenWidth = kWidth;
    global.screenHeight = kHeight;
    global.bitsPerPixel = 1;
    global.hasColorMap = 1;
    global.colorResolution = 1;
    global.colorCount = 2;
    global.background = 0;
    Zero(global.colorMap, sizeof global.colorMap);
    /* Entries are three bytes each, so bytes 3 to 5 make entry 1 white while entry 0 stays black. */
    global.colorMap[3] = global.colorMap[4] = global.colorMap[5] = 0xFF;
    global.imageCount = 1;
    Check(DefineGifGlobalInfo(gif, &global) == 1, "DefineGifGlobalInfo");
    Zero(&local, sizeof local);
    local.width = kWidth;
    local.height = kHeight;
    local.bitsPerPixel = 1;
    local.colorCount = 2;
    Check(DefineGifLocalInfo(gif, 0, &local) == 1, "DefineGifLocalInfo");
    Check(EncodeGifImage(gif, 0, &rowsAsked, FillRow, 0) == TRUE, "EncodeGifImage");
    Check(GifError() == GIF_OK, "code after the encode");
    Check(rowsAsked == kHeight, "the encode asked for every row");
    /* The file is closed before it is counted and opened again by name. */
    Check(CloseGifFile(gif) == 1, "CloseGifFile");

    Check(GetNumberOfImagesInGifFileW(path) == 1, "GetNumberOfImagesInGifFileW");
    Check(GetNumberOfImagesInGifFileA(pathA) == 1, "GetNumberOfImagesInGifFileA");
    gif = OpenGifFileA(pathA, GIF_OPEN_READ);
    Check(gif != NULL, "OpenGifFileA of the written file");
    if (!gif) return;
    /* Cleared so that the sizes left from writing cannot satisfy the check that follows. */
    Zero(&local, sizeof local);
    Check(GetGifLocalInfo(gif, 0, &local) == 1 && local.width == kWidth && local.height == kHeight,
          "GetGifLocalInfo of the written image");
    Check(DecodeGifImage(gif, 0, &taken, TakeRow, 0) == TRUE, "DecodeGifImage");
    Check(taken.rows == kHeight && taken.wrong == 0, "the decode handed back the rows written");
    Check(GetGifLocalInfo(gif, 1000, &local) == 0, "GetGifLocalInfo past the images");
    CloseGifFile(gif);
}

int RunClientChecks(const char *folder, const char *tag, ClientReport out) {
    char pathA[kPathChars];
    WCHAR path[kPathChars];
    int n = 0, i;
    report = out;
    failures = 0;
    /* The folder may fill at most 220 characters. The rest needs up to 35: 14 for the prefix, 16
       for the tag, 4 for the extension and the terminator. */
    for (i = 0; folder[i] && n < kPathChars - 40; ++i) pathA[n++] = folder[i];
    for (i = 0; "wingif-client-"[i]; ++i) pathA[n++] = "wingif-client-"[i];
    for (i = 0; tag[i] && i < 16; ++i) pathA[n++] = tag[i];
    for (i = 0; ".gif"[i]; ++i) pathA[n++] = ".gif"[i];
    pathA[n] = 0;
    /* Running to n inclusive copies the terminator as well. */
    for (i = 0; i <= n; ++i) path[i] = (WCHAR)(BYTE)pathA[i];  /* the folder is ASCII */

    CheckVersionAndErrors();
    CheckWriteAndRead(path, pathA);
    DeleteFileW(path);
    report(failures ? "client checks failed\n" : "client checks passed\n");
    return failures;
}
