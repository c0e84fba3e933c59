// What the native kernel stand-in holds (movable memory blocks, locks,
// open files) when an Outstanding is made, so that a test or a fuzz target
// can check that a call left nothing behind.
#pragma once

#include "wingif.h"
#include "wingif_host.h"

#include <string>

namespace testing_support {

struct Outstanding {
    Outstanding() {
        GifError();  // the thread's record exists before the count is taken
        blocks = host::OutstandingBlocks();
        locks = host::OutstandingLocks();
        files = host::OpenFiles();
    }
    // How the stand-in's holdings differ from the snapshot, e.g.
    // "blocks 3 -> 4"; empty when they are the same.
    std::string Leftover() const {
        std::string out;
        auto compare = [&out](const char *what, long before, long now) {
            if (before == now) return;
            if (!out.empty()) out += ", ";
            out += std::string(what) + " " + std::to_string(before) + " -> " + std::to_string(now);
        };
        compare("blocks", blocks, host::OutstandingBlocks());
        compare("locks", locks, host::OutstandingLocks());
        compare("open files", files, host::OpenFiles());
        return out;
    }
    long blocks, locks, files;
};

}  // namespace testing_support
