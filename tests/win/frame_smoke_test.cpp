/*
 * Checks that the exports answer with the expected version text and no error.
 */
#include <gtest/gtest.h>

#include "wingif.h"

TEST(FrameSmoke, VersionAndCodes) {
    char buffer[32] = {};
    GetToviGIFFVersion(buffer, sizeof buffer);
    EXPECT_STREQ("Version 12.57", buffer);
    EXPECT_EQ(0, GifError());
}
