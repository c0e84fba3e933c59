// One colour, 8 bits a channel: what the quantiser counts and chooses, and
// what the DIB reader turns pixels into.
#pragma once

#include <stdint.h>

namespace wingif::quantize {

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

}  // namespace wingif::quantize
