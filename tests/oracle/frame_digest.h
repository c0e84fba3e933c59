// The frame digest of the golden table (tests/oracle/chromium_frames.tsv):
// the first 16 bytes, in hex, of SHA-256 over a frame as straight-alpha
// B,G,R,A bytes, rows top down, with B,G,R zeroed where A is 0. Chromium's
// canvas holds premultiplied pixels, so it cannot tell the colour of a fully
// transparent pixel; zeroing it on both sides compares what a browser shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace oracle {

// rows of width * 4 bytes, stride bytes apart, top row first.
std::string FrameDigest(const uint8_t *bgra, unsigned width, unsigned height, ptrdiff_t stride);

// The same bytes the digest covers (B,G,R zeroed under alpha 0), packed.
std::vector<uint8_t> DigestedBytes(const uint8_t *bgra, unsigned width, unsigned height, ptrdiff_t stride);

}  // namespace oracle
