// Peers of wingifx in the animation benchmarks, each driven to show every
// frame of a file composited as a browser would.
#pragma once

#include <string>

namespace anim_peers {

// gdk-pixbuf's animation iterator, in this process: loads path and steps
// through `frames` frames, advancing the iterator's clock by each frame's
// delay and taking the composited pixbuf of each. Returns the frames shown.
int GdkPixbufPlay(const std::string &path, int frames);

// Lets ImageMagick hold a long animation in memory (Debian's policy caps its
// pixel cache at 256 MiB) and keeps it to one thread like the other
// contenders: writes a policy into dir and points MAGICK_CONFIGURE_PATH at it.
bool ImageMagickPolicyIn(const std::string &dir);

// ImageMagick: wall seconds of `convert PATH -coalesce null:` (a process of
// its own, start-up included); negative on failure.
double ImageMagickCoalesceSeconds(const std::string &path);

// Pillow: ImageSequence with RGBA conversion of every frame, in a Python
// process that times itself (bench/pillow_frames.py); seconds per pass of
// the whole file, negative on failure.
double PillowSecondsPerPass(const std::string &script, const std::string &path);

// giflib: DGifOpenFileName and a DGifGetRecordType walk over every block,
// image data and extensions skipped with DGifGetCodeNext /
// DGifGetExtensionNext. Returns the image count, -1 on failure.
int GiflibWalk(const std::string &path);

}  // namespace anim_peers
