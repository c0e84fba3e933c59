// Going back with checkpoint canvases: every frame of the corpus's
// animations, stepped backwards from the last and reached by random jumps,
// renders as playing in order does, with room for a few canvases and for
// many; disposal 2 and 3 between checkpoints on a fixture.
#include "animation_builder.h"
#include "test_files.h"
#include "wingifx_corpus.h"
#include "wingifx.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using testing_support::Animation;
using testing_support::Row;

// A failed render is only recorded, and the canvas still comes back, so the caller's comparison
// runs either way.
std::vector<uint32_t> Rendered(WgxRenderer *r, unsigned k, const WgxDocumentInfo &info) {
    std::vector<uint32_t> canvas(static_cast<size_t>(info.canvasWidth) * info.canvasHeight);
    EXPECT_EQ(WgxRenderFrame(r, k, canvas.data(), static_cast<ptrdiff_t>(info.canvasWidth) * 4, canvas.size() * 4), WGX_OK);
    return canvas;
}

// Plays the document in order on a renderer given no checkpoint budget, then holds a second
// renderer, which has one, to those canvases. Asserts leave only this function, so callers must
// look for the failure themselves.
void BackwardsAndJumps(WgxDocument *doc, uint64_t canvases, const std::string &what) {
    WgxDocumentInfo info{};
    info.structSize = sizeof info;
    ASSERT_EQ(WgxGetDocumentInfo(doc, &info), WGX_OK);
    WgxRenderer *plain = nullptr, *kept = nullptr;
    ASSERT_EQ(WgxCreateRenderer(doc, &plain), WGX_OK);
    ASSERT_EQ(WgxCreateRenderer(doc, &kept), WGX_OK);
    // The budget is in bytes, at 4 per pixel: 3 canvases of 4 x 1 make 48. The 64-bit count comes
    // first, so the whole product is 64-bit.
    ASSERT_EQ(WgxSetCheckpointBudget(kept, canvases * info.canvasWidth * info.canvasHeight * 4), WGX_OK);
    std::vector<std::vector<uint32_t>> inOrder;
    for (unsigned k = 0; k < info.frameCount; ++k) inOrder.push_back(Rendered(plain, k, info));
    for (unsigned k = 0; k < info.frameCount; ++k) ASSERT_EQ(Rendered(kept, k, info), inOrder[k]) << what << " frame " << k;
    // The test decrements before the body runs, so 8 frames give 7 down to 0 and the unsigned
    // index never wraps inside the loop.
    for (unsigned k = info.frameCount; k-- > 0;) ASSERT_EQ(Rendered(kept, k, info), inOrder[k]) << what << " back to " << k;
    // The fixed seed repeats the same jumps on each run. The remainder below needs at least one
    // frame.
    std::mt19937 random(11);
    for (int i = 0; i < 40; ++i) {
        const unsigned k = random() % info.frameCount;
        ASSERT_EQ(Rendered(kept, k, info), inOrder[k]) << what << " jump to " << k;
    }
    WgxDestroyRenderer(plain);
    WgxDestroyRenderer(kept);
}

TEST(Checkpoints, CorpusBackwardsAndJumps) {
    WINGIF_REQUIRE_CORPUS(dir);
    const int animations = testing_support::ForEachCorpusAnimation(
        dir, 3, 1u << 20, [&](WgxDocument *doc, const WgxDocumentInfo &, const std::string &path) {
            BackwardsAndJumps(doc, 3, path + " (3 canvases)");
            BackwardsAndJumps(doc, 1000, path + " (1000 canvases)");
            return !HasFatalFailure();
        });
    // Keeps a nearly empty corpus from passing unnoticed.
    EXPECT_GT(animations, 10);
}

TEST(Checkpoints, DisposalsBetweenCheckpoints) {
    // Eight frames with disposals 1, 3, 2, 3, 1, 2, 0, 3.
    const auto bytes = Animation(4, 1, {Row(0, "0000", 1), Row(1, "11", 3), Row(0, "2", 2), Row(2, "3", 3), Row(3, "1", 1),
                                        Row(0, "22", 2), Row(1, "333", 0), Row(0, "1", 3)});
    WgxDocument *doc = nullptr;
    ASSERT_EQ(WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
    // Budgets run from 16 bytes, one canvas, to 128, one for each frame.
    for (uint64_t canvases : {1, 2, 3, 8}) BackwardsAndJumps(doc, canvases, "fixture, " + std::to_string(canvases));
    EXPECT_EQ(WgxSetCheckpointBudget(nullptr, 1), WGX_BAD_ARGUMENT);
    WgxCloseDocument(doc);
}

}  // namespace
