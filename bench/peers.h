// Peer GIF libraries driven the same way as wingif in the benches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench_peers {

using Bytes = std::vector<uint8_t>;

// giflib: the first image with DGifGetLine, one byte per pixel in file
// row order; false on any error.
bool GiflibDecode(const Bytes &file, Bytes *rows);
// giflib: a whole file with EGifPutLine into memory from top-to-bottom
// rows; *imageBytes counts the code size byte, sub-blocks and terminator.
Bytes GiflibEncode(const Bytes &indices, int width, int height, int bitsPerPixel, size_t *imageBytes);
// giflib: an animation of 8-bit frames (one byte per pixel, all of the
// screen's size), each after a graphic control extension.
Bytes GiflibEncodeFrames(const std::vector<Bytes> &frames, int width, int height);
// giflib as a caller uses it: the file opened by name, every image decoded
// with DGifGetLine (rows into *rows, overwritten). The pixels decoded, 0 on
// any error.
size_t GiflibDecodeFile(const std::string &path, Bytes *rows);
// giflib's record walk over a file (DGifGetRecordType, the image
// descriptors, the code blocks passed over undecoded): the images, -1 when
// it cannot be opened.
int GiflibWalkFile(const std::string &path);
// cgif: a whole file into memory.
Bytes CgifEncode(const Bytes &indices, int width, int height, int bitsPerPixel);
// stb_image: the first frame as RGB(A); false on failure.
bool StbDecode(const Bytes &file);

}  // namespace bench_peers
