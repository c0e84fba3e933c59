// The benchmark sequences through this library's animation writer: the
// frames (sequence_frames.h) as BGRA into a new file, at the settings given
// (the screen's size and a loop forever filled in), 4 cs a frame.
#pragma once

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "sequence_frames.h"
#include "test_files.h"
#include "wingifx/animation_writer.h"

namespace bench {

constexpr int kDelay = 4;   // centiseconds a frame (25 frames a second)

inline bool WriteWithWingifx(const Frames &frames, const std::string &out, const wingif::wingifx::WriterSettings &base) {
    using namespace wingif::wingifx;
    ::unlink(out.c_str());
    auto sink = std::make_unique<FileSink>();
    if (sink->Open(testing_support::Widen(out).c_str(), FileCreate::kNew) != WriteStatus::kOk) return false;
    WriterSettings settings = base;
    settings.width = frames.width;
    settings.height = frames.height;
    settings.repetitions = wingif::kRepeatForever;
    std::unique_ptr<AnimationWriter> writer;
    if (AnimationWriter::Create(std::move(sink), settings, &writer) != WriteStatus::kOk) return false;
    std::vector<uint8_t> bgra(static_cast<size_t>(frames.width) * frames.height * 4);
    FrameSettings frame;
    frame.delay = kDelay;
    for (const std::vector<uint8_t> &rgb : frames.rgb) {
        for (size_t i = 0, n = rgb.size() / 3; i < n; ++i) {
            bgra[4 * i] = rgb[3 * i + 2], bgra[4 * i + 1] = rgb[3 * i + 1], bgra[4 * i + 2] = rgb[3 * i];
            bgra[4 * i + 3] = 255;
        }
        if (writer->AddBgra(bgra.data(), frames.width, frames.height, frames.width * 4, frame) != WriteStatus::kOk)
            return false;
    }
    return writer->Finish() == WriteStatus::kOk;
}

}  // namespace bench
