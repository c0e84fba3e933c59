// Fault injection through the kernel stand-in: for each operation (open,
// count, define, decode, encode) the 1st, 2nd, ... allocation, read and
// write fails in turn until the operation completes untouched. Every run
// must end with the operation's code for that failure, leave the blocks
// as they were, no block locked and no file open. The table of outcomes
// is printed.
#include <gtest/gtest.h>

#include "gif_builder.h"
#include "test_files.h"
#include "wingif.h"
#include "wingif_host.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>

using testing_support::Bytes;
using testing_support::GifBuilder;
using testing_support::WideString;
using testing_support::Widen;

namespace {

enum class Site { Allocation, Read, Write };
const char *SiteName(Site s) { return s == Site::Allocation ? "allocation" : s == Site::Read ? "read" : "write"; }

// Filled by an operation's run step and judged by its allowed check. Label also serves as the key
// under which Sweep counts runs, so two runs fall together when success, code and detail all
// match; success with code 0 and that detail gives "ok 0 (2 of 3 images)".
struct Outcome {
    bool ok = false;
    int code = 0;
    std::string detail;  // more than the code, e.g. "2 of 3 images"
    std::string Label() const {
        std::string s = ok ? "ok" : "fail";
        s += " " + std::to_string(code);
        if (!detail.empty()) s += " (" + detail + ")";
        return s;
    }
};

// The steps are lambdas that capture the test's locals by reference, so an Operation must not
// outlive the test body that builds it.
struct Operation {
    const char *name;
    std::function<void()> setup;     // not under fault
    std::function<Outcome()> run;    // the operation under fault
    std::function<void()> teardown;  // not under fault: close, delete
    // Whether an outcome is right for a failure at this site.
    std::function<bool(Site, const Outcome &)> allowed;
};

struct SiteResult {
    int points = 0;                        // failure points that fired
    std::map<std::string, int> outcomes;   // label -> runs
    int wrong = 0, leakedBlocks = 0, lockedBlocks = 0, openFiles = 0;
};

// A running total, so a caller needs the difference between two readings to know how many calls
// one run made.
long CallsOf(Site s) {
    return s == Site::Allocation ? host::AllocationCalls() : s == Site::Read ? host::ReadCalls() : host::WriteCalls();
}

// nth is counted from the moment of arming: Sweep compares it with the calls made since then, so
// earlier calls don't shift the failure point.
void Arm(Site s, long nth) {
    if (s == Site::Allocation) host::FailAllocation(nth);
    else if (s == Site::Read) host::FailRead(nth);
    else host::FailWrite(nth);
}

constexpr long kMaxPoints = 5000;  // far beyond what any operation here needs

// Repeats the whole operation with the failure moved one call further each time. If an operation
// makes 3 calls at the site, runs 1 to 3 are hit and count as points; run 4 is not hit, must
// succeed, and ends the sweep without being counted.
SiteResult Sweep(const Operation &op, Site site) {
    SiteResult result;
    // The record lives until its thread ends, so one first made inside a run would look like a
    // leaked block.
    GifError();  // the thread's record exists before the baseline
    const long baseline = host::OutstandingBlocks();
    for (long nth = 1; nth <= kMaxPoints; ++nth) {
        op.setup();
        long before = CallsOf(site);
        Arm(site, nth);
        Outcome outcome = op.run();
        // Has to be read before teardown, whose own calls at this site would raise the total. With
        // nth = 4 and 3 calls made, 3 >= 4 is false and the fault was not reached.
        bool fired = CallsOf(site) - before >= nth;
        // Disarmed before teardown, so that a failure still pending cannot strike the cleanup or
        // the next run's setup.
        host::ClearFaults();
        op.teardown();
        // Measured after teardown, when a handle that run was right to return has been closed
        // again; what remains above the baseline was lost.
        long leaked = host::OutstandingBlocks() - baseline;
        if (leaked) result.leakedBlocks++;
        if (host::OutstandingLocks()) result.lockedBlocks++;
        if (host::OpenFiles()) result.openFiles++;
        if (!fired) {
            // The operation ran past every failure point: it must succeed.
            EXPECT_TRUE(outcome.ok) << op.name << " without a fault: " << outcome.Label();
            break;
        }
        result.points++;
        result.outcomes[outcome.Label()]++;
        if (!op.allowed(site, outcome)) {
            result.wrong++;
            ADD_FAILURE() << op.name << ": " << SiteName(site) << " #" << nth << " failed -> " << outcome.Label();
        }
        EXPECT_EQ(0, leaked) << op.name << ": " << SiteName(site) << " #" << nth << " leaked blocks";
        EXPECT_EQ(0, host::OutstandingLocks()) << op.name << ": " << SiteName(site) << " #" << nth << " left a lock";
        EXPECT_EQ(0, host::OpenFiles()) << op.name << ": " << SiteName(site) << " #" << nth << " left a file open";
        // The baseline is fixed for the whole sweep, so a block lost in this run would be reported
        // again after each later one.
        if (leaked || host::OutstandingLocks() || host::OpenFiles()) break;  // one report is enough
    }
    return result;
}

// Labels come out in map order, "fail" before "ok". Three points with two runs of "fail 2" and one
// of "ok 0" give "3 pts: fail 2 x2; ok 0 x1; leaks 0, locks 0, files 0". A site that was not hit
// gives "-".
std::string Cell(const SiteResult &r) {
    if (r.points == 0) return "-";
    std::string s = std::to_string(r.points) + " pts:";
    for (auto &o : r.outcomes) s += " " + o.first + " x" + std::to_string(o.second) + ";";
    s += " leaks " + std::to_string(r.leakedBlocks) + ", locks " + std::to_string(r.lockedBlocks) + ", files " +
         std::to_string(r.openFiles);
    return s;
}

// Pixels whose LZW data needs several fills of the data area (more than
// 32767 bytes), so that failures hit the first fill and later ones.
Bytes NoisePixels(int count, unsigned seed) {
    // The standard fixes this generator's sequence, so one seed gives the same pixels, and thus
    // the same compressed length, on each run. The cast keeps the low 8 bits.
    std::mt19937 rng(seed);
    Bytes pixels(static_cast<size_t>(count));
    for (auto &p : pixels) p = static_cast<uint8_t>(rng());
    return pixels;
}

constexpr int kBigSide = 200;  // 40000 random 8-bit pixels: > 40 KB of codes

// bigPixels has two uses: the expected rows when decoding image 0, and the source rows when
// encoding.
struct Fixture {
    std::string path;
    WideString wide;
    Bytes bigPixels;
};

// Built on the first call and shared by the tests after that, so they must not change it; decode
// and encode pass pointers to its pixels as callback context.
Fixture &ThreeImages() {
    static Fixture f = [] {
        Fixture fx;
        fx.bigPixels = NoisePixels(kBigSide * kBigSide, 7);
        std::vector<uint32_t> palette(256);
        // Multiplying by 0x010101 repeats the index in all three colour bytes, a grey ramp: 0x12
        // becomes 0x121212.
        for (int i = 0; i < 256; ++i) palette[i] = static_cast<uint32_t>(i * 0x010101);
        GifBuilder b;
        b.Header("GIF89a", kBigSide, kBigSide, 8, palette);
        // A graphic control extension before the first image, and the comment extension after the
        // last, make the walk over the blocks pass data that is not an image.
        b.Extension(0xF9, {{0, 0, 0, 0}});
        b.ImageDescriptor(0, 0, kBigSide, kBigSide);
        b.CompressedImage(8, fx.bigPixels);
        // The second image brings its own four colours, hence 2 bits per pixel; its 16 pixels all
        // use index 3, the highest of them.
        b.ImageDescriptor(0, 0, 4, 4, false, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
        b.CompressedImage(2, Bytes(16, 3));
        b.ImageDescriptor(1, 1, 3, 2, true);
        b.CompressedImage(8, {1, 2, 3, 4, 5, 6});
        b.Extension(0xFE, {{'h', 'i'}});
        b.Trailer();
        fx.path = testing_support::TempPath("three.gif");
        EXPECT_TRUE(testing_support::WriteFileBytes(fx.path, b.bytes()));
        fx.wide = Widen(fx.path);
        return fx;
    }();
    return f;
}

struct DecodeCheck {
    const Bytes *expected = nullptr;
    int width = 0;
    int rows = 0;
    bool mismatch = false;
};

// Row r starts at r * width in the expected pixels, so row 2 of a 200-wide image is compared from
// offset 400. A difference is noted rather than stopping the decode: 0 is returned either way, and
// the run step reports the mismatch afterwards.
int WINAPI CompareRow(BYTE *line, int row, void *context) {
    auto *c = static_cast<DecodeCheck *>(context);
    if (std::memcmp(line, c->expected->data() + static_cast<size_t>(row) * c->width, static_cast<size_t>(c->width)) != 0)
        c->mismatch = true;
    c->rows++;
    return 0;
}

// Copies a fixed kBigSide bytes, so the image being encoded must be that wide. The last row, 199,
// covers offsets 39800 to 39999 of the 40000 pixels.
int WINAPI FillNoise(BYTE *line, int row, void *context) {
    auto *pixels = static_cast<const Bytes *>(context);
    std::memcpy(line, pixels->data() + static_cast<size_t>(row) * kBigSide, kBigSide);
    return 0;
}

bool In(int code, std::initializer_list<int> codes) { return std::set<int>(codes).count(code) != 0; }

// A static inside a function is made on first use, so it needs no particular initialisation order.
// Each row must hold three cells, in the order allocation, read, write, because PrintTable indexes
// them unchecked.
std::vector<std::pair<std::string, std::vector<std::string>>> &Table() {
    static std::vector<std::pair<std::string, std::vector<std::string>>> t;
    return t;
}

void Record(const Operation &op, const SiteResult &a, const SiteResult &r, const SiteResult &w) {
    Table().push_back({op.name, {Cell(a), Cell(r), Cell(w)}});
}

void RunAllSites(const Operation &op) {
    SiteResult a = Sweep(op, Site::Allocation);
    SiteResult r = Sweep(op, Site::Read);
    SiteResult w = Sweep(op, Site::Write);
    Record(op, a, r, w);
    // Without this an operation that touched none of the three sites would pass with nothing
    // tested.
    EXPECT_GT(a.points + r.points + w.points, 0) << op.name << " hit no failure point at all";
}

class PrintTable : public ::testing::Environment {
public:
    // Google Test calls this once the tests have run, when the rows are complete.
    void TearDown() override {
        std::printf("\nFault injection: operation x failure site (points that fired: outcomes; runs with leaks/locks/open files)\n");
        for (auto &row : Table()) {
            std::printf("%-8s allocation: %s\n", row.first.c_str(), row.second[0].c_str());
            std::printf("%-8s read:       %s\n", "", row.second[1].c_str());
            std::printf("%-8s write:      %s\n", "", row.second[2].c_str());
        }
    }
};
// The variable exists to make the registration happen during static initialisation, before the
// tests start. Google Test takes ownership of the object, so it must not be deleted here.
const auto *const kTable = ::testing::AddGlobalTestEnvironment(new PrintTable);

}  // namespace

TEST(FaultInjection, Open) {
    Fixture &fx = ThreeImages();
    HGLOBAL gif = nullptr;
    Operation op{
        "open",
        [] {},
        [&] {
            gif = OpenGifFileW(fx.wide.c_str(), GIF_OPEN_READ);
            Outcome o{gif != nullptr, GifError(), ""};
            if (gif) {
                GifGlobalInfo g{};
                GetGifGlobalInfo(gif, &g);
                // A short count only changes the label shown in the table; the check below accepts
                // a successful open with fewer images after a failed read.
                if (g.imageCount != 3) o.detail = std::to_string(g.imageCount) + " of 3 images";
            }
            return o;
        },
        [&] {
            if (gif) CloseGifFile(gif);
            gif = nullptr;
        },
        [](Site site, const Outcome &o) {
            if (site == Site::Allocation) return !o.ok && o.code == GIF_ERR_NO_MEMORY;
            // A read that fails while the blocks are walked ends the walk
            // with the images indexed so far, as the end of the file does.
            if (site == Site::Read) return (!o.ok && o.code == GIF_ERR_EOF) || (o.ok && o.code == GIF_OK);
            return false;  // opening writes nothing
        }};
    RunAllSites(op);
}

TEST(FaultInjection, CountImages) {
    Fixture &fx = ThreeImages();
    Operation op{
        "count",
        [] {},
        [&] {
            int n = GetNumberOfImagesInGifFileW(fx.wide.c_str());
            // Only a negative count is a failure. A result of 2 is a success labelled "2 of 3
            // images", and 0 is treated the same way.
            return Outcome{n >= 0, GifError(), n >= 0 && n != 3 ? std::to_string(n) + " of 3 images" : ""};
        },
        [] {},
        [](Site site, const Outcome &o) {
            if (site == Site::Allocation) return !o.ok && o.code == GIF_ERR_NO_MEMORY;
            return (!o.ok && o.code == GIF_ERR_EOF) || (o.ok && o.code == GIF_OK);
        }};
    RunAllSites(op);
}

TEST(FaultInjection, DefineLocal) {
    HGLOBAL gif = nullptr;
    GifLocalInfo local{};
    local.width = 5;
    local.height = 5;
    local.bitsPerPixel = 8;
    local.colorCount = 256;
    Operation op{
        "define",
        [&] { gif = OpenGifFileW(Widen(testing_support::TempPath("define.gif")).c_str(), GIF_OPEN_CREATE); },
        [&] {
            int done = DefineGifLocalInfo(gif, 7, &local);
            return Outcome{done == 1, GifError(), ""};
        },
        [&] {
            CloseGifFile(gif);
            gif = nullptr;
        },
        [](Site site, const Outcome &o) { return site == Site::Allocation && !o.ok && o.code == GIF_ERR_NO_MEMORY; }};
    RunAllSites(op);
}

TEST(FaultInjection, Decode) {
    Fixture &fx = ThreeImages();
    // Opened once and kept through all three sweeps, so its blocks are part of each baseline.
    // Sweep still expects no open file after a run, which means the handle must not hold the file
    // open between calls.
    HGLOBAL gif = OpenGifFileW(fx.wide.c_str(), GIF_OPEN_READ);
    ASSERT_NE(nullptr, gif) << GifError();
    DecodeCheck check;
    Operation op{
        "decode",
        [&] { check = DecodeCheck{&fx.bigPixels, kBigSide, 0, false}; },
        [&] {
            BOOL ok = DecodeGifImage(gif, 0, &check, CompareRow, 0);
            Outcome o{ok == TRUE, GifError(), ""};
            // Pixels are checked even when the decode fails, since rows delivered before the fault
            // must be right. The row count matters only on success, as a failed decode may stop
            // partway.
            if (check.mismatch) o.detail = "wrong pixels";
            else if (ok && check.rows != kBigSide) o.detail = std::to_string(check.rows) + " rows";
            return o;
        },
        [] {},
        [](Site site, const Outcome &o) {
            if (!o.detail.empty()) return false;
            if (site == Site::Allocation) return !o.ok && o.code == GIF_ERR_NO_MEMORY;
            // The code size byte and the first fill give GIF_ERR_EOF, later
            // fills GIF_ERR_CODEC.
            if (site == Site::Read) return !o.ok && In(o.code, {GIF_ERR_EOF, GIF_ERR_CODEC});
            return false;
        }};
    RunAllSites(op);
    GifError();
    // Taken with the image still open, so closing it must bring the total down by 1 + 3 = 4
    // blocks.
    long baseline = host::OutstandingBlocks();
    CloseGifFile(gif);
    EXPECT_EQ(baseline - 4, host::OutstandingBlocks()) << "the record and its three image copies";
}

TEST(FaultInjection, Encode) {
    Fixture &fx = ThreeImages();
    std::string out;
    HGLOBAL gif = nullptr;
    Operation op{
        "encode",
        [&] {
            out = testing_support::TempPath("encoded.gif");
            gif = OpenGifFileW(Widen(out).c_str(), GIF_OPEN_CREATE);
            GifGlobalInfo g{};
            g.screenWidth = g.screenHeight = kBigSide;
            g.bitsPerPixel = 8;
            g.hasColorMap = 1;
            g.colorResolution = 8;
            g.colorCount = 256;
            g.imageCount = 1;
            DefineGifGlobalInfo(gif, &g);
            GifLocalInfo l{};
            l.width = l.height = kBigSide;
            l.bitsPerPixel = 8;
            l.colorCount = 256;
            DefineGifLocalInfo(gif, 0, &l);
        },
        [&] {
            BOOL ok = EncodeGifImage(gif, 0, &fx.bigPixels, FillNoise, 0);
            return Outcome{ok == TRUE, GifError(), ""};
        },
        [&] {
            CloseGifFile(gif);
            gif = nullptr;
            testing_support::RemoveFile(out);
        },
        [](Site site, const Outcome &o) {
            if (site == Site::Allocation) return !o.ok && o.code == GIF_ERR_NO_MEMORY;
            // Header, descriptor and the last flush give GIF_ERR_EOF; a
            // full data area that cannot be written during the run gives
            // GIF_ERR_CODEC.
            if (site == Site::Write) return !o.ok && In(o.code, {GIF_ERR_EOF, GIF_ERR_CODEC});
            return false;  // encoding reads nothing
        }};
    RunAllSites(op);
}

// The ANSI forms make one run-time allocation, the wide copy of the path;
// when it fails they report GIF_ERR_NO_MEMORY and touch nothing else.
TEST(FaultInjection, AnsiPathCopy) {
    Fixture &fx = ThreeImages();
    GifError();
    const long baseline = host::OutstandingBlocks();
    SiteResult result;
    // The count runs across both calls below. With one path copy in each, nth = 1 hits the open, 2
    // hits the image count, and 3 hits neither and ends the loop.
    for (long nth = 1;; ++nth) {
        host::FailRuntimeAllocation(nth);
        HGLOBAL gif = OpenGifFileA(fx.path.c_str(), GIF_OPEN_READ);
        // The code is taken before the image count runs, since that call can set a code of its
        // own.
        Outcome o{gif != nullptr, GifError(), ""};
        int count = GetNumberOfImagesInGifFileA(fx.path.c_str());
        if (count < 0) o.detail = "then count -1, code " + std::to_string(GifError());
        EXPECT_TRUE(count == 3 || GifError() == GIF_ERR_NO_MEMORY);
        host::ClearFaults();
        if (gif) CloseGifFile(gif);
        EXPECT_EQ(baseline, host::OutstandingBlocks());
        EXPECT_EQ(0, host::OpenFiles());
        // Both calls must succeed to stop: at nth = 2 the open works but the count fails, which is
        // still a failure point.
        if (o.ok && count == 3) break;  // past every failure point
        result.points++;
        result.outcomes[o.Label()]++;
        EXPECT_TRUE(o.ok || o.code == GIF_ERR_NO_MEMORY) << o.Label();
        // The loop has no limit of its own; this assertion leaves the test if the failures don't
        // run out.
        ASSERT_LT(nth, 10) << "the ANSI forms make one copy each";
    }
    EXPECT_GT(result.points, 0);
    Table().push_back({"ANSI", {"(run-time heap) " + Cell(result), "-", "-"}});
}
