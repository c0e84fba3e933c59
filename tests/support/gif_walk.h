// An independent walk over the blocks of a GIF byte stream, for checking
// the library's index and for feeding an image's data to a coder: it
// counts the images, reads their descriptors and locates their data by
// its own code, with the same tolerant rules as the library.
//
// Rules: the stream must begin with "GIF87a" or "GIF89a", a whole logical
// screen descriptor and the whole global colour table it announces;
// otherwise it is no GIF. After that everything is taken as it comes: an
// extension's sub-blocks are passed over, the trailer ends the walk, any
// other byte between blocks is ignored, and the end of the stream ends the
// walk wherever it falls. An image counts from its separator on, also when
// the stream ends inside it; its data length is the sum of the sub-block
// bytes present. At most 1000 images are counted: the walk ends at the
// separator of the 1001st.
#pragma once

#include <cstdint>
#include <vector>

namespace testing_support {

struct WalkedImage {
    // From the descriptor; zero when the stream ends inside it.
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;      // of the colour table in use: local, else global
    bool interlaced = false;
    uint32_t dataOffset = 0;   // position of the LZW minimum code size byte
    uint32_t dataLength = 0;   // sub-block bytes present, length bytes excluded
    uint32_t dataEnd = 0;      // position after the terminator (or the end of the stream)
};

struct GifWalk {
    bool isGif = false;
    std::vector<WalkedImage> images;
};

GifWalk WalkGif(const std::vector<uint8_t> &bytes);

}  // namespace testing_support
