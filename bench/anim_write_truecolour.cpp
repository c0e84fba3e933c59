// The animation writer on a generated true-colour animation (frames of a
// photograph panned and zoomed, made by make_pan_zoom.py as PPM files),
// beside ImageMagick (convert, default and -layers optimize), ffmpeg
// (palettegen/paletteuse) and libimagequant (each frame quantised and
// remapped by it, written whole by giflib, and the same indices given to
// this writer), in one run: size, PSNR per frame against the source
// frames (decoded by giflib, composited) and frames per second of
// encoding, the median of interleaved rounds. Run it pinned to one core
// (taskset); the peers' processes inherit the pinning.
// Usage: anim_write_truecolour FRAME_DIR [ROUNDS]
#include "giflib_peer.h"
#include "giflib_render.h"

#include <libimagequant.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sequence_wingifx.h"
#include "test_files.h"
#include "wingifx/animation_writer.h"

using namespace wingif::wingifx;
using Clock = std::chrono::steady_clock;

namespace {

using bench::kDelay;

using bench::Frames;

// Gives -1 when the file cannot be examined, which keeps an output that was never written apart
// from an empty one.
long FileSize(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Wall time on a steady clock, so a change of the system time cannot distort it. For the peers it
// includes starting the shell and the tool, since system() waits for both.
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Ours: BGRA frames into a new file.
bool WriteOurs(const Frames &frames, const std::string &out, bool dither) {
    // Settings other than dithering stay at the writer's defaults here, so the two contenders that
    // come through this function differ in dithering alone.
    WriterSettings settings;
    settings.dither = dither;
    return bench::WriteWithWingifx(frames, out, settings);
}

// libimagequant's colours and remapping for each frame; the frames are
// written whole by giflib (wholeFrames) or given to this writer as
// indices with their table.
bool WriteLibimagequant(const Frames &frames, const std::string &out, bool wholeFrames, int speed, float dither) {
    ::unlink(out.c_str());
    const int w = frames.width, h = frames.height;
    // One of gif and writer is set up below and the other stays null; the frame loop and the
    // closing step test gif to tell which path they are on.
    int error = 0;
    GifFileType *gif = nullptr;
    std::unique_ptr<AnimationWriter> writer;
    if (wholeFrames) {
        gif = EGifOpenFileName(out.c_str(), true, &error);
        if (!gif) return false;
        // The version has to be chosen before the screen descriptor, because giflib writes the
        // file's signature together with it. The extensions used below belong to GIF89a.
        EGifSetGifVersion(gif, true);
        // No global colour table: each frame brings its own.
        if (EGifPutScreenDesc(gif, w, h, 8, 0, nullptr) != kGiflibOk) return false;
        // The looping sub-block: its identifier 1, then the repeat count as two little-endian
        // bytes. A count of 0 means forever, matching kRepeatForever on the other path.
        const uint8_t loop[3] = {1, 0, 0};
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
        EGifPutExtensionBlock(gif, 3, loop);
        EGifPutExtensionTrailer(gif);
    } else {
        // The output is created as a new file; the unlink above has cleared what the previous
        // round left under the same name.
        auto sink = std::make_unique<FileSink>();
        if (sink->Open(testing_support::Widen(out).c_str(), FileCreate::kNew) != WriteStatus::kOk) return false;
        WriterSettings settings;
        settings.width = w;
        settings.height = h;
        settings.repetitions = wingif::kRepeatForever;
        if (AnimationWriter::Create(std::move(sink), settings, &writer) != WriteStatus::kOk) return false;
    }
    // Both buffers serve all frames in turn. The cast comes first so that the whole product is
    // computed in size_t rather than int.
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4), indices(static_cast<size_t>(w) * h);
    for (const std::vector<uint8_t> &rgb : frames.rgb) {
        // Spreads three bytes a pixel to four, fully opaque: pixel 2 is read from bytes 6 to 8 and
        // written to bytes 8 to 11.
        for (size_t i = 0, n = rgb.size() / 3; i < n; ++i) {
            rgba[4 * i] = rgb[3 * i], rgba[4 * i + 1] = rgb[3 * i + 1], rgba[4 * i + 2] = rgb[3 * i + 2];
            rgba[4 * i + 3] = 255;
        }
        // A fresh set of libimagequant objects for each frame, so every frame gets a palette of
        // its own and nothing carries over from the one before.
        liq_attr *attr = liq_attr_create();
        liq_set_speed(attr, speed);
        // The image refers to rgba instead of copying it, so the buffer must stay unchanged until
        // the image is destroyed at the end of this turn.
        liq_image *image = liq_image_create_rgba(attr, rgba.data(), w, h, 0);
        liq_result *result = nullptr;
        if (liq_image_quantize(image, attr, &result) != LIQ_OK) return false;
        liq_set_dithering_level(result, dither);
        // Remapping comes before the palette is fetched: libimagequant may still adjust the
        // colours while remapping, and a palette taken earlier might not match the indices.
        liq_write_remapped_image(result, image, indices.data(), indices.size());
        const liq_palette *palette = liq_get_palette(result);
        bool ok = true;
        if (gif) {
            // giflib wants a power of two as table size, so the table has 256 entries whatever the
            // palette holds: with 200 colours, the last 56 stay black and no pixel uses them.
            GifColorType colours[256] = {};
            for (unsigned i = 0; i < palette->count; ++i)
                colours[i] = GifColorType{palette->entries[i].r, palette->entries[i].g, palette->entries[i].b};
            ColorMapObject *map = GifMakeMapObject(256, colours);
            // Zeroed, so the disposal is left unspecified. That is enough here, as each frame is
            // opaque and covers the whole canvas.
            GraphicsControlBlock control{};
            control.DelayTime = kDelay;
            control.TransparentColor = NO_TRANSPARENT_COLOR;
            GifByteType extension[4];
            EGifGCBToExtension(&control, extension);
            // The control extension applies to the image that follows it, so it goes first. A
            // failure in either skips the rows but still reaches the clean-up below.
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == kGiflibOk &&
                 EGifPutImageDesc(gif, 0, 0, w, h, false, map) == kGiflibOk;
            for (int y = 0; ok && y < h; ++y) ok = EGifPutLine(gif, indices.data() + static_cast<size_t>(y) * w, w) == kGiflibOk;
            GifFreeMapObject(map);
        } else {
            // The writer's table has four bytes an entry, blue first: r 10, g 20, b 30 is stored
            // as 30, 20, 10, 0. The palette's real count is passed along, not 256.
            uint8_t table[256 * 4] = {};
            for (unsigned i = 0; i < palette->count; ++i) {
                table[4 * i] = palette->entries[i].b, table[4 * i + 1] = palette->entries[i].g;
                table[4 * i + 2] = palette->entries[i].r;
            }
            FrameSettings frame;
            frame.delay = kDelay;
            ok = writer->AddIndexed(indices.data(), w, h, w, table, static_cast<int>(palette->count), -1, frame) ==
                 WriteStatus::kOk;
        }
        // Released before ok is examined, so a failed frame frees its libimagequant objects too.
        liq_result_destroy(result);
        liq_image_destroy(image);
        liq_attr_destroy(attr);
        if (!ok) return false;
    }
    // The file is complete only after this step, which is why its status decides the result.
    if (gif) return EGifCloseFile(gif, &error) == kGiflibOk;
    return writer->Finish() == WriteStatus::kOk;
}

// One encoder in the comparison. write produces the file and is run once a round, seconds gains
// one entry each time, and ok stays false once any round has failed.
struct Contender {
    std::string name;
    std::function<bool(const std::string &out)> write;
    std::vector<double> seconds;
    long size = 0;
    double meanPsnr = 0, minPsnr = 0;
    bool ok = true;
};

using bench::Psnr;

}  // namespace

// Encodes the same frames with each contender, then decodes the last round's files and prints the
// table. Returns 2 for bad usage and 1 without frames; a contender that fails gets a "failed" row
// and does not change the exit code.
int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s FRAME_DIR [ROUNDS]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const int rounds = argc > 2 ? atoi(argv[2]) : 3;
    Frames frames;
    // The numbering must start at 000 and have no gaps, as the first name that cannot be read ends
    // the sequence: with 000 to 002 and 004, three frames are loaded.
    for (int f = 0;; ++f) {
        char name[32];
        snprintf(name, sizeof name, "/frame%03d.ppm", f);
        if (!bench::ReadPpm(dir + name, &frames)) break;
    }
    if (frames.rgb.empty()) {
        fprintf(stderr, "no frames in %s\n", dir.c_str());
        return 1;
    }
    const std::string work = testing_support::TempPath("anim-truecolour");
    ::mkdir(work.c_str(), 0755);
    // The quotes end before the file name. ffmpeg expands %03d itself, while the star in ppmGlob
    // has to stay unquoted for the shell to expand it.
    const std::string inputs = "'" + dir + "'/frame%03d.ppm";
    const std::string ppmGlob = "'" + dir + "'/frame*.ppm";
    // A tool that is not installed makes the shell return a non-zero status, so it shows up as a
    // failed contender.
    auto shell = [](const std::string &command) { return system((command + " >/dev/null 2>&1").c_str()) == 0; };
    // The lambdas hold references to locals of main, which outlive them. The plain wingifx entry
    // must stay first: the report takes index 0 as its baseline.
    std::vector<Contender> contenders = {
        {"wingifx", [&](const std::string &out) { return WriteOurs(frames, out, false); }},
        {"wingifx, dithered", [&](const std::string &out) { return WriteOurs(frames, out, true); }},
        {"ImageMagick convert", [&](const std::string &out) {
             return shell("convert -delay " + std::to_string(kDelay) + " -loop 0 " + ppmGlob + " " + out);
         }},
        {"ImageMagick convert -layers optimize", [&](const std::string &out) {
             return shell("convert -delay " + std::to_string(kDelay) + " -loop 0 " + ppmGlob + " -layers optimize " + out);
         }},
        {"ffmpeg palettegen/paletteuse", [&](const std::string &out) {
             // 25 frames a second is a delay of 4 hundredths. The frames are split because they
             // are needed twice: one copy yields a single palette for the whole sequence, the
             // other is mapped to it.
             return shell("ffmpeg -y -framerate 25 -i " + inputs +
                          " -vf 'split[a][b];[a]palettegen[p];[b][p]paletteuse' -loop 0 " + out);
         }},
        {"libimagequant (speed 4, dithered) + giflib", [&](const std::string &out) {
             return WriteLibimagequant(frames, out, true, 4, 1.0f);
         }},
        {"libimagequant (speed 1, no dither) + giflib", [&](const std::string &out) {
             return WriteLibimagequant(frames, out, true, 1, 0.0f);
         }},
        {"libimagequant (speed 1, no dither) + wingifx", [&](const std::string &out) {
             // Same quantiser settings as the entry above, so the two differ only in who writes
             // the file.
             return WriteLibimagequant(frames, out, false, 1, 0.0f);
         }},
    };
    // WINGIF_ONLY=text keeps the contenders whose name has it (and ours).
    if (const char *only = getenv("WINGIF_ONLY")) {
        // Done before any encoding, since outputs are named by a contender's index and the indices
        // shift here.
        std::vector<Contender> kept;
        for (size_t c = 0; c < contenders.size(); ++c)
            if (c == 0 || contenders[c].name.find(only) != std::string::npos) kept.push_back(contenders[c]);
        contenders = kept;
    }
    // Each round runs every contender once, so a slow drift in the machine's speed is spread over
    // all of them.
    for (int round = 0; round < rounds; ++round) {
        for (size_t c = 0; c < contenders.size(); ++c) {
            const std::string out = work + "/c" + std::to_string(c) + ".gif";
            const Clock::time_point start = Clock::now();
            // write stands on the left of && so that it runs, and is timed, even after an earlier
            // failure.
            contenders[c].ok = contenders[c].write(out) && contenders[c].ok;
            contenders[c].seconds.push_back(Seconds(start));
        }
    }
    printf("%zu frames of %dx%d, %d rounds, median encode time\n\n", frames.rgb.size(), frames.width, frames.height,
           rounds);
    printf("| encoder | size (bytes) | size / wingifx | mean PSNR (dB) | lowest frame PSNR | frames/s | wingifx fps / its fps |\n");
    printf("|---|---:|---:|---:|---:|---:|---:|\n");
    double ourFps = 0;
    long ourSize = 0;
    for (size_t c = 0; c < contenders.size(); ++c) {
        Contender &k = contenders[c];
        const std::string out = work + "/c" + std::to_string(c) + ".gif";
        std::sort(k.seconds.begin(), k.seconds.end());
        // The middle entry of the sorted times, the upper one for an even number: of 4 rounds, the
        // third fastest. 100 frames in 2.5 s give 40 frames/s.
        const double fps = frames.rgb.size() / k.seconds[k.seconds.size() / 2];
        k.size = FileSize(out);
        testing_support::Bytes bytes;
        testing_support::RenderedAnimation r;
        // Frames are compared by position, so an output whose frame count differs, for instance
        // through merged duplicates, counts as failed.
        if (!k.ok || !testing_support::ReadFileBytes(out, &bytes) ||
            !testing_support::RenderWithGiflib(bytes.data(), bytes.size(), &r) || r.frames.size() != frames.rgb.size()) {
            printf("| %s | failed | | | | | |\n", k.name.c_str());
            continue;
        }
        double sum = 0, lowest = 1e9;
        for (size_t f = 0; f < r.frames.size(); ++f) {
            const double p = Psnr(r.frames[f], frames.rgb[f]);
            sum += p;
            lowest = std::min(lowest, p);
        }
        // The mean of the frames' decibel values, not the PSNR of their pooled error.
        k.meanPsnr = sum / r.frames.size();
        // Set before the row is printed, so the baseline's own ratios come out as 1. In later rows
        // a size ratio above 1 means a larger file, and a last column above 1 means wingifx was
        // faster: 40 against 10 frames/s gives 4.00.
        if (c == 0) ourFps = fps, ourSize = k.size;
        printf("| %s | %ld | %.3f | %.2f | %.2f | %.2f | %.2f |\n", k.name.c_str(), k.size, double(k.size) / ourSize,
               k.meanPsnr, lowest, fps, ourFps / fps);
    }
    if (getenv("WINGIF_PSNR_FRAMES")) {
        // Per-frame PSNR of every contender, one row a frame.
        printf("\n| frame |");
        for (const Contender &k : contenders) printf(" %s |", k.name.c_str());
        printf("\n");
        // Decodes the outputs again and holds them all at once, because the table runs by frame
        // across contenders. It has to happen before the files are removed below.
        std::vector<testing_support::RenderedAnimation> all(contenders.size());
        for (size_t c = 0; c < contenders.size(); ++c) {
            testing_support::Bytes bytes;
            testing_support::ReadFileBytes(work + "/c" + std::to_string(c) + ".gif", &bytes);
            testing_support::RenderWithGiflib(bytes.data(), bytes.size(), &all[c]);
        }
        for (size_t f = 0; f < frames.rgb.size(); ++f) {
            printf("| %zu |", f);
            // A contender with no frame at this position gets 0.00, which keeps the columns
            // aligned.
            for (size_t c = 0; c < contenders.size(); ++c)
                printf(" %.2f |", f < all[c].frames.size() ? Psnr(all[c].frames[f], frames.rgb[f]) : 0.0);
            printf("\n");
        }
    }
    // The outputs are some 15 MB each: none is kept.
    for (size_t c = 0; c < contenders.size(); ++c) ::unlink((work + "/c" + std::to_string(c) + ".gif").c_str());
    ::rmdir(work.c_str());
    return 0;
}
