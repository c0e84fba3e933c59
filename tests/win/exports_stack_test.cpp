// Every export called through GetProcAddress by ordinal, with the stack
// pointer compared before and after the call: a function that does not
// remove its own arguments (a cdecl definition behind a stdcall
// declaration) moves it. The arguments are safe whatever the export does:
// missing files, paths in a missing folder, index 1000, a record prepared
// for a new file, line contexts over small buffers.
#include <gtest/gtest.h>

#include <windows.h>

#include "test_files.h"
#include "wingif.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64)
// x64 has one calling convention, in which the caller reserves and removes
// the argument space: there is no callee cleanup to get wrong.
TEST(ExportsStack, OnlyX86CalleesRemoveTheirArguments) {
    GTEST_SKIP() << "x64 has no callee-cleanup convention: the stack-pointer check applies to the x86 DLL only";
}
#else

namespace {

// Pushes count arguments (args[0] last, so it is on top), calls fn, and
// stores in *espDelta how far the stack pointer after the return lies from
// where it was before the pushes: 0 when fn removed its arguments. The
// stack is restored either way, and the result (EAX) returned.
extern "C" uint32_t CallMeasured(const void *fn, const uint32_t *args, int count, int32_t *espDelta);
__asm__(
    ".text\n"
    ".globl _CallMeasured\n"
    "_CallMeasured:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl 12(%ebp), %esi\n"
    "    movl 16(%ebp), %ecx\n"
    "    movl %esp, %edi\n"
    "1:  testl %ecx, %ecx\n"
    "    jz 2f\n"
    "    pushl -4(%esi,%ecx,4)\n"
    "    decl %ecx\n"
    "    jmp 1b\n"
    "2:  call *8(%ebp)\n"
    "    movl %esp, %ecx\n"
    "    subl %edi, %ecx\n"
    "    movl %edi, %esp\n"
    "    movl 20(%ebp), %edx\n"
    "    movl %ecx, (%edx)\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebx\n"
    "    popl %ebp\n"
    "    ret\n");

// Deliberately wrong conventions, to show that the measure sees them.
extern "C" int __cdecl CdeclTwo(int a, int b) { return a + b; }
extern "C" int __stdcall StdcallTwo(int a, int b) { return a + b; }

int WINAPI NoRows(BYTE *, int, void *) { return 0; }

template <typename T>
uint32_t Arg(T value) {
    static_assert(sizeof(T) <= sizeof(uint32_t), "one stack slot per argument");
    uint32_t out = 0;
    std::memcpy(&out, &value, sizeof(T));
    return out;
}

// Everything the calls point at, kept alive for the whole test.
struct Arguments {
    std::wstring missingW, folderW;  // a missing file; a file in a missing folder
    std::string missingA, folderA;
    HGLOBAL record = nullptr;        // prepared for a new file in the missing folder
    HGLOBAL recordToClose = nullptr;
    GifGlobalInfo global = {};
    GifLocalInfo local = {};
    char text[64] = {};
    int errorOut = 0;
    std::vector<BYTE> line = std::vector<BYTE>(1024);
    std::vector<BYTE> pixels = std::vector<BYTE>(64);
    DibLineContext dibContext = {};
    HDC screen = nullptr;
    HBITMAP bitmap = nullptr;
    HGLOBAL bitmapContext = nullptr;  // a BitmapLineContext
    HGLOBAL bitmapInfo = nullptr;
    HGLOBAL dib = nullptr;            // a packed 4 x 2, 8-bit DIB

    static HGLOBAL InfoBlock(int width, int height, size_t pixelBytes) {
        size_t header = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
        HGLOBAL block = GlobalAlloc(GHND, header + pixelBytes);
        auto *info = static_cast<BITMAPINFO *>(GlobalLock(block));
        info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->bmiHeader.biWidth = width;
        info->bmiHeader.biHeight = height;
        info->bmiHeader.biPlanes = 1;
        info->bmiHeader.biBitCount = 8;
        info->bmiHeader.biCompression = BI_RGB;
        info->bmiHeader.biClrUsed = 256;
        for (int i = 0; i < 256; ++i) info->bmiColors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
        GlobalUnlock(block);
        return block;
    }

    Arguments() {
        std::string dir = testing_support::TempDir();
        missingA = testing_support::TempPath("missing.gif");
        folderA = dir + "\\no-such-folder\\new.gif";
        missingW = testing_support::Widen(missingA);
        folderW = testing_support::Widen(folderA);
        record = OpenGifFileW(folderW.c_str(), GIF_OPEN_CREATE);
        recordToClose = OpenGifFileW(folderW.c_str(), GIF_OPEN_CREATE);
        GetGifGlobalInfo(record, &global);
        local.width = 4;
        local.height = 2;
        local.bitsPerPixel = 8;
        dibContext.stride = 4;
        dibContext.bits = pixels.data();
        dibContext.height = 2;
        dibContext.rowBytes = 4;
        screen = GetDC(nullptr);
        bitmap = CreateCompatibleBitmap(screen, 4, 2);
        bitmapInfo = InfoBlock(4, 2, 0);
        bitmapContext = GlobalAlloc(GHND, sizeof(BitmapLineContext));
        auto *context = static_cast<BitmapLineContext *>(GlobalLock(bitmapContext));
        context->bitmap = bitmap;
        context->bitmapInfo = bitmapInfo;
        context->dc = screen;
        context->colorUse = DIB_RGB_COLORS;
        GlobalUnlock(bitmapContext);
        dib = InfoBlock(4, 2, 8);
    }
    ~Arguments() {
        CloseGifFile(record);
        GlobalFree(dib);
        GlobalFree(bitmapContext);
        GlobalFree(bitmapInfo);
        DeleteObject(bitmap);
        ReleaseDC(nullptr, screen);
    }
};

struct Call {
    const char *name;
    WORD ordinal;
    std::vector<uint32_t> args;
};

std::vector<Call> Calls(Arguments &a) {
    auto line = Arg(a.line.data());
    return {
        {"SetGifError", 20, {Arg(GIF_OK)}},
        {"GifError", 19, {}},
        {"GifErrorString", 18, {Arg(a.text), Arg(GIF_ERR_INDEX)}},
        {"GetToviGIFFVersion", 34, {Arg(a.text), Arg(int(sizeof a.text))}},
        {"OpenGifFileA", 2, {Arg(a.missingA.c_str()), Arg(GIF_OPEN_READ)}},
        {"OpenGifFileW", 35, {Arg(a.missingW.c_str()), Arg(GIF_OPEN_READ)}},
        {"GetGifGlobalInfo", 5, {Arg(a.record), Arg(&a.global)}},
        {"GetGifLocalInfo", 6, {Arg(a.record), Arg(1000), Arg(&a.local)}},
        {"DefineGifGlobalInfo", 7, {Arg(a.record), Arg(&a.global)}},
        {"DefineGifLocalInfo", 8, {Arg(a.record), Arg(1000), Arg(&a.local)}},
        {"DropGifImage", 4, {Arg(a.record), Arg(1000)}},
        {"ModiGifFileInfoA", 9, {Arg(a.record), Arg(a.folderA.c_str())}},
        {"ModiGifFileInfoW", 36, {Arg(a.record), Arg(a.folderW.c_str())}},
        {"GetNumberOfImagesInGifFileA", 22, {Arg(a.missingA.c_str())}},
        {"GetNumberOfImagesInGifFileW", 43, {Arg(a.missingW.c_str())}},
        {"DecodeGifImage", 10, {Arg(a.record), Arg(1000), Arg(&a.dibContext), Arg(&NoRows), Arg(0)}},
        {"EncodeGifImage", 11, {Arg(a.record), Arg(1000), Arg(&a.dibContext), Arg(&NoRows), Arg(0)}},
        {"DllFlushGifLineDIB", 30, {line, Arg(0), Arg(&a.dibContext)}},
        {"DllFillGifLineDIB", 31, {line, Arg(1), Arg(&a.dibContext)}},
        {"SetDIBLine", 33, {line, Arg(0), Arg(a.bitmapContext)}},
        {"GetDIBLine", 32, {line, Arg(1), Arg(a.bitmapContext)}},
        {"LoadGIFIntoBitmapA", 12, {Arg(a.missingA.c_str()), Arg(0), Arg(&a.errorOut)}},
        {"LoadGIFIntoBitmapW", 37, {Arg(a.missingW.c_str()), Arg(0), Arg(&a.errorOut)}},
        {"LoadGIFIntoDIBA", 13, {Arg(a.missingA.c_str()), Arg(0), Arg(&a.errorOut)}},
        {"LoadGIFIntoDIBW", 38, {Arg(a.missingW.c_str()), Arg(0), Arg(&a.errorOut)}},
        {"SaveBitmapInGIFFormatA", 14, {Arg(a.folderA.c_str()), Arg(a.bitmap), Arg(0), Arg(&a.errorOut)}},
        {"SaveBitmapInGIFFormatW", 39, {Arg(a.folderW.c_str()), Arg(a.bitmap), Arg(0), Arg(&a.errorOut)}},
        {"SaveDIBInGIFFormatA", 15, {Arg(a.folderA.c_str()), Arg(a.dib), Arg(0), Arg(&a.errorOut)}},
        {"SaveDIBInGIFFormatW", 40, {Arg(a.folderW.c_str()), Arg(a.dib), Arg(0), Arg(&a.errorOut)}},
        {"PutGIFToClipboardA", 16, {Arg(HWND(nullptr)), Arg(0), Arg(a.missingA.c_str()), Arg(&a.errorOut), Arg(0)}},
        {"PutGIFToClipboardW", 41, {Arg(HWND(nullptr)), Arg(0), Arg(a.missingW.c_str()), Arg(&a.errorOut), Arg(0)}},
        {"SaveGIFFileFromClipboardA", 17, {Arg(a.folderA.c_str()), Arg(&a.errorOut), Arg(0)}},
        {"SaveGIFFileFromClipboardW", 42, {Arg(a.folderW.c_str()), Arg(&a.errorOut), Arg(0)}},
        {"CloseGifFile", 3, {Arg(a.recordToClose)}},
    };
}

}  // namespace

TEST(ExportsStack, TheMeasureSeesAConventionMismatch) {
    const uint32_t args[] = {2, 3};
    int32_t delta = -1;
    EXPECT_EQ(5u, CallMeasured(reinterpret_cast<const void *>(&StdcallTwo), args, 2, &delta));
    EXPECT_EQ(0, delta);
    EXPECT_EQ(5u, CallMeasured(reinterpret_cast<const void *>(&CdeclTwo), args, 2, &delta));
    EXPECT_EQ(-8, delta);
}

TEST(ExportsStack, EveryExportByOrdinalRemovesItsArguments) {
    HMODULE dll = LoadLibraryW(L"wingif.dll");
    ASSERT_NE(nullptr, dll);
    Arguments arguments;
    ASSERT_NE(nullptr, arguments.record);
    std::vector<Call> calls = Calls(arguments);
    ASSERT_EQ(34u, calls.size());
    for (const Call &call : calls) {
        FARPROC byOrdinal = GetProcAddress(dll, MAKEINTRESOURCEA(call.ordinal));
        ASSERT_NE(nullptr, byOrdinal) << call.name;
        EXPECT_EQ(byOrdinal, GetProcAddress(dll, call.name)) << call.name << " is not at ordinal " << call.ordinal;
        int32_t delta = -1;
        CallMeasured(reinterpret_cast<const void *>(byOrdinal), call.args.data(), static_cast<int>(call.args.size()),
                     &delta);
        EXPECT_EQ(0, delta) << call.name << " left " << -delta << " bytes of arguments on the stack";
    }
    // Nothing was created in the missing folder.
    EXPECT_FALSE(testing_support::FileExists(arguments.folderA));
    FreeLibrary(dll);
}

#endif
