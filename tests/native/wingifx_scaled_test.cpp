// Frames at another size: every frame of the corpus's animations, played
// in order (so that only what changed is averaged again) and by jumps,
// within 1 per channel of the full-size render area-averaged afterwards by
// a reference here (doubles, each canvas pixel weighted by the part of it
// an output pixel covers), premultiplied and straight; enlarging, and
// edges of opaque and transparent pixels, on small fixtures.
#include "animation_builder.h"
#include "test_files.h"
#include "wingifx_corpus.h"
#include "wingifx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using testing_support::Animation;
using testing_support::FrameAt;

// The reference: a canvas (BGRA, opaque or 0,0,0,0) averaged over areas.
std::vector<uint8_t> ReferenceReduce(const std::vector<uint32_t> &canvas, unsigned cw, unsigned ch, unsigned w, unsigned h,
                                     bool straight) {
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    const double sx = static_cast<double>(cw) / w, sy = static_cast<double>(ch) / h;
    for (unsigned oy = 0; oy < h; ++oy)
        for (unsigned ox = 0; ox < w; ++ox) {
            const double x0 = ox * sx, x1 = (ox + 1) * sx, y0 = oy * sy, y1 = (oy + 1) * sy;
            double sum[4] = {0, 0, 0, 0};
            for (unsigned y = static_cast<unsigned>(y0); y < ch && y < y1; ++y)
                for (unsigned x = static_cast<unsigned>(x0); x < cw && x < x1; ++x) {
                    const double weight = (std::min<double>(x + 1, x1) - std::max<double>(x, x0)) *
                                          (std::min<double>(y + 1, y1) - std::max<double>(y, y0));
                    const uint32_t p = canvas[static_cast<size_t>(y) * cw + x];
                    for (int c = 0; c < 4; ++c) sum[c] += weight * ((p >> (8 * c)) & 0xFF);
                }
            const double area = sx * sy;
            uint8_t *o = &out[(static_cast<size_t>(oy) * w + ox) * 4];
            const double alpha = sum[3] / area;
            for (int c = 0; c < 3; ++c) {
                const double v = straight ? (sum[3] > 0 ? sum[c] * 255 / sum[3] : 0) : sum[c] / area;
                o[c] = static_cast<uint8_t>(std::lround(v));
            }
            o[3] = static_cast<uint8_t>(std::lround(alpha));
            if (straight && o[3] == 0) o[0] = o[1] = o[2] = 0;
        }
    return out;
}

// The channel that differs most between two outputs.
int MostApart(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

struct Scaled {
    unsigned width, height;
    unsigned flags;
};

// Each frame of the document rendered at every size, by one renderer per
// size played in order and then backwards, against the reference.
void CompareEveryFrame(WgxDocument *doc, const std::vector<Scaled> &sizes, const std::string &what) {
    WgxDocumentInfo info{};
    info.structSize = sizeof info;
    ASSERT_EQ(WgxGetDocumentInfo(doc, &info), WGX_OK);
    WgxRenderer *full = nullptr;
    ASSERT_EQ(WgxCreateRenderer(doc, &full), WGX_OK);
    std::vector<WgxRenderer *> renderers(sizes.size());
    for (auto &r : renderers) ASSERT_EQ(WgxCreateRenderer(doc, &r), WGX_OK);
    std::vector<uint32_t> canvas(static_cast<size_t>(info.canvasWidth) * info.canvasHeight);
    const unsigned frames = std::min(info.frameCount, 120u);
    std::vector<unsigned> order;
    for (unsigned k = 0; k < frames; ++k) order.push_back(k);
    for (unsigned k = frames; k-- > 0;) order.push_back(k);   // jumps back
    for (unsigned k : order) {
        ASSERT_EQ(WgxRenderFrame(full, k, canvas.data(), info.canvasWidth * 4, canvas.size() * 4), WGX_OK);
        for (size_t s = 0; s < sizes.size(); ++s) {
            const Scaled &z = sizes[s];
            std::vector<uint8_t> out(static_cast<size_t>(z.width) * z.height * 4);
            ASSERT_EQ(WgxRenderFrameScaled(renderers[s], k, z.width, z.height, z.flags, out.data(), z.width * 4, out.size()),
                      WGX_OK);
            const auto expected = ReferenceReduce(canvas, info.canvasWidth, info.canvasHeight, z.width, z.height,
                                                  z.flags & WGX_SCALED_STRAIGHT_ALPHA);
            ASSERT_LE(MostApart(out, expected), 1) << what << " frame " << k << " at " << z.width << "x" << z.height
                                                   << (z.flags ? " straight" : "");
        }
    }
    for (auto r : renderers) WgxDestroyRenderer(r);
    WgxDestroyRenderer(full);
}

TEST(ScaledFrames, CorpusAnimationsWithinOneOfTheReference) {
    WINGIF_REQUIRE_CORPUS(dir);
    const int animations = testing_support::ForEachCorpusAnimation(
        dir, 2, 1u << 20, [&](WgxDocument *doc, const WgxDocumentInfo &info, const std::string &path) {
            CompareEveryFrame(doc,
                              {{info.canvasWidth / 3 + 1, info.canvasHeight / 4 + 1, 0}, {64, 48, WGX_SCALED_STRAIGHT_ALPHA}},
                              path);
            return !HasFatalFailure();
        });
    EXPECT_GT(animations, 10);
}

// Edges of transparency (frame 0 leaves a transparent hole, frame 1
// clears a rectangle): smaller, larger and the same size, both forms;
// and the arguments refused.
TEST(ScaledFrames, TransparentEdgesEnlargedAndRefusals) {
    const auto bytes = Animation(7, 5,
                                 {FrameAt(0, 0, 7, 5, "0123012" "1230123" "2301230" "3012301" "0123012", 2, 1),
                                  FrameAt(2, 1, 3, 3, "333" "303" "333", 0, 0)});
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
    CompareEveryFrame(doc, {{3, 2, 0}, {3, 2, WGX_SCALED_STRAIGHT_ALPHA}, {7, 5, 0}, {15, 11, 0}, {1, 1, WGX_SCALED_STRAIGHT_ALPHA}},
                      "fixture");
    WgxRenderer *r = nullptr;
    ASSERT_EQ(WgxCreateRenderer(doc, &r), WGX_OK);
    std::vector<uint8_t> out(16);
    EXPECT_EQ(WgxRenderFrameScaled(r, 0, 0, 1, 0, out.data(), 4, out.size()), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxRenderFrameScaled(r, 0, 2, 2, 0, out.data(), 7, out.size()), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxRenderFrameScaled(r, 0, 2, 2, 0x80, out.data(), 8, out.size()), WGX_BAD_ARGUMENT);
    EXPECT_EQ(WgxRenderFrameScaled(r, 2, 2, 2, 0, out.data(), 8, out.size()), WGX_FRAME_OUT_OF_RANGE);
    WgxDestroyRenderer(r);
    WgxCloseDocument(doc);
}

}  // namespace
