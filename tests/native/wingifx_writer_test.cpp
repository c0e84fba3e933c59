// The animation writer: round trips read back by the library's reader and
// by giflib (composited as a browser does), the size optimisation, bad
// frames, files and faults.
#include "giflib_peer.h"
#include "giflib_render.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "host_outstanding.h"
#include "test_files.h"
#include "wingifx_render.h"
#include "wingif_host.h"
#include "wingifx/animation_writer.h"

using namespace wingif::wingifx;
using testing_support::Bytes;

namespace {

// A frame as the caller gives it: BGRA bytes of the whole screen.
struct Frame {
    // Rows are packed top row first with no padding: the tests hand it over with a stride of width
    // * 4 and look up pixel (x, y) at (y * width + x) * 4.
    std::vector<uint8_t> bgra;
    FrameSettings settings;
};

// Serves twice: it is the input to the writer and the answer the readings are compared with, so a
// test changes settings or frames before it writes, not between writing and checking.
struct Animation {
    WriterSettings settings;
    std::vector<Frame> frames;
};

// The pixel a reader should show, as 0xAARRGGBB. GIF has no partial alpha, so alpha below the
// threshold gives 0 whatever the colour, and alpha equal to it or above gives full opacity: bytes
// 80 40 20 FF (hex) become 0xFF204080.
uint32_t Word(const uint8_t *p, uint8_t threshold) {
    return p[3] < threshold ? 0u : 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

// Frames drawn by a function of (frame, x, y) -> 0xAARRGGBB.
Animation Drawn(int width, int height, int count, std::function<uint32_t(int, int, int)> pixel) {
    Animation a;
    a.settings.width = width;
    a.settings.height = height;
    a.settings.repetitions = wingif::kRepeatForever;
    for (int f = 0; f < count; ++f) {
        Frame frame;
        // Widened before the multiplication, so that the byte count is worked out in size_t rather
        // than in int.
        frame.bgra.resize(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t c = pixel(f, x, y);
                uint8_t *p = &frame.bgra[(static_cast<size_t>(y) * width + x) * 4];
                // The lowest byte of c is blue, so writing it from the low end up gives B, G, R, A
                // on any byte order.
                p[0] = static_cast<uint8_t>(c), p[1] = static_cast<uint8_t>(c >> 8);
                p[2] = static_cast<uint8_t>(c >> 16), p[3] = static_cast<uint8_t>(c >> 24);
            }
        // Delays run 3, 4, 5, 6, 3 and so on. Neighbours differ, so a delay stored with the wrong
        // frame shows up when the file is read back.
        frame.settings.delay = static_cast<uint16_t>(3 + f % 4);
        a.frames.push_back(frame);
    }
    return a;
}

// Runs the whole life of a writer: Create, one AddBgra for each frame, Finish. It stops at the
// first status that is not kOk and returns it; *out is filled only on success.
WriteStatus WriteToMemory(const Animation &a, Bytes *out) {
    auto sink = std::make_unique<MemorySink>();
    // Kept because the unique_ptr is empty once the sink is moved into Create, and this is then
    // the only way to reach the bytes.
    MemorySink *memory = sink.get();
    std::unique_ptr<AnimationWriter> writer;
    WriteStatus status = AnimationWriter::Create(std::move(sink), a.settings, &writer);
    if (status != WriteStatus::kOk) return status;
    for (const Frame &f : a.frames) {
        status = writer->AddBgra(f.bgra.data(), a.settings.width, a.settings.height, a.settings.width * 4, f.settings);
        if (status != WriteStatus::kOk) return status;
    }
    status = writer->Finish();
    // Copied while the writer is still in scope, since the sink was handed over to it and memory
    // is only a plain pointer.
    if (status == WriteStatus::kOk) out->assign(memory->data(), memory->data() + memory->size());
    return status;
}

// Peak signal-to-noise ratio in dB over B, G and R; alpha is left out. If each channel is off by
// 8, the mean square error is 64 and the result is 10 * log10(65025 / 64), about 30.1. A floor of
// 30 therefore allows an average error of about 8 steps, one of 25 about 14.
double Psnr(const std::vector<uint32_t> &got, const Frame &want, uint8_t threshold) {
    double sum = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const uint32_t w = Word(&want.bgra[i * 4], threshold);
        for (int shift = 0; shift < 24; shift += 8) {
            const double d = double((got[i] >> shift) & 0xFF) - double((w >> shift) & 0xFF);
            sum += d * d;
        }
    }
    const double mse = sum / (3.0 * got.size());
    // Identical frames would divide by zero, so they get 99, above the floors used here.
    return mse == 0 ? 99.0 : 10 * log10(255.0 * 255.0 / mse);
}

// Writes a into *all, and sets *laterBytes to what its frames after the
// first add to the file of the first frame alone.
void WriteAllAndFirst(const Animation &a, Bytes *all, size_t *laterBytes) {
    // A failed ASSERT leaves only this helper, not the test that called it. Callers wrap the call
    // in ASSERT_NO_FATAL_FAILURE so that they do not go on with an unset size.
    ASSERT_EQ(WriteToMemory(a, all), WriteStatus::kOk);
    Animation one = a;
    // The same settings with one frame: what both files hold in common, such as the header and the
    // trailer, cancels out in the subtraction.
    one.frames.resize(1);
    Bytes first;
    ASSERT_EQ(WriteToMemory(one, &first), WriteStatus::kOk);
    *laterBytes = all->size() - first.size();
}

// Reads a written animation back (the library's reader, and giflib
// composited as browsers do) and checks every frame (exact, or at least
// minPsnr dB), the delays and the loop count.
void ExpectReadsBack(const Animation &a, const Bytes &file, double minPsnr = 0) {
    std::vector<std::pair<const char *, testing_support::RenderedAnimation>> readings(1);
    readings[0].first = "wingifx";
    ASSERT_TRUE(testing_support::RenderWithWingifx(file.data(), file.size(), &readings[0].second));
#ifdef WINGIF_HAVE_GIFLIB
    // This may move the vector's elements, so no pointer into readings is kept across it: the
    // first reading is already complete, and the second is addressed only after it has been added.
    readings.emplace_back("giflib", testing_support::RenderedAnimation());
    ASSERT_TRUE(testing_support::RenderWithGiflib(file.data(), file.size(), &readings[1].second));
#endif
    for (const auto &[reader, r] : readings) {
        SCOPED_TRACE(reader);
        // Sizes and frame count are asserted rather than expected because the loops below index
        // one side by the counts of the other. Equal counts also mean that the writer may not
        // merge frames that look the same.
        ASSERT_EQ(r.width, a.settings.width);
        ASSERT_EQ(r.height, a.settings.height);
        EXPECT_EQ(r.repetitions, a.settings.repetitions);
        ASSERT_EQ(r.frames.size(), a.frames.size());
        for (size_t f = 0; f < a.frames.size(); ++f) {
            EXPECT_EQ(r.delays[f], a.frames[f].settings.delay) << "frame " << f;
            // A floor above 0 switches to the PSNR comparison alone; the delay above is checked
            // exactly either way.
            if (minPsnr > 0) {
                EXPECT_GE(Psnr(r.frames[f], a.frames[f], a.settings.alphaThreshold), minPsnr) << "frame " << f;
                continue;
            }
            for (size_t i = 0; i < r.frames[f].size(); ++i) {
                const uint32_t want = Word(&a.frames[f].bgra[i * 4], a.settings.alphaThreshold);
                if (r.frames[f][i] != want) {
                    ADD_FAILURE() << "frame " << f << " pixel " << i % a.settings.width << "," << i / a.settings.width
                                  << std::hex << ": " << r.frames[f][i] << " != " << want;
                    // One wrong pixel is reported for each frame, since a shifted or wrongly
                    // disposed frame would otherwise print thousands of lines.
                    break;
                }
            }
        }
    }
}

struct RoundTrip {
    const char *name;
    // A function rather than a ready animation, so the table holds no pixels and each case is
    // drawn only when its test runs.
    std::function<Animation()> make;
    // Entries that leave it out get 0 from aggregate initialisation, and so are compared exactly.
    double minPsnr;   // 0: exact
};

// Copies the low byte of v into the three colour channels: 0x7F gives 0xFF7F7F7F. Values above 255
// wrap round.
uint32_t Grey(int v) { return 0xFF000000u | uint32_t(v & 0xFF) * 0x010101u; }

const RoundTrip kRoundTrips[] = {
    {"square moving over a flat screen",
     [] { return Drawn(64, 48, 8, [](int f, int x, int y) {
              // The square moves 4 pixels a frame and is 10 wide, so it overlaps its last place by
              // 6 columns and uncovers 4 columns of background, which have to be painted again.
              return (x >= 4 * f && x < 4 * f + 10 && y >= 10 && y < 20) ? 0xFFFF0000u : 0xFF204080u;
          }); }},
    {"sprite moving over transparency (needs clearing)",
     [] { return Drawn(40, 30, 6, [](int f, int x, int y) {
              // Pixels the sprite leaves must turn transparent again. Painting cannot do that in a
              // GIF, where a transparent index keeps what is below, so the earlier frame's
              // disposal has to clear them.
              return (x >= 5 * f && x < 5 * f + 8 && y >= f && y < f + 8) ? 0xFF00FF00u : 0u;
          }); }},
    {"holes opening and closing",
     [] { return Drawn(32, 32, 6, [](int f, int x, int y) {
              // Odd frames have an 11 x 11 hole, x and y from 9 to 19. Going into one needs
              // clearing, and coming out of one needs the checkerboard painted back.
              const bool hole = (f % 2) && x > 8 && x < 20 && y > 8 && y < 20;
              return hole ? 0u : ((x / 4 + y / 4) % 2 ? 0xFF102030u : 0xFFF0E0D0u);
          }); }},
    {"identical frames",
     [] { return Drawn(16, 16, 4, [](int, int x, int y) { return Grey(x * 16 + y); }); }},
    {"one pixel screen",
     [] { return Drawn(1, 1, 3, [](int f, int, int) { return f == 1 ? 0u : Grey(f * 90); }); }},
    {"256 exact colours, then transparency",
     [] { return Drawn(16, 16, 3, [](int f, int x, int y) {
              // Frame 0 uses 256 greys, one for each pixel, which leaves no table entry over for
              // transparency. Frame 2 clears 3 columns, 48 pixels, and so needs only 208 greys
              // beside the transparent index.
              if (f == 2 && x < 3) return 0u;
              return Grey(y * 16 + x) ^ (f == 1 && x == y ? 0x00FF0000u : 0u);
          }); }},
    {"alpha around the threshold",
     [] { return Drawn(24, 8, 3, [](int f, int x, int y) {
              // Alpha climbs by 11 a column and starts 40 higher in each frame, wrapping at 256:
              // in frame 1, column 20 has 220 + 40 = 260, stored as 4. Columns thus switch between
              // clear and opaque from frame to frame while the colour stays the same.
              return uint32_t((x * 11 + f * 40) & 0xFF) << 24 | 0x00336699u;
          }); }},
    {"local tables: each frame new colours",
     [] { return Drawn(20, 20, 5, [](int f, int x, int y) {
              // Blocks of 2 x 2 pixels give 10 x 10 = 100 colours a frame. Red differs by frame,
              // so no colour is shared, and the five frames need 500 colours, more than one table
              // of 256 can hold.
              return 0xFF000000u | uint32_t(f * 50) << 16 | uint32_t(x / 2 * 24) << 8 | uint32_t(y / 2 * 24);
          }); }},
    {"true colour gradient (quantised)",
     [] { return Drawn(48, 40, 4, [](int f, int x, int y) {
              // Red tells the column and green the row, so the 48 x 40 pixels have 1920 different
              // colours. One table cannot hold them, hence a floor in dB instead of an exact
              // match.
              return 0xFF000000u | uint32_t(x * 5 + f) << 16 | uint32_t(y * 6) << 8 | uint32_t((x + y) * 3 + f * 7);
          }); },
     30.0},
    {"true colour with transparent corners (quantised, disposal clears)",
     [] { return Drawn(40, 40, 4, [](int f, int x, int y) {
              // The clear corner is 8 rows high and grows from 8 to 17 columns, so each later
              // frame turns 24 opaque pixels transparent while the rest is quantised.
              if ((x < 8 + f * 3) && (y < 8)) return 0u;
              return 0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 6 + f * 9) << 8 | uint32_t(x * y % 256);
          }); },
     28.0},
};

class WriterRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Runs once for each entry of kRoundTrips; the entry decides between exact and approximate
// comparison.
TEST_P(WriterRoundTrip, ReadsBackAsGiven) {
    const Animation a = GetParam().make();
    Bytes file;
    ASSERT_EQ(WriteToMemory(a, &file), WriteStatus::kOk);
    ExpectReadsBack(a, file, GetParam().minPsnr);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriterRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip> &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "one pixel screen" becomes one_pixel_screen. Two entries
                             // whose names differ only in punctuation would clash.
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c)
                                 name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(Writer, LoopCountsAndFixedDisposals) {
    // 65535 is the largest count the 16-bit loop field of a GIF can hold; 65536 is refused in
    // RefusesSettingsAndAnEmptyAnimation.
    for (int loop : {0, wingif::kRepeatForever, 3, 65535}) {
        for (int disposal : {0, 1, 2, 3}) {
            // Opaque throughout, with one white column that moves. No pixel has to become
            // transparent, so the picture can be reproduced under each of the four disposals.
            Animation a = Drawn(12, 10, 4, [](int f, int x, int y) { return x == f ? 0xFFFFFFFFu : 0xFF000000u; });
            a.settings.repetitions = loop;
            for (Frame &f : a.frames) f.settings.disposal = disposal;
            Bytes file;
            ASSERT_EQ(WriteToMemory(a, &file), WriteStatus::kOk) << loop << " " << disposal;
            ExpectReadsBack(a, file);
        }
    }
}

TEST(Writer, LaterFramesStoreOnlyWhatChanges) {
    // A 4x4 dot on a 200x200 photo-like screen: each later frame is tiny.
    const Animation a = Drawn(200, 200, 5, [](int f, int x, int y) {
        // The dot jumps 20 pixels and is 4 wide, so its places do not overlap. Each later frame
        // changes 32 pixels: 16 go back to the background and 16 become the dot.
        if (x >= 50 + f * 20 && x < 54 + f * 20 && y >= 50 && y < 54) return 0xFFFF00FFu;
        // The largest value is (199 * 7 + 199 * 13) / 16 = 248, so at most 249 greys and the dot's
        // colour are needed. That fits one table and lets the test ask for an exact match.
        return Grey((x * 7 + y * 13) / 16);
    });
    size_t laterBytes = 0;
    Bytes all;
    ASSERT_NO_FATAL_FAILURE(WriteAllAndFirst(a, &all, &laterBytes));
    // The limit of 480 bytes is for the four frames together; a single full frame has 40000
    // pixels.
    EXPECT_LT(laterBytes, 4u * 120) << "four later frames";
    ExpectReadsBack(a, all);
}

// A first frame that leaves part of the screen transparent is written over
// the whole screen with a transparent index, so that readers painting the
// screen outside a first frame (Pillow) show the same; quantised when that
// costs it a colour (256 beside transparency), exact otherwise.
TEST(Writer, FirstFrameKeepsItsTransparencyInEveryReader) {
    struct Case {
        const char *name;
        int colours;          // distinct opaque colours of the 16 x 16 square
        bool transparent;     // the rest of the 32 x 32 screen transparent
        double minPsnr;       // 0: exact
    };
    const Case cases[] = {
        {"255 colours beside transparency: exact", 255, true, 0},
        {"256 colours beside transparency: 255 and a transparent index", 256, true, 30},
        {"1024 colours beside transparency", 1024, true, 30},
        {"256 colours, no transparency: exact", 256, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Animation a = Drawn(32, 32, 2, [&](int f, int x, int y) {
            if (x < 16 && y < 16) {
                // Spreads the colour numbers over the 256 pixels of the square. With 255, pixels 0
                // and 1 both get 0 and the last gets 255 * 255 / 256 = 254; with 256 each pixel
                // has its own number. The low eight bits go to green and the rest to red.
                const int i = (y * 16 + x) * c.colours / 256;
                return 0xFF000000u | uint32_t(i & 0xFF) << 8 | uint32_t(i >> 8) << 20 | uint32_t(f * 9);
            }
            // The opaque surround reuses a colour of the square, so that the case without
            // transparency stays at 256 colours and can be exact.
            return c.transparent ? 0u : 0xFF000000u | uint32_t(f * 9);   // colour 0 of the square
        });
        Bytes file;
        ASSERT_EQ(WriteToMemory(a, &file), WriteStatus::kOk);
        ExpectReadsBack(a, file, c.minPsnr);
        WgxDocument *doc = nullptr;
        // The document borrows the bytes instead of copying them, so file must stay unchanged
        // until WgxCloseDocument.
        ASSERT_EQ(WgxOpenMemory(file.data(), file.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
        WgxFrameInfo first{};
        first.structSize = sizeof first;
        ASSERT_EQ(WgxGetFrameInfo(doc, 0, &first), WGX_OK);
        WgxCloseDocument(doc);
        // The opaque square covers only a quarter of the screen, so a frame cropped to its visible
        // pixels would be 16 x 16 and fail here.
        EXPECT_EQ(first.width, 32u);
        EXPECT_EQ(first.height, 32u);
        if (c.transparent) EXPECT_GE(first.transparentIndex, 0);
    }
}

// Temporal coherence: a square moving over a photograph (quantised).
// Pixels static in the source stay as shown in every reader (no shimmer),
// and each later frame stores only what the square changes.
TEST(Writer, StaticPartsOfQuantisedFramesStayAsShown) {
    auto photo = [](int x, int y) {
        return 0xFF000000u | uint32_t((x * 7 + y) & 0xFF) << 16 | uint32_t((y * 5 + x / 2) & 0xFF) << 8 |
               uint32_t((x * y / 5) & 0xFF);
    };
    // The 12 x 12 square moves 15 pixels a frame, clear of its last place. At most 288 of the
    // 10800 pixels change: 144 uncovered and 144 covered.
    const Animation a = Drawn(120, 90, 6, [&](int f, int x, int y) {
        return (x >= 10 + f * 15 && x < 22 + f * 15 && y >= 30 && y < 42) ? 0xFFF0F0F0u : photo(x, y);
    });
    size_t laterBytes = 0;
    Bytes all;
    ASSERT_NO_FATAL_FAILURE(WriteAllAndFirst(a, &all, &laterBytes));
    EXPECT_LT(laterBytes, 5u * 1200) << "five later frames of a moving 12 x 12 square";
    ExpectReadsBack(a, all, 25.0);
    testing_support::RenderedAnimation r;
    ASSERT_TRUE(testing_support::RenderWithWingifx(all.data(), all.size(), &r));
    // Starts at 1 because each frame is compared with the one before it, both in the source and as
    // shown. A pixel counts as shimmer when its four source bytes are the same but the displayed
    // colour is not.
    for (size_t f = 1; f < r.frames.size(); ++f) {
        size_t shimmer = 0;
        for (size_t i = 0; i < r.frames[f].size(); ++i)
            if (!memcmp(&a.frames[f].bgra[i * 4], &a.frames[f - 1].bgra[i * 4], 4) && r.frames[f][i] != r.frames[f - 1][i])
                ++shimmer;
        EXPECT_EQ(shimmer, 0u) << "frame " << f;
    }
}

TEST(Writer, IndexedFramesWithTheirOwnTables) {
    WriterSettings settings;
    settings.width = 10;
    settings.height = 6;
    auto sink = std::make_unique<MemorySink>();
    MemorySink *memory = sink.get();
    std::unique_ptr<AnimationWriter> writer;
    ASSERT_EQ(AnimationWriter::Create(std::move(sink), settings, &writer), WriteStatus::kOk);
    Animation expected;
    expected.settings = settings;
    for (int f = 0; f < 3; ++f) {
        uint8_t table[4 * 4];
        for (int i = 0; i < 4; ++i) {
            // Entries are B, G, R and a fourth byte left at 0. The colours depend on f, so each
            // frame brings a table of its own: entry 2 of frame 1 is B 121, G 80, R 135.
            table[4 * i] = static_cast<uint8_t>(i * 60 + f), table[4 * i + 1] = static_cast<uint8_t>(f * 80);
            table[4 * i + 2] = static_cast<uint8_t>(255 - i * 60), table[4 * i + 3] = 0;
        }
        std::vector<uint8_t> indices(60);
        Frame frame;
        frame.bgra.resize(60 * 4);
        for (int i = 0; i < 60; ++i) {
            // The pattern shifts by one index a frame, so each pixel changes every time. One that
            // is transparent now had index 2 in the frame before and was opaque, so the writer
            // also has to clear.
            indices[i] = static_cast<uint8_t>((i + f) % 4);
            const bool clear = indices[i] == 3;   // the transparent index
            // Only B, G and R come from the table; alpha is set on the next line from the
            // transparent index, as its fourth byte carries no opacity.
            memcpy(&frame.bgra[i * 4], &table[indices[i] * 4], 3);
            frame.bgra[i * 4 + 3] = clear ? 0 : 255;
        }
        frame.settings.delay = static_cast<uint16_t>(f + 1);
        ASSERT_EQ(writer->AddIndexed(indices.data(), 10, 6, 10, table, 4, 3, frame.settings), WriteStatus::kOk);
        expected.frames.push_back(frame);
    }
    ASSERT_EQ(writer->Finish(), WriteStatus::kOk);
    ExpectReadsBack(expected, Bytes(memory->data(), memory->data() + memory->size()));
}

// Returning 0 reports a successful write. Since the output is dropped, it does not add to the
// block counts the way a growing memory sink could.
int WINAPI Discard(void *, const void *, size_t) { return 0; }

// What the writer holds does not grow with the frames: after the first
// frames, as many blocks are outstanding after 60 more (exact and
// quantised ones alike) as before them.
TEST(Writer, HoldsTheSameMemoryWhateverTheFrameCount) {
    const Animation a = Drawn(96, 64, 64, [](int f, int x, int y) {
        // Every third frame has far more than 256 colours and is quantised; the others are a small
        // square over a few greys and stay exact.
        if (f % 3 == 2) return 0xFF000000u | uint32_t((x * 5 + f) & 0xFF) << 16 | uint32_t(y * 4) << 8 | uint32_t(x ^ y);
        return (x >= f && x < f + 9 && y > 20 && y < 30) ? 0xFF00FF00u : Grey(x / 8 + y / 8);
    });
    GifError();   // the thread record the encoder registers its rows in exists before the counts
    std::unique_ptr<AnimationWriter> writer;
    ASSERT_EQ(AnimationWriter::Create(std::make_unique<CallbackSink>(Discard, nullptr), a.settings, &writer),
              WriteStatus::kOk);
    long blocks = 0, runtimeBlocks = 0;
    for (size_t f = 0; f < a.frames.size(); ++f) {
        ASSERT_EQ(writer->AddBgra(a.frames[f].bgra.data(), 96, 64, 96 * 4, a.frames[f].settings), WriteStatus::kOk);
        // Taken after frames 0 to 3, which include one quantised frame and the exact one that
        // follows it, so buffers made on first use already exist. Frames 4 to 63 are the 60 more.
        if (f == 3) blocks = host::OutstandingBlocks(), runtimeBlocks = host::OutstandingRuntimeBlocks();
    }
    // Compared before Finish, while the writer is still working and holds what it needs for the
    // next frame.
    EXPECT_EQ(host::OutstandingBlocks(), blocks);
    EXPECT_EQ(host::OutstandingRuntimeBlocks(), runtimeBlocks);
    ASSERT_EQ(writer->Finish(), WriteStatus::kOk);
}

// Bad frames are refused with nothing written or changed: the file equals
// the one written without them.
TEST(Writer, BadFramesChangeNothing) {
    Animation a = Drawn(16, 12, 3, [](int f, int x, int y) { return (x + f) % 5 ? 0xFF808080u : 0xFF0000FFu; });
    // Fixing kNone means that what frame 0 paints stays on the screen. That is what makes the
    // holes offered at f == 1 impossible to show.
    a.frames[0].settings.disposal = static_cast<int>(Disposal::kNone);
    Bytes clean;
    ASSERT_EQ(WriteToMemory(a, &clean), WriteStatus::kOk);

    auto sink = std::make_unique<MemorySink>();
    MemorySink *memory = sink.get();
    std::unique_ptr<AnimationWriter> writer;
    ASSERT_EQ(AnimationWriter::Create(std::move(sink), a.settings, &writer), WriteStatus::kOk);
    std::vector<uint8_t> holes(16 * 12 * 4, 0);   // transparent where frame 0 is kept opaque
    // Index 9 lies outside the table of two colours passed with it.
    std::vector<uint8_t> indices(16 * 12, 9);
    const uint8_t table[8] = {};
    const FrameSettings plain;
    FrameSettings badDisposal;
    badDisposal.disposal = 4;
    for (size_t f = 0; f < a.frames.size(); ++f) {
        const uint8_t *p = a.frames[f].bgra.data();
        // The bad frames are tried before each good one, so refusal is checked on a fresh writer
        // as well as with earlier frames behind it. Each spoils one thing: no pixels, wrong width,
        // wrong height, a stride of 63 where a row needs 64, and a disposal above 3.
        EXPECT_EQ(writer->AddBgra(nullptr, 16, 12, 64, plain), WriteStatus::kBadFrame);
        EXPECT_EQ(writer->AddBgra(p, 15, 12, 64, plain), WriteStatus::kBadFrame);
        EXPECT_EQ(writer->AddBgra(p, 16, 13, 64, plain), WriteStatus::kBadFrame);
        EXPECT_EQ(writer->AddBgra(p, 16, 12, 63, plain), WriteStatus::kBadFrame);
        EXPECT_EQ(writer->AddBgra(p, 16, 12, 64, badDisposal), WriteStatus::kBadFrame);
        EXPECT_EQ(writer->AddIndexed(indices.data(), 16, 12, 16, table, 2, -1, plain), WriteStatus::kBadFrame);
        // Asked only straight after frame 0, the one whose disposal is fixed.
        if (f == 1) {
            EXPECT_EQ(writer->AddBgra(holes.data(), 16, 12, 64, plain), WriteStatus::kBadFrame);
        }
        ASSERT_EQ(writer->AddBgra(p, 16, 12, 64, a.frames[f].settings), WriteStatus::kOk);
    }
    ASSERT_EQ(writer->Finish(), WriteStatus::kOk);
    // Compared byte for byte, so even a refused frame that merely altered a later table or delay
    // would be noticed.
    EXPECT_EQ(Bytes(memory->data(), memory->data() + memory->size()), clean);
    EXPECT_EQ(writer->AddBgra(a.frames[0].bgra.data(), 16, 12, 64, plain), WriteStatus::kFinished);
    EXPECT_EQ(writer->Finish(), WriteStatus::kFinished);
}

TEST(Writer, RefusesSettingsAndAnEmptyAnimation) {
    std::unique_ptr<AnimationWriter> writer;
    const WriterSettings good = [] { WriterSettings s; s.width = 4; s.height = 4; return s; }();
    // Each function spoils one field of good settings, so a refusal can only come from that field.
    // The values lie just outside the accepted range.
    for (auto mend : std::vector<std::function<void(WriterSettings &)>>{
             [](WriterSettings &s) { s.width = 0; }, [](WriterSettings &s) { s.height = 65536; },
             [](WriterSettings &s) { s.repetitions = -2; }, [](WriterSettings &s) { s.repetitions = 65536; }}) {
        WriterSettings s = good;
        mend(s);
        EXPECT_EQ(AnimationWriter::Create(std::make_unique<MemorySink>(), s, &writer), WriteStatus::kBadArgument);
        // A refused Create must leave the caller's pointer null, so testing the pointer is enough
        // to know whether a writer exists.
        EXPECT_EQ(writer, nullptr);
    }
    EXPECT_EQ(AnimationWriter::Create(nullptr, good, &writer), WriteStatus::kBadArgument);
    ASSERT_EQ(AnimationWriter::Create(std::make_unique<MemorySink>(), good, &writer), WriteStatus::kOk);
    // A writer without frames can be created, but not finished, because there is no animation to
    // write.
    EXPECT_EQ(writer->Finish(), WriteStatus::kBadArgument);
}

// Files: a new name only, or a whole replacement; nothing under the name
// until the animation is complete, and no temporary file left behind.
class WriterFiles : public ::testing::Test {
protected:
    // Each test works in a folder it has just made, so FilesInDir counts only what the test and
    // the writer put there.
    void SetUp() override {
        dir_ = testing_support::TempPath("writer-files");
        ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
        path_ = dir_ + "/out.gif";
    }
    void TearDown() override {
        // rmdir removes only an empty folder, so the files go first.
        for (const std::string &f : testing_support::ListFiles(dir_, "")) testing_support::RemoveFile(f);
        rmdir(dir_.c_str());
    }
    WriteStatus Open(FileCreate mode, std::unique_ptr<AnimationWriter> *writer, uint32_t *error = nullptr) {
        auto sink = std::make_unique<FileSink>();
        const WriteStatus opened = sink->Open(testing_support::Widen(path_).c_str(), mode);
        // Read before the sink is moved into the writer, after which it can no longer be reached
        // here. It is stored on success too.
        if (error) *error = sink->error();
        if (opened != WriteStatus::kOk) return opened;
        return AnimationWriter::Create(std::move(sink), animation_.settings, writer);
    }
    // Assumes 64 x 64 frames with a stride of 256. A test that gives animation_ another size has
    // to add the frames itself.
    WriteStatus AddAll(AnimationWriter *w) {
        for (const Frame &f : animation_.frames) {
            const WriteStatus s = w->AddBgra(f.bgra.data(), 64, 64, 256, f.settings);
            if (s != WriteStatus::kOk) return s;
        }
        return WriteStatus::kOk;
    }
    size_t FilesInDir() { return testing_support::ListFiles(dir_, "").size(); }
    // Finishes the writer: the file at path_ reads back, and is the one
    // file of the folder.
    void FinishAndReadBack(std::unique_ptr<AnimationWriter> *writer) {
        ASSERT_EQ((*writer)->Finish(), WriteStatus::kOk);
        // Destroys the writer before the file is read and counted, so a temporary file it failed
        // to remove would be found. The caller's pointer is null afterwards.
        writer->reset();
        Bytes written;
        ASSERT_TRUE(testing_support::ReadFileBytes(path_, &written));
        ExpectReadsBack(animation_, written);
        EXPECT_EQ(FilesInDir(), 1u);
    }

    std::string dir_, path_;
    const Bytes old_{'o', 'l', 'd'};
    // The default picture has greys up to (63 * 3 + 63 * 5) / 4 = 126, few enough to read back
    // exactly. Tests that replace it do so before Open, which takes the settings from it.
    Animation animation_ = Drawn(64, 64, 6, [](int f, int x, int y) { return Grey((x * 3 + y * f) / 4); });
};

TEST_F(WriterFiles, NewFileAndRefusedExistingOne) {
    std::unique_ptr<AnimationWriter> writer;
    ASSERT_EQ(Open(FileCreate::kNew, &writer), WriteStatus::kOk);
    ASSERT_EQ(AddAll(writer.get()), WriteStatus::kOk);
    EXPECT_FALSE(testing_support::FileExists(path_)) << "nothing under the name before Finish";
    FinishAndReadBack(&writer);

    uint32_t error = 0;
    // The name is now taken by the file just written, so kNew is refused when the sink opens,
    // before any writer is made.
    EXPECT_EQ(Open(FileCreate::kNew, &writer, &error), WriteStatus::kIoError);
    EXPECT_EQ(error, uint32_t{ERROR_FILE_EXISTS});
    EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(WriterFiles, ReplacesOnlyWhenComplete) {
    ASSERT_TRUE(testing_support::WriteFileBytes(path_, old_));
    std::unique_ptr<AnimationWriter> writer;
    ASSERT_EQ(Open(FileCreate::kReplace, &writer), WriteStatus::kOk);
    ASSERT_EQ(AddAll(writer.get()), WriteStatus::kOk);
    Bytes now;
    ASSERT_TRUE(testing_support::ReadFileBytes(path_, &now));
    // The frames have been handed over, yet the name still gives the old bytes: the replacement
    // takes place in Finish.
    EXPECT_EQ(now, old_);
    ASSERT_EQ(writer->Finish(), WriteStatus::kOk);
    // Read with the writer still alive, so the new file must be in place when Finish returns, not
    // only once the writer is destroyed.
    ASSERT_TRUE(testing_support::ReadFileBytes(path_, &now));
    ExpectReadsBack(animation_, now);
    EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(WriterFiles, ClosedUnfinishedLeavesNothing) {
    std::unique_ptr<AnimationWriter> writer;
    ASSERT_EQ(Open(FileCreate::kNew, &writer), WriteStatus::kOk);
    ASSERT_EQ(AddAll(writer.get()), WriteStatus::kOk);
    // Destroying the writer without Finish abandons the animation, and its temporary file has to
    // go with it.
    writer.reset();
    EXPECT_EQ(FilesInDir(), 0u);
}

// A byte budget: budgets of a quarter, half and three quarters of the
// unbudgeted size give files within them (as close as the ladder of
// qualities comes); one no quality reaches gives kOverBudget with the
// smallest size reached, and nothing under the name.
TEST_F(WriterFiles, ByteBudgetMetOrNothingLeft) {
    animation_ = Drawn(64, 64, 6, [](int f, int x, int y) {
        return 0xFF000000u | uint32_t((x * 7 + f * 5) & 0xFF) << 16 | uint32_t((y * 3 + x) & 0xFF) << 8 |
               uint32_t((x * y / 9 + f) & 0xFF);
    });
    Bytes whole;
    ASSERT_EQ(WriteToMemory(animation_, &whole), WriteStatus::kOk);
    for (int percent : {75, 50, 25}) {
        SCOPED_TRACE(percent);
        animation_.settings.maximumBytes = whole.size() * percent / 100;
        std::unique_ptr<AnimationWriter> writer;
        // In the first round nothing stands at the name, so kReplace also has to work as a plain
        // create; later rounds replace the file of the round before.
        ASSERT_EQ(Open(FileCreate::kReplace, &writer), WriteStatus::kOk);
        ASSERT_EQ(AddAll(writer.get()), WriteStatus::kOk);
        ASSERT_EQ(writer->Finish(), WriteStatus::kOk);
        writer.reset();
        Bytes file;
        ASSERT_TRUE(testing_support::ReadFileBytes(path_, &file));
        EXPECT_LE(file.size(), animation_.settings.maximumBytes);
        // Guards against overshooting: with a budget of 10000 bytes the file must have between
        // 5000 and 10000, so falling straight to the poorest quality would not pass.
        EXPECT_GE(file.size(), animation_.settings.maximumBytes / 2);
        ExpectReadsBack(animation_, file, 15.0);
    }
    // The last round left a file here, and kNew below would refuse the name.
    testing_support::RemoveFile(path_);
    animation_.settings.maximumBytes = 200;
    std::unique_ptr<AnimationWriter> writer;
    ASSERT_EQ(Open(FileCreate::kNew, &writer), WriteStatus::kOk);
    ASSERT_EQ(AddAll(writer.get()), WriteStatus::kOk);
    EXPECT_EQ(writer->Finish(), WriteStatus::kOverBudget);
    // With kOverBudget, systemError() gives a size in bytes and not a system error code, so it
    // must be read together with the status.
    EXPECT_GT(writer->systemError(), 200u) << "the smallest size reached";
    // A failed Finish cannot be tried again: the writer stays failed and says so, instead of
    // repeating the first status.
    EXPECT_EQ(writer->Finish(), WriteStatus::kFailedEarlier);
    writer.reset();
    EXPECT_EQ(FilesInDir(), 0u);
}

// What stands at the name is looked at when the sink opens, before any
// frame: a directory, a device or a FIFO, a missing folder are refused
// there with the system's error, and nothing is created.
TEST_F(WriterFiles, WhatIsAtTheNameIsRefusedAtOpen) {
    const std::string folder = dir_ + "/taken";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string fifo = dir_ + "/pipe.gif";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const struct {
        std::string path;
        FileCreate mode;
        uint32_t error;
    } cases[] = {
        {folder, FileCreate::kNew, ERROR_FILE_EXISTS},
        {folder, FileCreate::kReplace, ERROR_ACCESS_DENIED},
        {"/dev/null", FileCreate::kNew, ERROR_INVALID_HANDLE},
        {"/dev/null", FileCreate::kReplace, ERROR_INVALID_HANDLE},
        {fifo, FileCreate::kReplace, ERROR_INVALID_HANDLE},
        {dir_ + "/missing/out.gif", FileCreate::kNew, ERROR_PATH_NOT_FOUND},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path + (c.mode == FileCreate::kNew ? " new" : " replace"));
        // The sink is used without a writer, which shows that the refusal comes from Open alone.
        FileSink sink;
        EXPECT_EQ(sink.Open(testing_support::Widen(c.path).c_str(), c.mode), WriteStatus::kIoError);
        EXPECT_EQ(sink.error(), c.error);
        EXPECT_EQ(FilesInDir(), 0u);   // no file beside the folder and the FIFO
    }
    // Removed here because TearDown deletes only what ListFiles returns, which covers neither the
    // folder nor the FIFO, and its rmdir needs an empty folder.
    rmdir(folder.c_str());
    unlink(fifo.c_str());
}

// Every name the file system takes can be written: the temporary name is
// short, so a target name of 255 characters leaves room for it. One of
// 256 is refused when the sink opens, and nothing is left.
TEST_F(WriterFiles, NamesUpToTheComponentLimit) {
    // The length counts the whole last component, ".gif" included. From 244 on, a temporary name
    // made of the target's name and twelve more characters would pass 255, so these lengths show
    // that the writer does not depend on such room.
    for (size_t length = 243; length <= 256; ++length) {
        SCOPED_TRACE(length);
        path_ = dir_ + "/" + std::string(length - 4, 'n') + ".gif";
        std::unique_ptr<AnimationWriter> writer;
        uint32_t error = 0;
        const WriteStatus opened = Open(FileCreate::kNew, &writer, &error);
        if (length > 255) {
            EXPECT_EQ(opened, WriteStatus::kIoError);
            EXPECT_EQ(error, uint32_t{ERROR_FILENAME_EXCED_RANGE});
            EXPECT_EQ(FilesInDir(), 0u);
            continue;
        }
        ASSERT_EQ(opened, WriteStatus::kOk) << "error " << error;
        ASSERT_EQ(AddAll(writer.get()), WriteStatus::kOk);
        FinishAndReadBack(&writer);
        // Clears the folder for the next round, which expects to find one file, or none at length
        // 256.
        testing_support::RemoveFile(path_);
    }
}

// A write that fails (a full disk) at any point: an I/O status with the
// system's error, the old file as it was, no temporary file left.
TEST_F(WriterFiles, FailedWriteAtEveryPointKeepsTheOldFile) {
    ASSERT_TRUE(testing_support::WriteFileBytes(path_, old_));
    // Big frames so that the buffered file sink writes several times.
    animation_ = Drawn(640, 480, 3, [](int f, int x, int y) {
        return 0xFF000000u | uint32_t((x * 31 + y * 17 + f) & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF);
    });
    // A first run without faults counts the writes the animation takes, and the loop below then
    // fails each of them in turn.
    long writesBefore = host::WriteCalls();
    {
        std::unique_ptr<AnimationWriter> writer;
        ASSERT_EQ(Open(FileCreate::kReplace, &writer), WriteStatus::kOk);
        for (const Frame &f : animation_.frames)
            ASSERT_EQ(writer->AddBgra(f.bgra.data(), 640, 480, 640 * 4, f.settings), WriteStatus::kOk);
        ASSERT_EQ(writer->Finish(), WriteStatus::kOk);
    }
    const long writes = host::WriteCalls() - writesBefore;
    // With a single write, the loop would not show what happens when a failure comes after part of
    // the file has been written.
    ASSERT_GE(writes, 2);
    for (long nth = 1; nth <= writes; ++nth) {
        // Put back each round, as the run without faults replaced it. It is written before the
        // fault is armed, so this write is not the one that fails.
        ASSERT_TRUE(testing_support::WriteFileBytes(path_, old_));
        std::unique_ptr<AnimationWriter> writer;
        ASSERT_EQ(Open(FileCreate::kReplace, &writer), WriteStatus::kOk);
        host::FailWrite(nth);
        WriteStatus status = WriteStatus::kOk;
        // Output is buffered, so the failure may surface in any AddBgra or only in Finish. The
        // calls stop at the first bad status and keep it.
        for (const Frame &f : animation_.frames)
            if (status == WriteStatus::kOk) status = writer->AddBgra(f.bgra.data(), 640, 480, 640 * 4, f.settings);
        if (status == WriteStatus::kOk) status = writer->Finish();
        // Cleared before the checks, so that the fault cannot touch the file access of the test
        // itself or of the next round.
        host::ClearFaults();
        EXPECT_EQ(status, WriteStatus::kIoError) << "write " << nth;
        EXPECT_EQ(writer->systemError(), uint32_t{ERROR_WRITE_FAULT});
        writer.reset();
        Bytes now;
        ASSERT_TRUE(testing_support::ReadFileBytes(path_, &now));
        EXPECT_EQ(now, old_) << "write " << nth;
        EXPECT_EQ(FilesInDir(), 1u) << "write " << nth;
    }
}

// Every allocation failing in turn: out of memory or success, never a
// leak or a lock left.
TEST(WriterFaults, EachAllocationFailing) {
    // Frames 0 and 1 are plain greys and frame 2 has too many colours for one table, so failures
    // reach the allocations of both exact and quantised frames.
    const Animation a = Drawn(40, 30, 3, [](int f, int x, int y) {
        return f == 2 ? 0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 8) << 8 | uint32_t(x * y) : Grey(x + f);
    });
    GifError();   // the thread record the encoder uses exists before the counts
    const long blocks = host::OutstandingBlocks(), locks = host::OutstandingLocks();
    bool succeeded = false;
    // Fails the first allocation, then the second, and so on, until a run succeeds because it
    // makes fewer than nth. The limit of 400 only keeps the loop finite; reaching it fails the
    // last check.
    for (long nth = 1; !succeeded && nth < 400; ++nth) {
        host::FailAllocation(nth);
        Bytes file;
        const WriteStatus status = WriteToMemory(a, &file);
        host::ClearFaults();
        ASSERT_TRUE(status == WriteStatus::kOk || status == WriteStatus::kNoMemory) << nth;
        succeeded = status == WriteStatus::kOk;
        // Read back after the faults are cleared, so the readers get their memory. The floor of 30
        // dB is there for the quantised frame.
        if (succeeded) ExpectReadsBack(a, file, 30);
        // Checked after failed and successful runs alike, against the counts taken before the
        // loop, so a leak is reported with the allocation that caused it.
        EXPECT_EQ(host::OutstandingBlocks(), blocks) << nth;
        EXPECT_EQ(host::OutstandingLocks(), locks) << nth;
    }
    EXPECT_TRUE(succeeded);
}

}  // namespace
