// Reads the golden table of Chromium's frames (chromium_frames.tsv, written
// by chromium_frames.py regen): per file of the corpus, its frames as the
// browser composites them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace oracle {

struct GoldenFrame {
    unsigned width = 0;         // the canvas Chromium composites onto
    unsigned height = 0;
    uint64_t durationUs = 0;    // VideoFrame.duration
    bool complete = true;       // false: the file ends inside the frame's data
    std::string digest;         // see frame_digest.h; "" when decoding failed
    std::string error;          // Chromium's error decoding the frame, or ""
    std::vector<uint8_t> pixels;  // the digested bytes, for small frames only
};

struct GoldenFile {
    std::string name;           // the table's entry: path, or path#cut=N
    std::string path;           // relative to the corpus folder
    uint64_t cutAt = 0;         // nonzero: only the file's first cutAt bytes
    std::string loop;           // repetitionCount: "inf" or a number
    std::string error;          // Chromium's error opening it, or ""
    std::vector<GoldenFrame> frames;
};

// Files in table order; an empty vector when the table cannot be read.
std::vector<GoldenFile> ReadGoldenTable(const std::string &path);

// Writes files as a table in the same format (digest and pixels from each
// frame's `pixels`, which then hold the frame's BGRA, width * 4 bytes a
// row): what `chromium_frames.py show --expect TABLE FILE` compares with
// Chromium's frames of FILE, so a writer's test can ask whether the browser
// shows exactly the frames it wrote. False when the file cannot be written.
bool WriteFrameTable(const std::string &path, const std::vector<GoldenFile> &files);

}  // namespace oracle
