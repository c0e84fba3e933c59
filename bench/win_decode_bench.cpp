// Decode speed through the DLL, for the 32-bit build under Wine: each GIF
// named on the command line is opened and its first image decoded into a
// no-op row callback, repeatedly for about half a second, three times;
// the best round is printed as MB/s of colour indices.
//
//   win_decode_bench.exe file.gif...      prints "name<TAB>MB/s" per file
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

}  // namespace

int wmain(int argc, wchar_t **argv) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        HGLOBAL gif = OpenGifFileW(argv[i], 0);
        GifLocalInfo local = {};
        if (!gif || !GetGifLocalInfo(gif, 0, &local)) {
            std::fwprintf(stderr, L"%ls: cannot open (code %d)\n", argv[i], GifError());
            if (gif) CloseGifFile(gif);
            ++failures;
            continue;
        }
        const double megabytes = static_cast<double>(local.width) * local.height / 1e6;
        double best = 0;
        bool ok = true;
        for (int round = 0; round < kRounds && ok; ++round) {
            LARGE_INTEGER start, now;
            QueryPerformanceCounter(&start);
            long iterations = 0;
            do {
                ok = DecodeGifImage(gif, 0, nullptr, IgnoreRow, 0) != FALSE;
                ++iterations;
                QueryPerformanceCounter(&now);
            } while (ok && Seconds(start, now, frequency) < kRoundSeconds);
            double rate = megabytes * iterations / Seconds(start, now, frequency);
            if (rate > best) best = rate;
        }
        CloseGifFile(gif);
        if (!ok) {
            std::fwprintf(stderr, L"%ls: decode failed (code %d)\n", argv[i], GifError());
            ++failures;
            continue;
        }
        const wchar_t *name = std::wcsrchr(argv[i], L'\\');
        const wchar_t *slash = std::wcsrchr(argv[i], L'/');
        if (slash > name) name = slash;
        std::wprintf(L"%ls\t%.1f\n", name ? name + 1 : argv[i], best);
    }
    return failures == 0 ? 0 : 1;
}
