// wingifx.dll against callers and streams that lie or ask too much, with
// small generated fixtures: strides whose rows no address space holds, a
// write callback failing with code 8, a writer answering after its
// failure.
#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>

#include <limits.h>
#include <stdint.h>

#include <vector>

#include "wingifx.h"

namespace {

// A 2 x 2 screen, looping, alpha below 128 transparent.
const WgxWriterSettings kSettings = {sizeof(WgxWriterSettings), 2, 2, WGX_LOOP_FOREVER, 0, 128, 0};

int WGX_API Discard(void *, const void *, size_t) { return 0; }
int WGX_API FailWithEight(void *, const void *, size_t) { return 8; }

// INT_MIN on x86 and PTRDIFF_MIN + 1 on x64 once made the writer read
// from wrapped addresses; every such stride is refused before a read.
TEST(WingifxHostileWriter, StridesNoAddressSpaceHolds) {
    const WgxWriterSettings &s = kSettings;
    const uint32_t pixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF000000u};
    const unsigned char table[8] = {0, 0, 255, 0, 255, 0, 0, 0};
    for (const ptrdiff_t stride : {static_cast<ptrdiff_t>(INT_MIN), PTRDIFF_MIN, PTRDIFF_MIN + 1, PTRDIFF_MAX}) {
        if (sizeof(ptrdiff_t) == 8 && stride == INT_MIN) continue;   // addressable on x64
        WgxWriter *writer = nullptr;
        ASSERT_EQ(WgxCreateWriterOnCallback(Discard, nullptr, &s, &writer), WGX_OK);
        EXPECT_EQ(WgxAddFrameBgra(writer, pixels, 2, 2, stride, nullptr), WGX_BAD_FRAME) << stride;
        EXPECT_EQ(WgxAddFrameIndexed(writer, reinterpret_cast<const unsigned char *>(pixels), 2, 2, stride, table, 2, -1,
                                     nullptr),
                  WGX_BAD_FRAME)
            << stride;
        EXPECT_EQ(WgxAddFrameBgra(writer, pixels, 2, 2, 8, nullptr), WGX_OK);
        EXPECT_EQ(WgxFinishWriter(writer), WGX_OK);
        WgxCloseWriter(writer);
    }
}

// A callback's 8 is its own code (an I/O error), not out of memory; the
// writer then says it failed earlier, and keeps the code.
TEST(WingifxHostileWriter, CallbackCodeEightAndLaterCalls) {
    const WgxWriterSettings &s = kSettings;
    const uint32_t pixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF000000u};
    WgxWriter *writer = nullptr;
    ASSERT_EQ(WgxCreateWriterOnCallback(FailWithEight, nullptr, &s, &writer), WGX_OK);
    ASSERT_EQ(WgxAddFrameBgra(writer, pixels, 2, 2, 8, nullptr), WGX_OK);
    EXPECT_EQ(WgxFinishWriter(writer), WGX_IO_ERROR);
    EXPECT_EQ(WgxWriterSystemError(writer), 8ul);
    EXPECT_EQ(WgxAddFrameBgra(writer, pixels, 2, 2, 8, nullptr), WGX_WRITER_FAILED);
    EXPECT_EQ(WgxFinishWriter(writer), WGX_WRITER_FAILED);
    EXPECT_EQ(WgxWriterSystemError(writer), 8ul);
    WgxCloseWriter(writer);
}

}  // namespace
