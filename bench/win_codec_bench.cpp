// Speed through the DLL under Wine (built for x86 and x64 alike). For each
// GIF named on the command line, each figure the best of three rounds of
// about half a second:
//   caller: OpenGifFileW + DecodeGifImage of every image + CloseGifFile,
//           as an application does it (MB/s of the indices of all images);
//   open:   OpenGifFileW + CloseGifFile alone (ms a call);
//   decode: the first image decoded into a no-op row callback, the file
//           opened once (MB/s of colour indices);
//   encode: the first image's rows (decoded once into memory) encoded into
//           a new single-image file (MB/s).
//
//   win_codec_bench.exe OUT_DIR file.gif...
//     prints "name<TAB>decode<TAB>encode<TAB>caller<TAB>open" per file; the
//     encoded files are written into OUT_DIR (which must exist) and deleted.
#include <windows.h>

#include "wingif.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr double kRoundSeconds = 0.5;
constexpr int kRounds = 3;

int WINAPI IgnoreRow(BYTE *, int, void *) { return 0; }

// The decoded rows of one image, packed as the callbacks see them, with
// the 16 spare bytes a callback's row may be touched past its end.
struct Rows {
    size_t rowBytes = 0;
    int height = 0;
    std::vector<BYTE> bytes;
    BYTE *Row(int row) { return bytes.data() + static_cast<size_t>(row) * rowBytes; }
};

int WINAPI StoreRow(BYTE *line, int row, void *context) {
    auto *rows = static_cast<Rows *>(context);
    if (row < 0 || row >= rows->height) return GIF_ERR_INDEX;
    std::memcpy(rows->Row(row), line, rows->rowBytes);
    return 0;
}

int WINAPI SupplyRow(BYTE *line, int row, void *context) {
    auto *rows = static_cast<Rows *>(context);
    if (row < 0 || row >= rows->height) return GIF_ERR_INDEX;
    std::memcpy(line, rows->Row(row), rows->rowBytes);
    return 0;
}

double Seconds(const LARGE_INTEGER &from, const LARGE_INTEGER &to, const LARGE_INTEGER &frequency) {
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Best MB/s of kRounds rounds of step(), or 0 when a step fails.
template <typename Step>
double BestRate(double megabytes, const LARGE_INTEGER &frequency, Step step) {
    double best = 0;
    for (int round = 0; round < kRounds; ++round) {
        LARGE_INTEGER start, now;
        QueryPerformanceCounter(&start);
        long iterations = 0;
        do {
            if (!step()) return 0;
            ++iterations;
            QueryPerformanceCounter(&now);
        } while (Seconds(start, now, frequency) < kRoundSeconds);
        double rate = megabytes * iterations / Seconds(start, now, frequency);
        if (rate > best) best = rate;
    }
    return best;
}

int DepthOf(int bits) { return bits <= 1 ? 1 : bits <= 4 ? 4 : 8; }

bool DecodeEveryImage(const wchar_t *path) {
    HGLOBAL gif = OpenGifFileW(path, GIF_OPEN_READ);
    if (!gif) return false;
    GifGlobalInfo global;
    GetGifGlobalInfo(gif, &global);
    bool ok = true;
    for (int i = 0; i < global.imageCount && ok; ++i) ok = DecodeGifImage(gif, i, nullptr, IgnoreRow, 0) != FALSE;
    CloseGifFile(gif);
    return ok;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc < 2) {
        std::fwprintf(stderr, L"usage: win_codec_bench OUT_DIR file.gif...\n");
        return 2;
    }
    const std::wstring outDir = argv[1];
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        HGLOBAL gif = OpenGifFileW(argv[i], GIF_OPEN_READ);
        GifGlobalInfo global = {};
        GifLocalInfo local = {};
        if (!gif || !GetGifGlobalInfo(gif, &global) || !GetGifLocalInfo(gif, 0, &local)) {
            std::fwprintf(stderr, L"%ls: cannot open (code %d)\n", argv[i], GifError());
            if (gif) CloseGifFile(gif);
            ++failures;
            continue;
        }
        const double megabytes = static_cast<double>(local.width) * local.height / 1e6;
        double allMegabytes = 0;
        for (int image = 0; image < global.imageCount; ++image) {
            GifLocalInfo each = {};
            GetGifLocalInfo(gif, image, &each);
            allMegabytes += static_cast<double>(each.width) * each.height / 1e6;
        }
        const double decode = BestRate(megabytes, frequency, [&] { return DecodeGifImage(gif, 0, nullptr, IgnoreRow, 0) != FALSE; });

        Rows rows;
        rows.height = local.height;
        rows.rowBytes = (static_cast<size_t>(DepthOf(local.hasColorMap ? local.bitsPerPixel : global.bitsPerPixel)) * local.width + 7) / 8;
        rows.bytes.assign(rows.rowBytes * static_cast<size_t>(local.height) + 16, 0);
        const bool decoded = DecodeGifImage(gif, 0, &rows, StoreRow, 0) != FALSE;
        CloseGifFile(gif);

        const wchar_t *name = std::wcsrchr(argv[i], L'\\');
        const wchar_t *slash = std::wcsrchr(argv[i], L'/');
        if (slash > name) name = slash;
        name = name ? name + 1 : argv[i];

        // The same image as the only one of a new file.
        global.imageCount = 1;
        local.left = 0;
        local.top = 0;
        global.screenWidth = local.width;
        global.screenHeight = local.height;
        const std::wstring out = outDir + L"\\" + name;
        const double encode = !decoded ? 0 : BestRate(megabytes, frequency, [&] {
            HGLOBAL target = OpenGifFileW(out.c_str(), GIF_OPEN_CREATE);
            bool ok = target && DefineGifGlobalInfo(target, &global) && DefineGifLocalInfo(target, 0, &local) &&
                      EncodeGifImage(target, 0, &rows, SupplyRow, 0);
            if (target) CloseGifFile(target);
            DeleteFileW(out.c_str());
            return ok;
        });
        const double caller = BestRate(allMegabytes, frequency, [&] { return DecodeEveryImage(argv[i]); });
        // Opens a second: 1 / that is ms an open.
        const double opens = BestRate(1e-3, frequency, [&] {
            HGLOBAL opened = OpenGifFileW(argv[i], GIF_OPEN_READ);
            CloseGifFile(opened);
            return opened != nullptr;
        });
        if (decode == 0 || encode == 0 || caller == 0 || opens == 0) {
            std::fwprintf(stderr, L"%ls: %ls failed (code %d)\n", argv[i], decode == 0 ? L"decode" : encode == 0 ? L"encode" : L"open", GifError());
            ++failures;
            continue;
        }
        std::wprintf(L"%ls\t%.1f\t%.1f\t%.1f\t%.4f\n", name, decode, encode, caller, 1.0 / opens);
    }
    return failures == 0 ? 0 : 1;
}
