// Colour planning: exact tables for up to 256 colours at the smallest GIF
// depth, quantised tables for more, quality on photographs, row packing,
// and allocation failures.
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "quantize/colour_plan.h"
#include "bridge/dib/dib_format.h"
#include "test_files.h"
#include "wingif_host.h"

using namespace wingif::quantize;
using wingif::quantize::Rgb;

namespace {

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<Rgb> pixels;
    const Rgb *Row(uint32_t y) const { return &pixels[size_t{y} * width]; }
};

// Plans and maps a picture; returns the mapped colours.
std::vector<Rgb> RoundTrip(const Picture &p, ColourPlanner &planner) {
    for (uint32_t y = 0; y < p.height; ++y) EXPECT_TRUE(planner.AddRow(p.Row(y), p.width));
    EXPECT_TRUE(planner.Finish());
    std::vector<Rgb> out(p.pixels.size());
    std::vector<uint8_t> indices(p.width);
    for (uint32_t y = 0; y < p.height; ++y) {
        EXPECT_TRUE(planner.MapRow(p.Row(y), p.width, indices.data()));
        for (uint32_t x = 0; x < p.width; ++x) {
            EXPECT_LT(indices[x], planner.colourCount());
            out[size_t{y} * p.width + x] = planner.colours()[indices[x]];
        }
    }
    return out;
}

double Psnr(const Picture &p, const std::vector<Rgb> &mapped) {
    double sum = 0;
    for (size_t i = 0; i < mapped.size(); ++i) {
        const double dr = p.pixels[i].red - mapped[i].red, dg = p.pixels[i].green - mapped[i].green;
        const double db = p.pixels[i].blue - mapped[i].blue;
        sum += dr * dr + dg * dg + db * db;
    }
    const double mse = sum / (3.0 * mapped.size());
    return mse == 0 ? 99.0 : 10 * log10(255.0 * 255.0 / mse);
}

// A picture of exactly `colours` distinct colours spread over the cube,
// in runs and scattered, so that both census paths are used.
Picture Distinct(int colours, uint32_t width, uint32_t height) {
    Picture p;
    p.width = width;
    p.height = height;
    for (uint32_t i = 0; i < width * height; ++i) {
        const uint32_t k = (i / 3 * 7919u) % static_cast<uint32_t>(colours);
        p.pixels.push_back(Rgb{static_cast<uint8_t>(k >> 1), static_cast<uint8_t>(k * 11 + 5), static_cast<uint8_t>(k)});
    }
    return p;
}

TEST(ColourPlan, ExactTablesAtTheSmallestDepth) {
    const struct { int colours; int bits; } cases[] = {{1, 1}, {2, 1}, {3, 4}, {16, 4}, {17, 8}, {256, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.colours);
        const Picture p = Distinct(c.colours, 61, 23);
        ColourPlanner planner;
        const std::vector<Rgb> mapped = RoundTrip(p, planner);
        EXPECT_TRUE(planner.exact());
        EXPECT_EQ(c.colours, planner.colourCount());
        EXPECT_EQ(c.bits, planner.bitsPerPixel());
        EXPECT_EQ(99.0, Psnr(p, mapped));
    }
}

TEST(ColourPlan, MoreThan256ColoursAreQuantised) {
    // A smooth two-way gradient: 4096 colours.
    Picture p;
    p.width = p.height = 64;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            p.pixels.push_back(Rgb{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), static_cast<uint8_t>(128)});
    ColourPlanner planner;
    const std::vector<Rgb> mapped = RoundTrip(p, planner);
    EXPECT_FALSE(planner.exact());
    EXPECT_EQ(8, planner.bitsPerPixel());
    EXPECT_LE(planner.colourCount(), 256);
    // 16 x 16 levels cover 64 x 64 with steps of 16: error at most 8 a channel.
    EXPECT_GT(Psnr(p, mapped), 36.0);
    // 512 colours in a cube 8 levels wide: far fewer boxes than entries at
    // the histogram's precision, so the palette is filled from the colours
    // themselves.
    Picture narrow;
    narrow.width = 256;
    narrow.height = 64;
    for (uint32_t y = 0; y < narrow.height; ++y)
        for (uint32_t x = 0; x < narrow.width; ++x)
            narrow.pixels.push_back(Rgb{static_cast<uint8_t>(100 + x / 32), static_cast<uint8_t>(100 + y / 8),
                                        static_cast<uint8_t>(100 + (x + y) % 8)});
    ColourPlanner filled;
    const std::vector<Rgb> narrowMapped = RoundTrip(narrow, filled);
    EXPECT_EQ(256, filled.colourCount());
    EXPECT_GT(Psnr(narrow, narrowMapped), 52.0);
    // One colour more than the census holds switches it over.
    Picture q = Distinct(257, 40, 40);
    ColourPlanner second;
    RoundTrip(q, second);
    EXPECT_FALSE(second.exact());
}

TEST(ColourPlan, PhotographsBeatImageMagickUndithered) {
    WINGIF_REQUIRE_CORPUS(dir);
    // ImageMagick 6.9 "+dither -colors 256" on the same files.
    const struct { const char *name; double peer; } cases[] = {
        {"bricks-color.bmp", 34.98}, {"hat.bmp", 35.68}, {"hibiscus.regular.bmp", 34.96}, {"hibiscus.primitive.bmp", 47.35}, {"harvesters.bmp", 37.80},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::Bytes file;
        if (!testing_support::ReadFileBytes(dir + "/truecolour/" + c.name, &file)) GTEST_SKIP() << "missing " << c.name;
        const uint8_t *dib = file.data() + wingif::dib::kFileHeaderSize;
        wingif::dib::DibLayout layout;
        ASSERT_EQ(wingif::dib::kDibOk, wingif::dib::ParseDibHeader(dib, file.size() - wingif::dib::kFileHeaderSize, &layout));
        Picture p;
        p.width = layout.width;
        p.height = layout.height;
        p.pixels.resize(size_t{p.width} * p.height);
        for (uint32_t y = 0; y < p.height; ++y)
            wingif::dib::ReadDibRow(dib, layout, wingif::dib::DibRowAddress(dib, layout, y), &p.pixels[size_t{y} * p.width]);
        ColourPlanner planner;
        const std::vector<Rgb> mapped = RoundTrip(p, planner);
        EXPECT_GE(Psnr(p, mapped), c.peer);
        // Error diffusion is measured, not used: it scores lower.
        ColourPlanner dithered;
        dithered.SetDither(true);
        EXPECT_LT(Psnr(p, RoundTrip(p, dithered)), Psnr(p, mapped));
    }
}

TEST(ColourPlan, PackingKeepsTheLeftmostPixelHigh) {
    const uint8_t indices[] = {1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1};
    uint8_t row[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    PackIndices(indices, 11, 1, row);
    EXPECT_EQ(0xB1, row[0]);
    EXPECT_EQ(0xA0, row[1]);
    const uint8_t nibbles[] = {0xF, 0x1, 0x7};
    PackIndices(nibbles, 3, 4, row);
    EXPECT_EQ(0xF1, row[0]);
    EXPECT_EQ(0x70, row[1]);
}

TEST(ColourPlan, AllocationFailuresAreReportedAndLeakNothing) {
    const long before = host::OutstandingBlocks();
    const Picture p = Distinct(300, 32, 32);
    for (long nth = 1; nth <= 4; ++nth) {  // histogram, exact colours, moments, cache
        SCOPED_TRACE(nth);
        {
            ColourPlanner planner;
            host::FailAllocation(nth);
            bool ok = true;
            for (uint32_t y = 0; y < p.height && ok; ++y) ok = planner.AddRow(p.Row(y), p.width);
            if (ok) ok = planner.Finish();
            host::ClearFaults();
            EXPECT_FALSE(ok);
        }
        EXPECT_EQ(before, host::OutstandingBlocks());
        EXPECT_EQ(0, host::OutstandingLocks());
    }
}

}  // namespace
