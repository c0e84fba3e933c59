// An interlaced frame still arriving, as Chromium shows it: the cut
// fixtures of chromium_partial.py fed to an incremental wingifx document
// give, in column 0 of the frame shown, Chromium's looks from
// chromium_partial.tsv, except in the one row Chromium draws from the bytes
// of an incomplete row (wingifx shows whole rows only): the first row, in
// the file's order, past the rows wingifx has.
#include "animation_builder.h"
#include "test_files.h"
#include "wingifx.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

uint32_t DisplayRowOf(uint32_t order, uint32_t height) {
    const uint32_t first[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p) {
        const uint32_t rows = height > first[p] ? (height - first[p] + step[p] - 1) / step[p] : 0;
        if (order < rows) return first[p] + order * step[p];
        order -= rows;
    }
    return height;
}

TEST(ChromiumPartial, InterlacedFrameStillArriving) {
    std::ifstream table(WINGIF_ORACLE_DIR "/chromium_partial.tsv");
    ASSERT_TRUE(table) << "chromium_partial.tsv";
    std::string line;
    int compared = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, look;
        unsigned frame = 0;
        fields >> name >> frame >> look;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(testing_support::ReadFileBytes(WINGIF_ORACLE_DIR "/partial-" + name + ".gif", &bytes)) << name;
        WgxDocument *doc = nullptr;
        ASSERT_EQ(WgxCreateIncrementalDocument(nullptr, &doc), WGX_OK);
        ASSERT_EQ(WgxAppendData(doc, bytes.data(), bytes.size()), WGX_OK);
        WgxDocumentInfo info{};
        info.structSize = sizeof info;
        ASSERT_EQ(WgxGetDocumentInfo(doc, &info), WGX_OK);
        ASSERT_EQ(info.frameCount, frame + 1) << name;
        WgxFrameInfo f{};
        f.structSize = sizeof f;
        ASSERT_EQ(WgxGetFrameInfo(doc, frame, &f), WGX_OK);
        EXPECT_FALSE(f.complete);
        std::vector<uint8_t> canvas(static_cast<size_t>(info.canvasWidth) * info.canvasHeight * 4);
        ASSERT_EQ(WgxRenderDocumentFrame(doc, frame, canvas.data(), info.canvasWidth * 4, canvas.size()), WGX_OK);
        const std::string spelled =
            testing_support::SpellCanvas(canvas.data(), info.canvasWidth, info.canvasHeight, info.canvasWidth * 4);
        std::string shown;
        for (uint32_t y = 0; y < info.canvasHeight; ++y) shown += spelled[static_cast<size_t>(y) * (info.canvasWidth + 1)];
        ASSERT_EQ(shown.size(), look.size()) << name;
        const uint32_t incomplete = DisplayRowOf(f.rowsWithData, f.height);
        for (uint32_t y = 0; y < shown.size(); ++y)
            if (y != incomplete) EXPECT_EQ(shown[y], look[y]) << name << " row " << y << ": " << shown << " against " << look;
        WgxCloseDocument(doc);
        ++compared;
    }
    EXPECT_EQ(compared, 2);
}

}  // namespace
