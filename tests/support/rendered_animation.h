// An animation as a decoder shows it: every frame composited onto the
// screen as 0xAARRGGBB words (the BGRA bytes of a pixel read as one
// little-endian word; transparent pixels 0), with delays and loop count.
#pragma once

#include <stdint.h>

#include <vector>

namespace testing_support {

struct RenderedAnimation {
    int width = 0, height = 0;
    int repetitions = 0;  // plays after the first (-1: for ever; 0: once, no loop extension)
    std::vector<std::vector<uint32_t>> frames;
    std::vector<int> delays;
    std::vector<int> disposals;
};

}  // namespace testing_support
