// The frames of a benchmark sequence (make_sequences.py, make_pan_zoom.py:
// frame000.ppm... in a folder) and the measures of a GIF made of them:
// PSNR and SSIM of each frame as a browser composites the GIF, and
// shimmer, the share of the pixels static in the source that change on
// screen from one frame to the next.
#pragma once

#include <math.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Frames {
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> rgb;   // R G B a pixel
};

inline bool ReadPpm(const std::string &path, Frames *frames) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    int w = 0, h = 0, max = 0;
    const bool ok = fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && max == 255 && fgetc(f) != EOF;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    const bool read = ok && fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
    fclose(f);
    if (!read) return false;
    frames->width = w, frames->height = h;
    frames->rgb.push_back(std::move(rgb));
    return true;
}

// Every frameNNN.ppm of dir, from 000 on.
inline Frames ReadFrames(const std::string &dir) {
    Frames frames;
    for (int f = 0;; ++f) {
        char name[32];
        snprintf(name, sizeof name, "/frame%03d.ppm", f);
        if (!ReadPpm(dir + name, &frames)) break;
    }
    return frames;
}

// got: 0xAARRGGBB words of a composited frame.
inline double Psnr(const std::vector<uint32_t> &got, const std::vector<uint8_t> &rgb) {
    double sum = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const double dr = double((got[i] >> 16) & 0xFF) - rgb[3 * i];
        const double dg = double((got[i] >> 8) & 0xFF) - rgb[3 * i + 1];
        const double db = double(got[i] & 0xFF) - rgb[3 * i + 2];
        sum += dr * dr + dg * dg + db * db;
    }
    const double mse = sum / (3.0 * got.size());
    return mse == 0 ? 99.0 : 10 * log10(255.0 * 255.0 / mse);
}

// SSIM of the luma (BT.601), over 8 x 8 windows without overlap.
inline double Ssim(const std::vector<uint32_t> &got, const std::vector<uint8_t> &rgb, int width, int height) {
    const double c1 = 6.5025, c2 = 58.5225;   // (0.01 * 255)^2, (0.03 * 255)^2
    double total = 0;
    int windows = 0;
    for (int wy = 0; wy + 8 <= height; wy += 8)
        for (int wx = 0; wx + 8 <= width; wx += 8) {
            double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            for (int y = wy; y < wy + 8; ++y)
                for (int x = wx; x < wx + 8; ++x) {
                    const size_t i = static_cast<size_t>(y) * width + x;
                    const double a = 0.299 * ((got[i] >> 16) & 0xFF) + 0.587 * ((got[i] >> 8) & 0xFF) + 0.114 * (got[i] & 0xFF);
                    const double b = 0.299 * rgb[3 * i] + 0.587 * rgb[3 * i + 1] + 0.114 * rgb[3 * i + 2];
                    sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b;
                }
            const double n = 64, ma = sa / n, mb = sb / n;
            const double va = saa / n - ma * ma, vb = sbb / n - mb * mb, cov = sab / n - ma * mb;
            total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    return windows ? total / windows : 1.0;
}

// Of the pixels that do not change from one source frame to the next, the
// share whose colour on screen changes.
inline double Shimmer(const std::vector<std::vector<uint32_t>> &shown, const Frames &source) {
    uint64_t still = 0, changed = 0;
    for (size_t f = 1; f < shown.size() && f < source.rgb.size(); ++f)
        for (size_t i = 0; i < shown[f].size(); ++i) {
            const uint8_t *a = &source.rgb[f][3 * i], *b = &source.rgb[f - 1][3 * i];
            if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) continue;
            ++still;
            changed += shown[f][i] != shown[f - 1][i];
        }
    return still ? double(changed) / still : 0.0;
}

}  // namespace bench
