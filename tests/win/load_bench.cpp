// Load timings under Wine beside a peer in the same run: LoadGIFIntoDIBW
// and LoadGIFIntoBitmapW against DecodeGifImage into a callback that does
// nothing (the load's own overhead) and against stb_image decoding the
// same first image from memory; and the first frame as BGRA: the
// companion library (WgxOpenFileW, a renderer, WgxRenderFrame) against
// LoadGIFIntoDIBW and a plain loop from the DIB's palette to BGRA.
// Prints medians and ratios; not a test.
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
#include "wingifx.h"

namespace {

// Seconds on the performance counter. The static's initialiser asks for the frequency on the first
// call alone, so later calls pay just for the counter. The zero point is arbitrary: use the
// difference of two calls.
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

// Times each call of f by itself, sorts the times and takes the middle one, so a slow first run or
// a brief stall does not move the result. With 15 runs that is index 7; an even count gives the
// upper of the two middle times. runs must be at least 1, as an empty vector has no middle.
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

// Returning 0 lets the decode go on; another value would end it with that value as the thread's
// code.
int WINAPI Discard(BYTE *, int, void *) { return 0; }

// A packed DIB of 1, 4 or 8 bits a pixel (bottom-up) as top-down BGRA.
void DibToBgra(HGLOBAL dib, std::vector<uint32_t> *bgra) {
    // A null handle from a failed load gives a null pointer here, and bgra keeps what it held.
    const auto *header = static_cast<const BITMAPINFOHEADER *>(GlobalLock(dib));
    if (!header) return;
    const int width = header->biWidth, height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    const int bits = header->biBitCount;
    // biClrUsed of 0 stands for a full palette, 16 entries at 4 bits. The pixels start right
    // behind the palette, so a wrong count would shift the whole image.
    const uint32_t colours = header->biClrUsed ? header->biClrUsed : 1u << bits;
    // An RGBQUAD lies in memory as blue, green, red, reserved: read as a little-endian uint32_t it
    // is already BGRA, and just the alpha has to be set.
    const auto *palette = reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(header) + header->biSize);
    const uint8_t *pixels = reinterpret_cast<const uint8_t *>(palette + colours);
    // Rows are padded to whole 32-bit words: 5 pixels at 4 bits are 20 bits, (20 + 31) / 32 = 1
    // word, 4 bytes.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    bgra->resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // A positive height means the last row is stored first, so y = 0 reads stored row height -
        // 1.
        const uint8_t *row = pixels + stride * static_cast<size_t>(header->biHeight < 0 ? y : height - 1 - y);
        uint32_t *out = bgra->data() + static_cast<size_t>(y) * width;
        if (bits == 8) {
            for (int x = 0; x < width; ++x) out[x] = palette[row[x]] | 0xFF000000u;
        } else {
            // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 takes byte 1 shifted
            // by 4, and x = 3 the same byte shifted by 0.
            const int perByte = 8 / bits, mask = (1 << bits) - 1;
            for (int x = 0; x < width; ++x)
                out[x] = palette[(row[x / perByte] >> ((perByte - 1 - x % perByte) * bits)) & mask] | 0xFF000000u;
        }
    }
    GlobalUnlock(dib);
}

// The first frame through the companion library, into a caller's buffer.
bool WingifxFirstFrame(const testing_support::WideString &path, std::vector<uint32_t> *bgra) {
    WgxDocument *doc = nullptr;
    DWORD systemError = 0;
    if (WgxOpenFileW(path.c_str(), &doc, &systemError) != WGX_OK) return false;
    WgxDocumentInfo info = {sizeof info};
    WgxRenderer *renderer = nullptr;
    // If the first call fails the second is not made and renderer stays null, which the cleanup
    // below checks.
    bool ok = WgxGetDocumentInfo(doc, &info) == WGX_OK && WgxCreateRenderer(doc, &renderer) == WGX_OK;
    if (ok) {
        bgra->resize(static_cast<size_t>(info.canvasWidth) * info.canvasHeight);
        // The row stride and the buffer size are both in bytes, 4 to a pixel.
        ok = WgxRenderFrame(renderer, 0, bgra->data(), static_cast<ptrdiff_t>(info.canvasWidth) * 4, bgra->size() * 4) == WGX_OK;
    }
    if (renderer) WgxDestroyRenderer(renderer);
    WgxCloseDocument(doc);
    return ok;
}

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
        if (!testing_support::ReadFileBytes(path, &bytes)) continue;
        const testing_support::WideString wide = testing_support::Widen(path);
        const int runs = 15;
        int code = 0;
        const double dib = MedianSeconds(runs, [&] { GlobalFree(LoadGIFIntoDIBW(wide.c_str(), 0, &code)); });
        const double bitmap = MedianSeconds(runs, [&] { DeleteObject(LoadGIFIntoBitmapW(wide.c_str(), 0, &code)); });
        // Opening and closing are timed too, since the loads above also start from a path.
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
        // A refused file has no decode time to compare with, so its row goes without ratios.
        if (!stbDecoded) {
            std::printf("%-36s %10.3f %10.3f %10.3f %10s\n", name, dib * 1e3, bitmap * 1e3, decode * 1e3, "refused");
            continue;
        }
        std::printf("%-36s %10.3f %10.3f %10.3f %10.3f %8.2f %8.2f\n", name, dib * 1e3, bitmap * 1e3, decode * 1e3, stb * 1e3,
                    dib / stb, dib / decode);
    }
    std::printf("\n%-36s %14s %12s %8s\n", "file (first frame as BGRA)", "DIB + loop ms", "wingifx ms", "ratio");
    for (const char *name : names) {
        const std::string path = corpus + name;
        const testing_support::WideString wide = testing_support::Widen(path);
        std::vector<uint32_t> bgra;
        int code = 0;
        const int runs = 15;
        double viaDib = 0, viaWingifx = 0;
        // Alternated, so that a busy phase of the machine falls on both.
        std::vector<double> dibTimes, wingifxTimes;
        for (int i = 0; i < runs; ++i) {
            // With one run the median is that run's own time; the medians over all rounds are
            // taken below.
            dibTimes.push_back(MedianSeconds(1, [&] {
                HGLOBAL dib = LoadGIFIntoDIBW(wide.c_str(), 0, &code);
                DibToBgra(dib, &bgra);
                GlobalFree(dib);
            }));
            wingifxTimes.push_back(MedianSeconds(1, [&] { WingifxFirstFrame(wide, &bgra); }));
        }
        std::sort(dibTimes.begin(), dibTimes.end());
        std::sort(wingifxTimes.begin(), wingifxTimes.end());
        viaDib = dibTimes[runs / 2];
        viaWingifx = wingifxTimes[runs / 2];
        // Here the companion library is on top of the ratio: 2 ms against 4 ms prints 0.50x, so
        // below 1 it is the faster.
        std::printf("%-36s %14.3f %12.3f %7.2fx\n", name, viaDib * 1e3, viaWingifx * 1e3, viaWingifx / viaDib);
    }
    return 0;
}
