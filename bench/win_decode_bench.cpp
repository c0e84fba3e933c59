// Speed through the DLL, for the 32-bit build under Wine. For each GIF
// named on the command line, three figures, each the best of three rounds
// of about half a second:
//   decode: the first image decoded into a no-op row callback, the file
//           opened once (MB/s of colour indices);
//   caller: OpenGifFileW + DecodeGifImage of every image + CloseGifFile,
//           as an application does it (MB/s of the indices of all images);
//   open:   OpenGifFileW + CloseGifFile alone (ms a call).
//
//   win_decode_bench.exe file.gif...   prints "name<TAB>decode<TAB>caller<TAB>open" per file
#include <windows.h>

#include "wingif.h"

#include <cstdio>
#include <cwchar>

namespace {

int WINAPI IgnoreRow(BYTE *, int, void *) { return 0; }

constexpr double kRoundSeconds = 0.5;
constexpr int kRounds = 3;

double Seconds(const LARGE_INTEGER &from, const LARGE_INTEGER &to, const LARGE_INTEGER &frequency) {
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The shortest time of one run of step over kRounds rounds; negative when
// a run fails.
template <typename Step>
double BestSeconds(Step step) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    double best = 0;
    for (int round = 0; round < kRounds; ++round) {
        LARGE_INTEGER start, now;
        QueryPerformanceCounter(&start);
        long iterations = 0;
        do {
            if (!step()) return -1;
            ++iterations;
            QueryPerformanceCounter(&now);
        } while (Seconds(start, now, frequency) < kRoundSeconds);
        const double each = Seconds(start, now, frequency) / iterations;
        if (round == 0 || each < best) best = each;
    }
    return best;
}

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
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        const wchar_t *path = argv[i];
        HGLOBAL gif = OpenGifFileW(path, GIF_OPEN_READ);
        GifGlobalInfo global = {};
        GifLocalInfo local = {};
        if (!gif || !GetGifGlobalInfo(gif, &global) || !GetGifLocalInfo(gif, 0, &local)) {
            std::fwprintf(stderr, L"%ls: cannot open (code %d)\n", path, GifError());
            if (gif) CloseGifFile(gif);
            ++failures;
            continue;
        }
        double allMegabytes = 0;
        for (int image = 0; image < global.imageCount; ++image) {
            GifLocalInfo each = {};
            GetGifLocalInfo(gif, image, &each);
            allMegabytes += static_cast<double>(each.width) * each.height / 1e6;
        }
        const double firstMegabytes = static_cast<double>(local.width) * local.height / 1e6;
        const double decode = BestSeconds([&] { return DecodeGifImage(gif, 0, nullptr, IgnoreRow, 0) != FALSE; });
        CloseGifFile(gif);
        const double caller = BestSeconds([&] { return DecodeEveryImage(path); });
        const double open = BestSeconds([&] {
            HGLOBAL opened = OpenGifFileW(path, GIF_OPEN_READ);
            CloseGifFile(opened);
            return opened != nullptr;
        });
        if (decode < 0 || caller < 0 || open < 0) {
            std::fwprintf(stderr, L"%ls: decode failed (code %d)\n", path, GifError());
            ++failures;
            continue;
        }
        const wchar_t *name = std::wcsrchr(path, L'\\');
        const wchar_t *slash = std::wcsrchr(path, L'/');
        if (slash > name) name = slash;
        std::wprintf(L"%ls\t%.1f\t%.1f\t%.3f\n", name ? name + 1 : path, firstMegabytes / decode, allMegabytes / caller,
                     open * 1e3);
    }
    return failures == 0 ? 0 : 1;
}
