// Eight threads rendering the frames of one open document at once, each
// with a renderer of its own in a different order (and through
// WgxRenderDocumentFrame), must give exactly the pixels one thread gives.
// Shared by the native tree (under ASan) and the DLL's tests under Wine.
#pragma once

#include "wingifx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace testing_support {

inline uint64_t PixelDigest(const uint8_t *p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Every frame's digest, rendered in order by one renderer.
inline std::vector<uint64_t> FrameDigests(const WgxDocument *doc) {
    WgxDocumentInfo info = {sizeof info};
    EXPECT_EQ(WgxGetDocumentInfo(doc, &info), WGX_OK);
    const size_t bytes = static_cast<size_t>(info.canvasWidth) * info.canvasHeight * 4;
    std::vector<uint8_t> pixels(bytes ? bytes : 1);
    std::vector<uint64_t> digests;
    WgxRenderer *renderer = nullptr;
    EXPECT_EQ(WgxCreateRenderer(doc, &renderer), WGX_OK);
    for (unsigned k = 0; k < info.frameCount; ++k) {
        EXPECT_EQ(WgxRenderFrame(renderer, k, pixels.data(), info.canvasWidth * 4, pixels.size()), WGX_OK);
        digests.push_back(PixelDigest(pixels.data(), bytes));
    }
    WgxDestroyRenderer(renderer);
    return digests;
}

inline void ExpectThreadsRenderAsOne(const WgxDocument *doc, int rounds) {
    constexpr int kThreads = 8;
    const std::vector<uint64_t> expected = FrameDigests(doc);
    ASSERT_FALSE(expected.empty());
    WgxDocumentInfo info = {sizeof info};
    ASSERT_EQ(WgxGetDocumentInfo(doc, &info), WGX_OK);
    const unsigned frames = info.frameCount;
    const size_t bytes = static_cast<size_t>(info.canvasWidth) * info.canvasHeight * 4;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<uint8_t> pixels(bytes ? bytes : 1);
            WgxRenderer *renderer = nullptr;
            if (WgxCreateRenderer(doc, &renderer) != WGX_OK) {
                ++mismatches[t];
                return;
            }
            for (int round = 0; round < rounds; ++round) {
                for (unsigned i = 0; i < frames; ++i) {
                    // In order, backwards, or striding, by thread.
                    unsigned k = t % 3 == 0 ? i : t % 3 == 1 ? frames - 1 - i : (i * 7 + t) % frames;
                    WgxStatus status = t == 7 && i % 5 == 0
                                           ? WgxRenderDocumentFrame(doc, k, pixels.data(), info.canvasWidth * 4, pixels.size())
                                           : WgxRenderFrame(renderer, k, pixels.data(), info.canvasWidth * 4, pixels.size());
                    if (status != WGX_OK || PixelDigest(pixels.data(), bytes) != expected[k]) ++mismatches[t];
                }
            }
            WgxDestroyRenderer(renderer);
        });
    }
    for (auto &thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace testing_support
