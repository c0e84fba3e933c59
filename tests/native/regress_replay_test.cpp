// Inputs that once made a fuzz target or a reliability test fail, replayed
// on every run: each saved file goes through its fuzz target's checks
// (the target aborts on a finding), and faults found by hand have a test
// of their own here.
#include <gtest/gtest.h>

#include "test_files.h"
#include "wingif.h"
#include "wingif_host.h"

#include <cstdint>
#include <string>

extern "C" int WingifReplay_open_decode_fuzzer(const uint8_t *data, size_t size);
extern "C" int WingifReplay_roundtrip_fuzzer(const uint8_t *data, size_t size);
extern "C" int WingifReplay_descriptor_api_fuzzer(const uint8_t *data, size_t size);
extern "C" int WingifReplay_wingifx_render_fuzzer(const uint8_t *data, size_t size);
extern "C" int WingifReplay_wingifx_incremental_fuzzer(const uint8_t *data, size_t size);
extern "C" int WingifReplay_wingifx_edit_fuzzer(const uint8_t *data, size_t size);

namespace {

using Entry = int (*)(const uint8_t *, size_t);

struct Target {
    const char *prefix;
    Entry entry;
};

const Target kTargets[] = {
    {"open_decode-", WingifReplay_open_decode_fuzzer},
    {"roundtrip-", WingifReplay_roundtrip_fuzzer},
    {"descriptor_api-", WingifReplay_descriptor_api_fuzzer},
    {"wingifx_render-", WingifReplay_wingifx_render_fuzzer},
    {"wingifx_incremental-", WingifReplay_wingifx_incremental_fuzzer},
    {"wingifx_edit-", WingifReplay_wingifx_edit_fuzzer},
};

std::string BaseName(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

TEST(RegressReplay, SavedInputsPassTheirTargetsChecks) {
    int replayed = 0;
    for (const std::string &path : testing_support::ListFiles(WINGIF_REGRESS_DIR, "")) {
        std::string name = BaseName(path);
        for (const Target &t : kTargets) {
            if (name.rfind(t.prefix, 0) != 0) continue;
            testing_support::Bytes bytes;
            ASSERT_TRUE(testing_support::ReadFileBytes(path, &bytes)) << path;
            SCOPED_TRACE(name);
            t.entry(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    std::printf("replayed %d saved inputs\n", replayed);
}

// A description defined in a slot at or above imageCount (define first,
// raise imageCount later, as the header allows) is released by
// CloseGifFile like any other.
TEST(RegressReplay, DefinedSlotAboveImageCountIsReleased) {
    GifError();
    const long baseline = host::OutstandingBlocks();
    HGLOBAL gif = OpenGifFileW(testing_support::Widen(testing_support::TempPath("slots.gif")).c_str(), GIF_OPEN_CREATE);
    ASSERT_NE(nullptr, gif);
    GifLocalInfo local{};
    local.width = local.height = 1;
    local.bitsPerPixel = 1;
    for (int slot : {0, 7, 999}) ASSERT_EQ(1, DefineGifLocalInfo(gif, slot, &local));
    CloseGifFile(gif);
    EXPECT_EQ(baseline, host::OutstandingBlocks());
}
