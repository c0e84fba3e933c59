// For native tests against the kernel stand-in: what it holds (global
// blocks, locks, open files) when an Outstanding is made, so that a test
// can check that a call left nothing behind.
#pragma once

#include <gtest/gtest.h>

#include "wingif.h"
#include "wingif_host.h"

#include <string>

namespace testing_support {

// What the stand-in holds at construction; Expect() checks that a call left
// no block, lock or file behind.
struct Outstanding {
    Outstanding() {
        GifError();  // the thread's record exists before the count is taken
        blocks = host::OutstandingBlocks();
        locks = host::OutstandingLocks();
        files = host::OpenFiles();
    }
    void Expect(const std::string &what) const {
        EXPECT_EQ(blocks, host::OutstandingBlocks()) << what;
        EXPECT_EQ(locks, host::OutstandingLocks()) << what;
        EXPECT_EQ(files, host::OpenFiles()) << what;
    }
    long blocks, locks, files;
};

}  // namespace testing_support
