// Editing without re-encoding: edits of values change only their bytes;
// frames dropped, picked, reordered or repeated keep the image data of
// every frame that shows as it did and show what the document showed;
// settings are checked at the boundary.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "animation_builder.h"
#include "gif_walk.h"
#include "test_files.h"
#include "wingifx.h"
#include "wingifx_render.h"

using testing_support::AddFrame;
using testing_support::AddLoop;
using testing_support::Bytes;
using testing_support::FixtureFrame;
using testing_support::FrameAt;
using testing_support::GifBuilder;
using testing_support::RenderedAnimation;
using testing_support::Row;

namespace {

int WGX_API Collect(void *context, const void *bytes, size_t size) {
    auto *out = static_cast<Bytes *>(context);
    out->insert(out->end(), static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + size);
    return 0;
}

int WGX_API Refuse(void *, const void *, size_t) { return 4321; }

WgxEditSettings Settings(unsigned flags = 0) {
    WgxEditSettings s{};
    s.structSize = sizeof s;
    s.flags = flags;
    return s;
}

WgxEditFrame Shown(unsigned source) { return WgxEditFrame{source, 0, 0, 0}; }

// The edit of bytes, or an empty result with the status.
Bytes Edit(const Bytes &bytes, const WgxEditSettings *settings, WgxStatus *status = nullptr) {
    WgxDocument *doc = nullptr;
    Bytes out;
    WgxStatus s = WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc);
    if (s == WGX_OK) s = WgxEditToCallback(doc, settings, Collect, &out, nullptr);
    WgxCloseDocument(doc);
    if (status) *status = s;
    else EXPECT_EQ(s, WGX_OK);
    if (s != WGX_OK) out.clear();
    return out;
}

// Offsets where two files of one size differ.
std::vector<size_t> Differences(const Bytes &a, const Bytes &b) {
    std::vector<size_t> at;
    EXPECT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) at.push_back(i);
    return at;
}

// The image data (code size byte to terminator) of every image.
std::vector<Bytes> ImageData(const Bytes &file) {
    std::vector<Bytes> data;
    for (const auto &image : testing_support::WalkGif(file).images)
        data.emplace_back(file.begin() + image.dataOffset, file.begin() + image.dataEnd);
    return data;
}

size_t Colours(const std::vector<uint32_t> &canvas) {
    std::vector<uint32_t> sorted = canvas;
    std::sort(sorted.begin(), sorted.end());
    return static_cast<size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

RenderedAnimation Rendered(const Bytes &file) {
    RenderedAnimation r;
    EXPECT_TRUE(testing_support::RenderWithWingifx(file.data(), file.size(), &r));
    return r;
}

// A file with every kind of block: a loop extension, comments before and
// after frames, an application extension of its own (XMP-like) and an
// unknown extension, frames with and without graphic controls.
Bytes Kitchen(bool loop = true, bool comments = true) {
    GifBuilder gif;
    gif.Header("GIF89a", 4, 2, 2, testing_support::FixturePalette());
    if (loop) AddLoop(gif, 3);
    if (comments) gif.Extension(0xFE, {{'h', 'i'}});
    const char xmp[] = "XMP DataXMP";
    gif.Extension(0xFF, {Bytes(xmp, xmp + 11), {'<', 'x', '/', '>'}});
    gif.Extension(0x7A, {{1, 2, 3}});
    FixtureFrame first = FrameAt(0, 0, 4, 2, "01230123");
    first.delayCs = 5;
    AddFrame(gif, first);
    if (comments) gif.Extension(0xFE, {{'b', 'y', 'e'}});
    FixtureFrame second = Row(1, "22", 1);
    second.graphicControl = false;
    AddFrame(gif, second);
    FixtureFrame third = FrameAt(0, 1, 2, 1, "30", 2, 0);
    third.delayCs = 7;
    AddFrame(gif, third);
    if (comments) gif.Extension(0xFE, {{'e', 'n', 'd'}});
    gif.Trailer();
    return gif.bytes();
}

TEST(Edit, NoSettingsCopyTheFile) {
    const Bytes source = Kitchen();
    EXPECT_EQ(Edit(source, nullptr), source);
    const WgxEditSettings none = Settings();
    EXPECT_EQ(Edit(source, &none), source);
}

// Each value changes only its own bytes: the loop count its two bytes,
// a delay or disposal the graphic control's bytes.
TEST(Edit, ValuesChangeOnlyTheirBytes) {
    const Bytes source = Kitchen();
    const size_t loopCount = 6 + 7 + 12 + 16;   // header, screen, table; extension up to the count

    WgxEditSettings loop = Settings(WGX_EDIT_SET_LOOP);
    loop.repetitionCount = 0x1234;
    Bytes out = Edit(source, &loop);
    EXPECT_EQ(Differences(source, out), (std::vector<size_t>{loopCount, loopCount + 1}));
    EXPECT_EQ(out[loopCount], 0x34);
    loop.repetitionCount = WGX_LOOP_FOREVER;
    out = Edit(source, &loop);
    EXPECT_EQ(Differences(source, out), (std::vector<size_t>{loopCount}));
    EXPECT_EQ(Rendered(out).repetitions, WGX_LOOP_FOREVER);

    // Frame 0's delay and disposal, frame 2's delay: its graphic control.
    WgxEditFrame frames[3] = {{0, WGX_EDIT_SET_DELAY | WGX_EDIT_SET_DISPOSAL, 300, 1}, Shown(1),
                              {2, WGX_EDIT_SET_DELAY, 9, 0}};
    WgxEditSettings delays = Settings();
    delays.frames = frames;
    delays.frameCount = 3;
    out = Edit(source, &delays);
    const std::vector<size_t> changed = Differences(source, out);
    ASSERT_EQ(changed.size(), 4u);   // flags and both delay bytes of frame 0, one delay byte of frame 2
    RenderedAnimation r = Rendered(out), before = Rendered(source);
    EXPECT_EQ(r.delays, (std::vector<int>{300, 0, 9}));
    EXPECT_EQ(r.disposals, (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(r.frames, before.frames);
    // A frame without a graphic control gets one only when asked a value.
    frames[0] = Shown(0), frames[1] = {1, WGX_EDIT_SET_DELAY, 4, 0}, frames[2] = Shown(2);
    out = Edit(source, &delays);
    EXPECT_EQ(out.size(), source.size() + 8);
    EXPECT_EQ(Rendered(out).delays, (std::vector<int>{5, 4, 7}));
    EXPECT_EQ(ImageData(out), ImageData(source));
}

// Blocks left out or added: what remains is the source's bytes.
TEST(Edit, CommentsLoopsAndApplications) {
    const Bytes source = Kitchen();
    WgxEditSettings s = Settings(WGX_EDIT_REMOVE_COMMENTS);
    EXPECT_EQ(Edit(source, &s), Kitchen(true, false));

    WgxEditSettings none = Settings(WGX_EDIT_SET_LOOP);
    none.repetitionCount = 0;
    EXPECT_EQ(Edit(source, &none), Kitchen(false, true));
    // A file without a loop extension gets one after the global table.
    WgxEditSettings three = Settings(WGX_EDIT_SET_LOOP);
    three.repetitionCount = 3;
    EXPECT_EQ(Edit(Kitchen(false, true), &three), source);

    // A comment is added after the global table.
    const char text[] = "a comment longer than one sub-block holds ...";
    std::string long_text;
    for (int i = 0; i < 8; ++i) long_text += text;
    WgxEditSettings add = Settings(WGX_EDIT_REMOVE_COMMENTS);
    add.comment = long_text.data();
    add.commentLength = long_text.size();
    const Bytes added = Edit(source, &add);
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenMemory(added.data(), added.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
    WgxDocumentInfo info{};
    info.structSize = sizeof info;
    ASSERT_EQ(WgxGetDocumentInfo(doc, &info), WGX_OK);
    ASSERT_EQ(info.commentCount, 1u);
    std::string back(long_text.size() + 1, '\0');
    size_t length = 0;
    EXPECT_EQ(WgxGetComment(doc, 0, &back[0], back.size(), &length), WGX_OK);
    EXPECT_EQ(back.substr(0, length), long_text);
    WgxCloseDocument(doc);

    // Applications dropped: the XMP-like one goes, the loop and the unknown
    // extension stay.
    WgxEditSettings drop = Settings(WGX_EDIT_DROP_APPLICATIONS);
    const Bytes dropped = Edit(source, &drop);
    EXPECT_EQ(dropped.size(), source.size() - (3 + 11 + 5 + 1));
    EXPECT_EQ(Rendered(dropped).repetitions, 3);
}

// Frames picked, dropped, reordered and repeated show what the document
// showed; frames that show as they did keep their data byte for byte, and
// re-encoded ones of the global table's colours use that table.
TEST(Edit, FramesShowWhatTheyShowed) {
    // Over a full first frame: a keeping frame, a clearing frame, then
    // one over the cleared area, then one restoring.
    const Bytes source = testing_support::Animation(
        4, 2,
        {FrameAt(0, 0, 4, 2, "00001111"), Row(0, "22", 1), FrameAt(2, 0, 2, 2, "3333", 2), Row(3, "1", 3),
         FrameAt(1, 1, 2, 1, "23", 1)},
        0);
    const RenderedAnimation shown = Rendered(source);
    const std::vector<Bytes> data = ImageData(source);
    struct Case {
        std::vector<unsigned> frames;
        std::vector<bool> copied;   // which keep their data
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4}, {true, true, true, true, true}},
        // Frame 1's pixels are missing under 2, which then clears a larger
        // rectangle than its own: 3 and 4 are drawn over something else.
        {{0, 2, 3, 4}, {true, false, false, false}},
        {{0, 1, 3}, {true, false, false}},
        {{4, 3, 0}, {false, false, true}},
        {{0, 0, 1, 1, 4, 4}, {true, true, true, false, false, true}},
        {{2}, {false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.frames));
        std::vector<WgxEditFrame> frames;
        for (unsigned f : c.frames) frames.push_back(Shown(f));
        WgxEditSettings s = Settings();
        s.frames = frames.data();
        s.frameCount = static_cast<unsigned>(frames.size());
        const Bytes out = Edit(source, &s);
        const RenderedAnimation r = Rendered(out);
        ASSERT_EQ(r.frames.size(), c.frames.size());
        EXPECT_EQ(r.repetitions, WGX_LOOP_FOREVER);
        const std::vector<Bytes> outData = ImageData(out);
        WgxDocument *doc = nullptr;
        ASSERT_EQ(WgxOpenMemory(out.data(), out.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
        for (size_t k = 0; k < c.frames.size(); ++k) {
            EXPECT_EQ(r.frames[k], shown.frames[c.frames[k]]) << "frame " << k;
            EXPECT_EQ(outData[k] == data[c.frames[k]], c.copied[k]) << "frame " << k;
            WgxFrameInfo info{};
            info.structSize = sizeof info;
            WgxGetFrameInfo(doc, static_cast<unsigned>(k), &info);
            // Re-encoded frames paint colours of the global table: they use it.
            EXPECT_EQ(info.hasLocalTable, 0) << "frame " << k;
        }
        WgxCloseDocument(doc);
    }
}

// A frame that shows transparent what the new order leaves opaque needs
// the frame before to clear or restore (its disposal changes), or to be
// re-encoded over the pixels to clear.
TEST(Edit, DisposalOfTheFrameBeforeChangesForTransparency) {
    const Bytes source = testing_support::Animation(
        3, 1, {Row(0, "000", 2), Row(0, "1", 1), Row(1, "3", 2, 3), Row(2, "2")}, 0);
    // Frame 2 shows "R.." over the cleared frame 0: after frame 1 kept,
    // its pixels would stay.
    std::vector<WgxEditFrame> frames = {Shown(0), Shown(1), Shown(3), Shown(0), Shown(2)};
    WgxEditSettings s = Settings();
    s.frames = frames.data();
    s.frameCount = static_cast<unsigned>(frames.size());
    const Bytes out = Edit(source, &s);
    const RenderedAnimation r = Rendered(out), shown = Rendered(source);
    ASSERT_EQ(r.frames.size(), frames.size());
    for (size_t k = 0; k < frames.size(); ++k) EXPECT_EQ(r.frames[k], shown.frames[frames[k].sourceFrame]) << k;
    // The user's disposal stands: a frame that cannot then be shown is
    // refused.
    frames = {Shown(0), Shown(2)};
    frames[0].flags = WGX_EDIT_SET_DISPOSAL;
    frames[0].disposal = 1;
    s.frames = frames.data();
    s.frameCount = 2;
    WgxStatus status = WGX_OK;
    Edit(source, &s, &status);
    EXPECT_EQ(status, WGX_BAD_FRAME);
}

TEST(Edit, RefusesBadSettings) {
    const Bytes source = Kitchen();
    WgxEditFrame frame = Shown(0);
    std::vector<WgxEditSettings> bad(7, Settings());
    std::vector<WgxStatus> want(7, WGX_BAD_ARGUMENT);
    bad[0].structSize = 8;
    bad[1].flags = 0x80;
    bad[2].flags = WGX_EDIT_SET_LOOP, bad[2].repetitionCount = 65536;
    bad[3].frames = &frame, bad[3].frameCount = 0;
    bad[4].commentLength = 3;
    bad[5].frames = &frame, bad[5].frameCount = 1;
    frame.flags = WGX_EDIT_SET_DISPOSAL;
    frame.disposal = 4;
    WgxEditFrame missing = Shown(3);
    bad[6].frames = &missing, bad[6].frameCount = 1;
    want[6] = WGX_FRAME_OUT_OF_RANGE;
    for (size_t i = 0; i < bad.size(); ++i) {
        WgxStatus status = WGX_OK;
        EXPECT_TRUE(Edit(source, &bad[i], &status).empty());
        EXPECT_EQ(status, want[i]) << i;
    }
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenMemory(source.data(), source.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
    unsigned long error = 0;
    EXPECT_EQ(WgxEditToCallback(doc, nullptr, Refuse, nullptr, &error), WGX_IO_ERROR);
    EXPECT_EQ(error, 4321u);
    EXPECT_EQ(WgxEditToCallback(doc, nullptr, nullptr, nullptr, &error), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxEditToCallback(nullptr, nullptr, Collect, nullptr, &error), WGX_BAD_ARGUMENT);
    WgxCloseDocument(doc);
    // A file without frames has nothing to edit.
    GifBuilder empty;
    empty.Header("GIF89a", 1, 1, 1).Trailer();
    WgxStatus status = WGX_OK;
    Edit(empty.bytes(), nullptr, &status);
    EXPECT_EQ(status, WGX_NO_FRAMES);
}

// Damage: a cut frame is re-encoded as it shows; the file ends after it.
TEST(Edit, CutFileEndsWithItsLastFrame) {
    Bytes source = testing_support::Animation(4, 4, {FrameAt(0, 0, 4, 4, "0123012301230123"),
                                                    FrameAt(0, 0, 4, 4, "3210321032103210")}, 0);
    source.resize(source.size() - 6);
    const Bytes out = Edit(source, nullptr);
    const RenderedAnimation r = Rendered(out), shown = Rendered(source);
    EXPECT_EQ(r.frames, shown.frames);
    EXPECT_EQ(out.back(), 0x3B);
    EXPECT_EQ(ImageData(out)[0], ImageData(source)[0]);
}

// The corpus's animations of two frames or more that end with a trailer,
// on canvases of at most 4 Mpixel.
struct Animation {
    std::string path;
    Bytes bytes;
    WgxDocumentInfo info;
};

std::vector<Animation> UndamagedAnimations(const std::string &corpus) {
    std::vector<Animation> found;
    for (const std::string &path : testing_support::ListFiles(corpus, ".gif")) {
        Animation a{path, {}, {}};
        if (!testing_support::ReadFileBytes(path, &a.bytes)) continue;
        WgxDocument *doc = nullptr;
        if (WgxOpenMemory(a.bytes.data(), a.bytes.size(), WGX_MEMORY_BORROW, &doc) != WGX_OK) continue;
        a.info.structSize = sizeof a.info;
        WgxGetDocumentInfo(doc, &a.info);
        WgxCloseDocument(doc);
        if (a.info.frameCount >= 2 && a.info.tailStatus == WGX_OK &&
            static_cast<uint64_t>(a.info.canvasWidth) * a.info.canvasHeight <= (1u << 22))
            found.push_back(std::move(a));
    }
    return found;
}

// Every animation of the corpus: a copy is the file itself (up to its
// damage), and dropping every other frame shows the frames kept.
TEST(Edit, CorpusAnimations) {
    WINGIF_REQUIRE_CORPUS(corpus);
    int files = 0;
    for (const Animation &a : UndamagedAnimations(corpus)) {
        const Bytes &bytes = a.bytes;
        const WgxDocumentInfo &info = a.info;
        const std::string &path = a.path;
        SCOPED_TRACE(path);
        ++files;
        const Bytes copy = Edit(bytes, nullptr);
        EXPECT_TRUE(copy.size() == info.tailOffset &&
                    memcmp(copy.data(), bytes.data(), static_cast<size_t>(info.tailOffset)) == 0);
        std::vector<WgxEditFrame> frames;
        for (unsigned f = 0; f < info.frameCount; f += 2) frames.push_back(Shown(f));
        WgxEditSettings s = Settings();
        s.frames = frames.data();
        s.frameCount = static_cast<unsigned>(frames.size());
        const Bytes picked = Edit(bytes, &s);
        const RenderedAnimation r = Rendered(picked), shown = Rendered(bytes);
        ASSERT_EQ(r.frames.size(), frames.size());
        // Frames of more than 255 colours are quantised when re-encoded.
        for (size_t k = 0; k < frames.size(); ++k)
            if (Colours(shown.frames[frames[k].sourceFrame]) < 256)
                EXPECT_EQ(r.frames[k], shown.frames[frames[k].sourceFrame]) << "frame " << k;
    }
    EXPECT_GT(files, 0);
}

}  // namespace

namespace {

// A canvas cut to a rectangle.
std::vector<uint32_t> Cut(const std::vector<uint32_t> &canvas, int width, int left, int top, int w, int h) {
    std::vector<uint32_t> out;
    for (int y = top; y < top + h; ++y)
        out.insert(out.end(), canvas.begin() + y * width + left, canvas.begin() + y * width + left + w);
    return out;
}

// The reference of a reduction by a whole factor: each block's mean,
// colours weighted by alpha.
std::vector<uint32_t> Reduce(const std::vector<uint32_t> &canvas, int width, int height, int factor) {
    std::vector<uint32_t> out;
    for (int y = 0; y < height / factor; ++y)
        for (int x = 0; x < width / factor; ++x) {
            double sum[4] = {};
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx) {
                    const uint32_t p = canvas[(y * factor + dy) * width + x * factor + dx];
                    const double a = p >> 24;
                    for (int c = 0; c < 3; ++c) sum[c] += ((p >> (8 * c)) & 0xFF) * a;
                    sum[3] += a;
                }
            uint32_t pixel = 0;
            const double alpha = sum[3] / (factor * factor);
            if (alpha >= 128)
                for (int c = 0; c < 3; ++c) pixel |= static_cast<uint32_t>(sum[c] / sum[3] + 0.5) << (8 * c);
            out.push_back(alpha >= 128 ? pixel | 0xFF000000u : 0);
        }
    return out;
}

bool Within(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, int tolerance) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 32; c += 8)
            if (abs(static_cast<int>((a[i] >> c) & 0xFF) - static_cast<int>((b[i] >> c) & 0xFF)) > tolerance) return false;
    return true;
}

}  // namespace

// A crop shows the rectangle of every frame; a frame that changes nothing
// inside it is dropped, its delay joining the frame before.
TEST(Edit, CropShowsTheRectangle) {
    std::vector<FixtureFrame> frames = {FrameAt(0, 0, 4, 4, "0123123023013012"), Row(3, "3", 1),
                                        FrameAt(1, 1, 2, 2, "3300", 1), FrameAt(0, 3, 1, 1, "2", 1)};
    for (size_t i = 0; i < frames.size(); ++i) frames[i].delayCs = static_cast<uint16_t>(10 + i);
    const Bytes source = testing_support::Animation(4, 4, frames, 0);
    WgxEditSettings s = Settings();
    s.cropLeft = 1, s.cropTop = 1, s.cropWidth = 2, s.cropHeight = 2;
    const RenderedAnimation r = Rendered(Edit(source, &s)), shown = Rendered(source);
    ASSERT_EQ(r.frames.size(), 2u);   // frames 1 and 3 change nothing inside
    EXPECT_EQ(r.width, 2);
    EXPECT_EQ(r.frames[0], Cut(shown.frames[0], 4, 1, 1, 2, 2));
    EXPECT_EQ(r.frames[1], Cut(shown.frames[2], 4, 1, 1, 2, 2));
    EXPECT_EQ(r.delays, (std::vector<int>{10 + 11, 12 + 13}));
    EXPECT_EQ(r.repetitions, WGX_LOOP_FOREVER);
    // Out of the canvas: refused.
    s.cropLeft = 3;
    WgxStatus status = WGX_OK;
    Edit(source, &s, &status);
    EXPECT_EQ(status, WGX_BAD_ARGUMENT);
}

// Resizing averages areas: a reduction by 2 against the reference of
// block means, within 1 a channel; one side given keeps the aspect.
TEST(Edit, ResizeAveragesAreas) {
    const Bytes source = testing_support::Animation(
        8, 4, {FrameAt(0, 0, 8, 4, "00112233001122330123012332103210"), FrameAt(2, 0, 4, 2, "33333333", 1)}, 0);
    WgxEditSettings s = Settings();
    s.width = 4;   // height follows: 2
    const RenderedAnimation r = Rendered(Edit(source, &s)), shown = Rendered(source);
    ASSERT_EQ(r.frames.size(), 2u);
    EXPECT_EQ(r.width, 4);
    EXPECT_EQ(r.height, 2);
    for (int f = 0; f < 2; ++f) EXPECT_TRUE(Within(r.frames[f], Reduce(shown.frames[f], 8, 4, 2), 1)) << f;
    // Comments stay.
    WgxEditSettings keep = Settings();
    keep.width = 2;
    WgxDocument *doc = nullptr;
    const Bytes kitchen = Edit(Kitchen(), &keep);
    ASSERT_EQ(WgxOpenMemory(kitchen.data(), kitchen.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
    WgxDocumentInfo info{};
    info.structSize = sizeof info;
    WgxGetDocumentInfo(doc, &info);
    EXPECT_EQ(info.commentCount, 3u);
    EXPECT_EQ(info.canvasWidth, 2u);
    WgxCloseDocument(doc);
}

// Optimising every animation of the corpus: never larger than the file,
// the same frames as our reader renders them.
TEST(Edit, OptimizeCorpusAnimations) {
    WINGIF_REQUIRE_CORPUS(corpus);
    uint64_t before = 0, after = 0;
    int files = 0, smaller = 0;
    for (const Animation &a : UndamagedAnimations(corpus)) {
        const Bytes &bytes = a.bytes;
        const std::string &path = a.path;
        SCOPED_TRACE(path);
        const WgxEditSettings s = Settings(WGX_EDIT_OPTIMIZE);
        const Bytes out = Edit(bytes, &s);
        EXPECT_LE(out.size(), bytes.size());
        EXPECT_EQ(Rendered(out).frames, Rendered(bytes).frames);
        ++files;
        smaller += out.size() < bytes.size();
        before += bytes.size();
        after += out.size();
    }
    printf("optimize: %d animations, %d smaller, %llu -> %llu bytes\n", files, smaller,
           static_cast<unsigned long long>(before), static_cast<unsigned long long>(after));
    EXPECT_GT(files, 0);
}
