/*
 * Writes and reads a tab-separated table of frames, with the facts about a file repeated on each
 * of its rows. Writing sends the pixels through DigestedBytes and digests the same pixels, so the
 * digest and pixel columns agree. Reading starts a new file when the name differs from the row
 * before, so the rows of one file must stand together. A row may carry an error in the digest
 * column, for one frame or for a whole file.
 */
#include "golden_table.h"

#include <fstream>

#include "frame_digest.h"
#include <sstream>

namespace oracle {
namespace {

// "NAME#cut=N": the first N bytes of the corpus file NAME.
constexpr char kCutMark[] = "#cut=";

std::vector<std::string> SplitTabs(const std::string &line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, '\t')) cells.push_back(cell);
    return cells;
}

std::vector<uint8_t> FromBase64(const std::string &text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0) continue;  // '=' padding
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        // A byte is ready once 8 bits have gathered. "TQ==" gives 19 and 16, 12 bits in all, whose
        // top 8 are 77; the last 4 are dropped. acc is not cleared, as the cast keeps just the low
        // byte.
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    return bytes;
}

// Three bytes become four characters. Missing bytes count as zero and their characters become '=':
// the single byte 77 gives "TQ==".
std::string ToBase64(const std::vector<uint8_t> &bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t chunk = static_cast<uint32_t>(bytes[i]) << 16 |
                               (i + 1 < bytes.size() ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0) |
                               (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        text += kAlphabet[chunk >> 18 & 63];
        text += kAlphabet[chunk >> 12 & 63];
        text += i + 1 < bytes.size() ? kAlphabet[chunk >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? kAlphabet[chunk & 63] : '=';
    }
    return text;
}

}  // namespace

bool WriteFrameTable(const std::string &path, const std::vector<GoldenFile> &files) {
    std::ofstream out(path);
    out << "file\tframe\twidth\theight\tduration_us\tloop\tcomplete\tdigest\tpixels\n";
    for (const GoldenFile &file : files) {
        for (size_t k = 0; k < file.frames.size(); ++k) {
            const GoldenFrame &f = file.frames[k];
            // The stored pixels are taken as tightly packed, so the stride is width * 4.
            const std::vector<uint8_t> digested =
                DigestedBytes(f.pixels.data(), f.width, f.height, static_cast<ptrdiff_t>(f.width) * 4);
            out << file.name << '\t' << k << '\t' << f.width << '\t' << f.height << '\t' << f.durationUs << '\t'
                << file.loop << '\t' << (f.complete ? 1 : 0) << '\t'
                << FrameDigest(f.pixels.data(), f.width, f.height, static_cast<ptrdiff_t>(f.width) * 4) << '\t'
                << ToBase64(digested) << '\n';
        }
    }
    // Closing flushes the buffer, so the state returned below covers a failed last write as well
    // as a failed open.
    out.close();
    return static_cast<bool>(out);
}

std::vector<GoldenFile> ReadGoldenTable(const std::string &path) {
    // Columns in file order; the last name is their number, 9.
    enum Column { kFile, kFrame, kWidth, kHeight, kDuration, kLoop, kComplete, kDigest, kPixels, kColumns };
    std::vector<GoldenFile> files;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("file\t", 0) == 0) continue;
        const std::vector<std::string> cells = SplitTabs(line);
        // One row with the wrong number of cells voids the whole table. The caller gets the same
        // empty result as for a file that cannot be opened.
        if (cells.size() != kColumns) return {};
        if (files.empty() || files.back().name != cells[kFile]) {
            GoldenFile file;
            // The name keeps the cut mark, so a file and its cut versions remain separate entries.
            file.name = file.path = cells[kFile];
            const size_t cut = file.name.find(kCutMark);
            if (cut != std::string::npos) {
                file.path = file.name.substr(0, cut);
                // sizeof counts the closing zero, hence the 1 taken off. "a.gif#cut=100" gives the
                // path "a.gif" and a cut at 100.
                file.cutAt = std::stoull(file.name.substr(cut + sizeof kCutMark - 1));
            }
            file.loop = cells[kLoop];
            files.push_back(std::move(file));
        }
        GoldenFile &file = files.back();
        // A row for the file as a whole: it adds no frame, but the file's entry exists and may
        // carry an error.
        if (cells[kFrame] == "-") {
            if (cells[kDigest].rfind("error:", 0) == 0) file.error = cells[kDigest].substr(6);
            continue;
        }
        GoldenFrame frame;
        // std::stoul throws if the cell does not start with a number, so such a row ends the
        // reading with an exception.
        frame.width = static_cast<unsigned>(std::stoul(cells[kWidth]));
        frame.height = static_cast<unsigned>(std::stoul(cells[kHeight]));
        frame.durationUs = std::stoull(cells[kDuration]);
        frame.complete = cells[kComplete] == "1";
        // A frame that failed stays in the list with its error in place of a digest, so the frames
        // after it keep their positions.
        if (cells[kDigest].rfind("error:", 0) == 0) {
            frame.error = cells[kDigest].substr(6);
        } else {
            frame.digest = cells[kDigest];
        }
        // "-" means that no pixels were stored, and the vector stays empty.
        if (cells[kPixels] != "-") frame.pixels = FromBase64(cells[kPixels]);
        file.frames.push_back(std::move(frame));
    }
    return files;
}

}  // namespace oracle
