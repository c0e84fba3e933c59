// Load timings under Wine beside a peer in the same run: LoadGIFIntoDIBW
// and LoadGIFIntoBitmapW against DecodeGifImage into a callback that does
// nothing (the load's own overhead) and against stb_image decoding the
// same first image from memory. Prints medians and ratios; not a test.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#include WINGIF_STB_IMAGE

#include "test_files.h"
#include "wingif.h"

namespace {

// Seconds from an arbitrary start, so only differences between two calls mean anything. The
// frequency is fixed while the system runs and is asked for once.
double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Needs at least one run, as an empty list has no middle element. With 15 runs the sorted index is
// 7, the true middle, so a few slow runs do not shift the result as they would a mean.
template <typename F>
double MedianSeconds(int runs, F f) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = Now();
        f();
        times.push_back(Now() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int WINAPI Discard(BYTE *, int, void *) { return 0; }

}  // namespace

int main() {
    const std::string corpus = testing_support::CorpusDir();
    if (corpus.empty()) {
        std::printf("corpus absent\n");
        return 0;
    }
    const char *names[] = {"/wuffs/harvesters.gif", "/wuffs/hibiscus.regular.gif", "/wuffs/hippopotamus.interlaced.gif",
                           "/giflib/treescap-interlaced.gif", "/wuffs/gifplayer-muybridge.gif"};
    std::printf("%-36s %10s %10s %10s %10s %8s %8s\n", "file (first image)", "DIB ms", "bitmap ms", "decode ms", "stb ms",
                "DIB/stb", "DIB/dec");
    for (const char *name : names) {
        const std::string path = corpus + name;
        testing_support::Bytes bytes;
        // stb_image gets these bytes from memory, so its time contains no file access, unlike the
        // library's calls. A file that cannot be read is left out of the table.
        if (!testing_support::ReadFileBytes(path, &bytes)) continue;
        const testing_support::WideString wide = testing_support::Widen(path);
        const int runs = 15;
        int code = 0;
        // Freeing the result is part of the measured time, here and for the bitmap and stb_image.
        const double dib = MedianSeconds(runs, [&] { GlobalFree(LoadGIFIntoDIBW(wide.c_str(), 0, &code)); });
        const double bitmap = MedianSeconds(runs, [&] { DeleteObject(LoadGIFIntoBitmapW(wide.c_str(), 0, &code)); });
        // Opening and closing are timed too, because the loads also start from a path. The
        // difference to them is then the cost of building the DIB or bitmap.
        const double decode = MedianSeconds(runs, [&] {
            HGLOBAL gif = OpenGifFileW(wide.c_str(), GIF_OPEN_READ);
            DecodeGifImage(gif, 0, nullptr, Discard, 0);
            CloseGifFile(gif);
        });
        bool stbDecoded = true;
        const double stb = MedianSeconds(runs, [&] {
            int w, h, n;
            stbi_uc *pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 0);
            stbDecoded = pixels != nullptr;
            stbi_image_free(pixels);
        });
        // The time of a refused file says nothing about decoding speed, so the row is printed
        // without ratios.
        if (!stbDecoded) {
            std::printf("%-36s %10.3f %10.3f %10.3f %10s\n", name, dib * 1e3, bitmap * 1e3, decode * 1e3, "refused");
            continue;
        }
        // Both ratios have the DIB load on top: 2.00 means that it takes twice as long as the
        // peer.
        std::printf("%-36s %10.3f %10.3f %10.3f %10.3f %8.2f %8.2f\n", name, dib * 1e3, bitmap * 1e3, decode * 1e3, stb * 1e3,
                    dib / stb, dib / decode);
    }
    return 0;
}
