// Prints the PSNR (dB, against the source) of this library's 256-colour
// reduction next to ImageMagick's and Pillow's, for each true-colour BMP of
// the corpus. Usage: quantize_psnr [folder-with-bmp-files]
#include <dirent.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "quantize/colour_plan.h"
#include "bridge/dib/dib_format.h"

using wingif::quantize::Rgb;

namespace {

// Pixels are stored row by row without padding: pixel (x, y) is at y * width + x.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<Rgb> pixels;
};

// A file that cannot be opened gives an empty vector, which both loaders turn down through their
// minimum size checks.
std::vector<uint8_t> ReadAll(const std::string &path) {
    std::vector<uint8_t> bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return bytes;
}

bool LoadBmp(const std::string &path, Picture *picture) {
    std::vector<uint8_t> file = ReadAll(path);
    if (file.size() < wingif::dib::kFileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M') return false;
    const uint8_t *dib = file.data() + wingif::dib::kFileHeaderSize;
    wingif::dib::DibLayout layout;
    if (wingif::dib::ParseDibHeader(dib, file.size() - wingif::dib::kFileHeaderSize, &layout) != wingif::dib::kDibOk)
        return false;
    // Little-endian offset of the pixels from the start of the file. The top byte is widened to
    // uint32_t first, since shifting a promoted int by 24 would overflow from 0x80 up.
    const uint32_t bitsOffset = file[10] | (file[11] << 8) | (file[12] << 16) | (uint32_t{file[13]} << 24);
    // The layout counts from the DIB header, which starts after the file header, so that length
    // comes off: with BMP's 14-byte file header, 54 becomes 40.
    layout.pixelOffset = bitsOffset - wingif::dib::kFileHeaderSize;  // the file says where its pixels are
    picture->width = layout.width;
    picture->height = layout.height;
    picture->pixels.resize(size_t{layout.width} * layout.height);
    for (uint32_t y = 0; y < layout.height; ++y)
        wingif::dib::ReadDibRow(dib, layout, wingif::dib::DibRowAddress(dib, layout, y),
                               picture->pixels.data() + size_t{y} * layout.width);
    return true;
}

// Reads the binary PPM that the peer commands write, with one byte per sample and three per pixel.
bool LoadPpm(const std::string &path, Picture *picture) {
    std::vector<uint8_t> file = ReadAll(path);
    unsigned w, h, maxval;
    int consumed = 0;
    if (file.size() < 16 ||
        sscanf(reinterpret_cast<const char *>(file.data()), "P6 %u %u %u%n", &w, &h, &maxval, &consumed) != 3)
        return false;
    // %n gave the length of the header text, and one whitespace byte separates it from the
    // samples. For "P6", "640 480" and "255" on three lines, consumed is 14 and the samples start
    // at 15, so the file needs at least 921,615 bytes.
    const size_t start = static_cast<size_t>(consumed) + 1;
    if (maxval != 255 || file.size() < start + size_t{w} * h * 3) return false;
    picture->width = w;
    picture->height = h;
    picture->pixels.resize(size_t{w} * h);
    for (size_t i = 0; i < picture->pixels.size(); ++i)
        picture->pixels[i] = Rgb{file[start + 3 * i], file[start + 3 * i + 1], file[start + 3 * i + 2]};
    return true;
}

// Averages the squared error over all three channels of all pixels. If every channel is off by 1
// the mean is 1 and the result about 48.13 dB; off by 2 gives 4 and about 42.11 dB. Pictures of
// different sizes give -1.
double Psnr(const Picture &a, const Picture &b) {
    if (a.width != b.width || a.height != b.height) return -1;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const double dr = a.pixels[i].red - b.pixels[i].red;
        const double dg = a.pixels[i].green - b.pixels[i].green;
        const double db = a.pixels[i].blue - b.pixels[i].blue;
        sum += dr * dr + dg * dg + db * db;
    }
    const double mse = sum / (3.0 * a.pixels.size());
    // Identical pictures have no error to divide by, so 99 stands in for an infinite ratio.
    return mse == 0 ? 99.0 : 10.0 * log10(255.0 * 255.0 / mse);
}

// This library's reduction, exactly as the saves run it: one pass to plan,
// one to map.
double Ours(const Picture &source, bool dither, double *milliseconds) {
    const auto start = std::chrono::steady_clock::now();
    wingif::quantize::ColourPlanner planner;
    planner.SetDither(dither);
    // Every row has to be added before Finish, and mapping starts only after it, because the
    // palette depends on the whole picture.
    for (uint32_t y = 0; y < source.height; ++y) planner.AddRow(&source.pixels[size_t{y} * source.width], source.width);
    if (!planner.Finish()) return -1;
    // The copy supplies the dimensions; the loop below overwrites every pixel with the palette
    // colour its index selects, giving Psnr true-colour pixels on both sides.
    Picture mapped = source;
    std::vector<uint8_t> indices(source.width);
    for (uint32_t y = 0; y < source.height; ++y) {
        planner.MapRow(&source.pixels[size_t{y} * source.width], source.width, indices.data());
        for (uint32_t x = 0; x < source.width; ++x) mapped.pixels[size_t{y} * source.width + x] = planner.colours()[indices[x]];
    }
    *milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return Psnr(source, mapped);
}

// Runs a command that must leave a PPM at output, then scores it. The time covers starting the
// process, reading the BMP and writing the result, whereas Ours starts with the pixels already in
// memory, so the two times do not measure the same work. Returns -1 when the command fails or its
// output cannot be loaded.
double Peer(const Picture &source, const std::string &command, const std::string &output, double *milliseconds) {
    const auto start = std::chrono::steady_clock::now();
    if (system(command.c_str()) != 0) return -1;
    *milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Picture result;
    if (!LoadPpm(output, &result)) return -1;
    // The peers of one run share this path, so a scored result is removed before the next command
    // writes there.
    unlink(output.c_str());
    return Psnr(source, result);
}

}  // namespace

int main(int argc, char **argv) {
    const std::string folder = argc > 1 ? argv[1] : std::string(WINGIF_SHARED_DIR) + "/corpus/truecolour";
    DIR *dir = opendir(folder.c_str());
    if (!dir) { fprintf(stderr, "no folder %s\n", folder.c_str()); return 1; }
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // The match is case-sensitive, and a file named just ".bmp" is left out by the length
        // test.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0) names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order; sorting keeps the table rows in the same order from run to run.
    std::sort(names.begin(), names.end());
    // The process id keeps runs going on at the same time from overwriting each other's output.
    const std::string scratch = "/tmp/quantize_psnr_" + std::to_string(getpid()) + ".ppm";
    printf("| image | wingif | wingif dithered | ImageMagick +dither | ImageMagick dithered | Pillow quantize(256) |\n");
    printf("|---|---|---|---|---|---|\n");
    for (const std::string &name : names) {
        Picture source;
        const std::string path = folder + "/" + name;
        // An unreadable picture gets a row of its own and the run goes on; it does not change the
        // exit status.
        if (!LoadBmp(path, &source)) { printf("| %s | unreadable |\n", name.c_str()); continue; }
        double tOurs, tOursDither, tPlain, tDither, tPillow;
        const double ours = Ours(source, false, &tOurs);
        const double oursDither = Ours(source, true, &tOursDither);
        // In ImageMagick +dither turns dithering off. The next command omits the option and so
        // gets the default, which dithers. The ppm: prefix fixes the output format.
        const double plain = Peer(source, "/usr/bin/convert '" + path + "' +dither -colors 256 ppm:" + scratch, scratch, &tPlain);
        const double dither = Peer(source, "/usr/bin/convert '" + path + "' -colors 256 ppm:" + scratch, scratch, &tDither);
        // quantize(256) yields a palette image, so it is converted back to RGB before saving,
        // which gives LoadPpm three samples per pixel.
        const double pillow = Peer(source,
                                   "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                   "Image.open(sys.argv[1]).convert('RGB').quantize(256).convert('RGB').save(sys.argv[2], 'PPM')\" '" +
                                       path + "' " + scratch,
                                   scratch, &tPillow);
        // A method that failed shows as -1.00. Times are printed only for the undithered wingif
        // and ImageMagick columns.
        printf("| %s %ux%u | %.2f (%.0f ms) | %.2f | %.2f (%.0f ms) | %.2f | %.2f |\n", name.c_str(), source.width,
               source.height, ours, tOurs, oursDither, plain, tPlain, dither, pillow);
    }
    return 0;
}
