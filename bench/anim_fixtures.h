// Generated animated GIFs for the animation benchmarks, written with giflib
// so that the files do not depend on the library being measured. The same
// arguments always give the same bytes.
#pragma once

#include <cstdint>
#include <string>

namespace anim_fixtures {

// A 640 x 480 animation of `frames` frames as optimisers write them: a full
// first frame, then a 200 x 150 sprite with a transparent index moving over
// it (disposals 1, 2 and 3 in turn), a full frame every 100 frames, 4 cs
// delays and a loop extension. False when giflib fails.
bool WriteSpriteAnimation(const std::string &path, int frames);

// An animation of 640 x 480 frames of noise (about 420 KB each after LZW),
// enough of them for about `bytes`. Returns the frame count, 0 on failure.
int WriteNoiseAnimation(const std::string &path, uint64_t bytes);

}  // namespace anim_fixtures
