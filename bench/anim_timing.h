// The timing of the animation benches: a pass repeated for a while and
// timed, medians of rounds, and a file read whole.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace anim_timing {

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds per call of `pass`, repeated for at least minSeconds; negative
// when a pass fails.
inline double SecondsPerPass(const std::function<bool()> &pass, double minSeconds) {
    using Clock = std::chrono::steady_clock;
    int passes = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        if (!pass()) return -1;
        ++passes;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < minSeconds);
    return elapsed / passes;
}

inline bool ReadWhole(const std::string &path, std::vector<unsigned char> *bytes) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fseek(f, 0, SEEK_END);
    bytes->resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    const bool ok = std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
    std::fclose(f);
    return ok;
}

}  // namespace anim_timing
