// An animation's loop count, in the one convention of the library, its
// writers and its reader: repetitions, the plays after the first
// (kRepeatForever: for ever; 0: played once). A file says it with a
// NETSCAPE2.0 (or ANIMEXTS1.0) extension's count, 0 for ever and n for n
// repetitions, or by having none (once): the two functions below are the
// only crossings between the two.
#pragma once

#include <stdint.h>

namespace wingif {

constexpr int kRepeatForever = -1;
constexpr int kMaxRepetitions = 65535;   // the extension's 16-bit count

// What a file plays after its first play.
inline int RepetitionsOf(bool hasLoopExtension, uint16_t loopCount) {
    if (!hasLoopExtension) return 0;
    return loopCount == 0 ? kRepeatForever : loopCount;
}

// The extension's count for repetitions (kRepeatForever or 1..65535);
// 0 repetitions write no extension.
inline uint16_t LoopExtensionCount(int repetitions) {
    return static_cast<uint16_t>(repetitions == kRepeatForever ? 0 : repetitions);
}

}  // namespace wingif
