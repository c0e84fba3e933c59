/*
 * Gives tests their file handling: UTF-8 and UTF-16 conversion, a temporary folder that lasts as
 * long as the process, whole-file reads and writes, and a search of the corpus folder. TempPath
 * builds on TempDir, whose first call creates the folder and registers its removal at exit.
 * CorpusDir answers an empty string when there is no corpus, and ListFiles turns that into an
 * empty list. Filesystem queries mostly take an error_code, so an absent file becomes a plain
 * result instead of an exception.
 */
#include "test_files.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace testing_support {

WideString Widen(const std::string &s) {
    WideString out;
    for (size_t i = 0; i < s.size();) {
        uint32_t c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the number of continuation bytes. For C3 A9, C3 >> 5 is
        // 6, so one follows, and (3 << 6) | 0x29 makes U+00E9.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : 3;
        c &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
        for (int k = 1; k <= extra && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
        i += 1 + extra;
        // Code points above U+FFFF need a surrogate pair: U+1F600 less 0x10000 is 0xF600, which
        // splits into D83D and DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<WCHAR>(0xD800 + (c >> 10));
            out += static_cast<WCHAR>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<WCHAR>(c);
        }
    }
    return out;
}

std::string Narrow(const WideString &w) {
    std::string out;
    for (size_t i = 0; i < w.size(); ++i) {
        uint32_t c = w[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size()) {
            // Reverses the split in Widen: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra ++i then steps over the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) { out += static_cast<char>(0xC0 | (c >> 6)); out += static_cast<char>(0x80 | (c & 0x3F)); }
        else if (c < 0x10000) { out += static_cast<char>(0xE0 | (c >> 12)); out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)); out += static_cast<char>(0x80 | (c & 0x3F)); }
        else { out += static_cast<char>(0xF0 | (c >> 18)); out += static_cast<char>(0x80 | ((c >> 12) & 0x3F)); out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)); out += static_cast<char>(0x80 | (c & 0x3F)); }
    }
    return out;
}

std::string TempDir() {
    static std::string dir = [] {
        fs::path base = fs::temp_directory_path();
        for (int i = 0;; ++i) {
            fs::path candidate = base / ("wingif-test-" + std::to_string(std::rand()) + "-" + std::to_string(i));
            std::error_code ec;
            // create_directory returns false for a folder that already exists, so a name another
            // process has taken is passed over and the next i is tried. Uniqueness rests on this,
            // since std::rand may yield the same numbers in each process.
            if (fs::create_directory(candidate, ec)) {
                // One folder a process, removed when it exits: fuzzers in
                // fork mode and long test runs start thousands of them.
                static const std::string *made = new std::string(candidate.string());   // outlives every static
                // atexit takes a plain function pointer, so the lambda cannot capture and reaches
                // the path through the static pointer.
                std::atexit([] {
                    std::error_code ignored;
                    fs::remove_all(fs::path(*made), ignored);
                });
                return *made;
            }
        }
    }();
    return dir;
}

std::string TempPath(const std::string &name) {
    static std::atomic<int> counter{0};
    // Two calls with "a.gif" give "1-a.gif" and "2-a.gif" if they come first. The counter is
    // atomic, so threads get different names; the file itself is not created.
    return (fs::path(TempDir()) / (std::to_string(++counter) + "-" + name)).string();
}

bool WriteFileBytes(const std::string &path, const Bytes &bytes) {
    std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool ReadFileBytes(const std::string &path, Bytes *bytes) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    // False means the file did not open, and *bytes is then unchanged; an empty file gives true
    // and an empty vector.
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool FileExists(const std::string &path) {
    std::error_code ec;
    return fs::exists(fs::u8path(path), ec);
}

void RemoveFile(const std::string &path) {
    std::error_code ec;
    fs::remove(fs::u8path(path), ec);
}

bool AgeFile(const std::string &path) {
    std::error_code ec;
    const fs::path p = fs::u8path(path);
    const fs::file_time_type written = fs::last_write_time(p, ec);
    if (ec) return false;
    // Counts back from the file's present stamp, not from the clock, so a second call makes it two
    // hours.
    fs::last_write_time(p, written - std::chrono::hours(1), ec);
    return !ec;
}

std::string CorpusDir() {
    const char *env = std::getenv("WINGIF_SHARED_DIR");
    // A variable that is set but empty counts as unset, and the path compiled in is used.
    std::string shared = env && *env ? env : WINGIF_SHARED_DIR;
    fs::path corpus = fs::path(shared) / "corpus";
    std::error_code ec;
    return fs::is_directory(corpus, ec) ? corpus.string() : std::string();
}

std::vector<std::string> ListFiles(const std::string &dir, const std::string &suffix) {
    std::vector<std::string> out;
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec)) return out;
    for (auto &entry : fs::recursive_directory_iterator(dir, ec)) {
        if (!entry.is_regular_file()) continue;
        std::string p = entry.path().string();
        // Keeps the unsigned subtraction below from wrapping when the path is shorter than the
        // suffix.
        if (p.size() < suffix.size()) continue;
        // In any case: Wine lists names that Windows cannot spell (the fuzz
        // seeds hold ':') under mangled upper-case short names.
        bool match = true;
        for (size_t i = 0; i < suffix.size() && match; ++i)
            match = std::tolower(static_cast<unsigned char>(p[p.size() - suffix.size() + i])) ==
                    std::tolower(static_cast<unsigned char>(suffix[i]));
        if (match) out.push_back(p);
    }
    // Directory iteration has no specified order; sorting makes it repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace testing_support
