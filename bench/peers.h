// Peer GIF libraries driven the same way as wingif in the benches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench_peers {

using Bytes = std::vector<uint8_t>;

// giflib: the first image with DGifGetLine, one byte per pixel in file
// row order; false on any error.
bool GiflibDecode(const Bytes &file, Bytes *rows);
// giflib: a whole file with EGifPutLine into memory from top-to-bottom
// rows; *imageBytes counts the code size byte, sub-blocks and terminator.
Bytes GiflibEncode(const Bytes &indices, int width, int height, int bitsPerPixel, size_t *imageBytes);
// cgif: a whole file into memory.
Bytes CgifEncode(const Bytes &indices, int width, int height, int bitsPerPixel);
// stb_image: the first frame as RGB(A); false on failure.
bool StbDecode(const Bytes &file);

}  // namespace bench_peers
