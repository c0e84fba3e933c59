// The corpus's animations as wingifx documents, for the wingifx tests: each
// GIF of the corpus that opens with at least minFrames frames on a canvas
// of at most maxPixels, handed to a test with its path and info. Link
// wingifx_core.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "test_files.h"
#include "wingifx.h"

namespace testing_support {

// Calls take(document, info, path) for each such animation and returns
// how many there were; stops after the one where take returns false.
inline int ForEachCorpusAnimation(const std::string &corpus, unsigned minFrames, uint64_t maxPixels,
                                  const std::function<bool(WgxDocument *, const WgxDocumentInfo &, const std::string &)> &take) {
    int taken = 0;
    for (const std::string &path : ListFiles(corpus, ".gif")) {
        std::vector<uint8_t> bytes;
        if (!ReadFileBytes(path, &bytes)) continue;
        WgxDocument *doc = nullptr;
        if (WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc) != WGX_OK) continue;
        WgxDocumentInfo info{};
        info.structSize = sizeof info;
        WgxGetDocumentInfo(doc, &info);
        const uint64_t pixels = static_cast<uint64_t>(info.canvasWidth) * info.canvasHeight;
        bool goOn = true;
        if (info.frameCount >= minFrames && pixels > 0 && pixels <= maxPixels) {
            ++taken;
            goOn = take(doc, info, path);
        }
        WgxCloseDocument(doc);
        if (!goOn) break;
    }
    return taken;
}

}  // namespace testing_support
