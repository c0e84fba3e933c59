// Decodes from the bytes the open kept: no file is opened or read for an
// image while the file on disk is the one that was read; once it changed
// (replaced, cut, deleted, renamed) the decode meets the file as it now is,
// exactly as a record that kept nothing does. Files above the limit, files
// written in the last seconds, files of few large images and opens whose
// block cannot be had keep nothing and read the file at each decode.
#include "decode_fixtures.h"

#include "generated_images.h"

#include <algorithm>
#include <functional>

namespace {

using namespace decode_test;
using testing_support::AgeFile;
using testing_support::DecodeInto;
using testing_support::Widen;

// count 4 x 3 images, image i of pixels (i + k) % 251.
Bytes Images(int count) {
    GifBuilder b;
    b.Header("GIF89a", 4, 3, 8, std::vector<uint32_t>(256, 0x102030));
    for (int i = 0; i < count; ++i) {
        Bytes pixels(12);
        for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>((i + k) % 251);
        b.ImageDescriptor(0, 0, 4, 3);
        b.CompressedImage(8, pixels);
    }
    return b.Trailer().bytes();
}

// One 1 x 1 image of the given pixel: files of the same size for any pixel.
Bytes OnePixel(uint8_t pixel) {
    ImageShape shape;
    return OneImageFile(shape, 8, testing_support::LzwCompress(8, {pixel}));
}

std::string WriteAged(const std::string &name, const Bytes &bytes) {
    std::string path = WriteTemp(name, bytes);
    EXPECT_TRUE(AgeFile(path));
    return path;
}

// Rows, result and code of one decode, to compare two records' decodes.
struct Outcome {
    BOOL result;
    int error;
    std::vector<std::vector<uint8_t>> rows;
    bool operator==(const Outcome &o) const { return result == o.result && error == o.error && rows == o.rows; }
};

Outcome DecodeOutcome(HGLOBAL gif, int index) {
    RowCollector rows;
    auto outcome = DecodeInto(gif, index, &rows);
    return {outcome.result, outcome.error, rows.rows};
}

// 1000 images decoded with no read of the file and nothing left open; the
// same file written a moment ago is read at each decode, since its stamp
// could not show a rewrite yet.
TEST(KeptFile, AThousandImagesDecodeWithoutReadingTheFile) {
    const Bytes file = Images(1000);
    Outstanding before;
    const std::string path = WriteAged("thousand.gif", file);
    HGLOBAL gif = OpenPath(path);
    ASSERT_NE(nullptr, gif);
    const long reads = host::ReadCalls();
    for (int i = 0; i < 1000; ++i) {
        RowCollector rows;
        ASSERT_TRUE(DecodeInto(gif, i, &rows).result) << i;
        ASSERT_EQ(3u, rows.rows.size());
        EXPECT_EQ((i + 11) % 251, rows.PixelOf(rows.rows[2], 3)) << i;
    }
    EXPECT_EQ(reads, host::ReadCalls());
    // Another holder, even one that shares nothing, does not stop a decode
    // that opens nothing.
    HANDLE holder = CreateFileW(Widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    EXPECT_TRUE(DecodeOutcome(gif, 999).result);
    CloseHandle(holder);
    CloseGifFile(gif);
    EXPECT_EQ("", before.Leftover()) << "the kept bytes are freed with the handle";

    HGLOBAL fresh = OpenPath(WriteTemp("fresh.gif", file));
    ASSERT_NE(nullptr, fresh);
    const long freshReads = host::ReadCalls();
    EXPECT_TRUE(DecodeOutcome(fresh, 999).result);
    EXPECT_LT(freshReads, host::ReadCalls());
    CloseGifFile(fresh);
}

// After each change a record that kept the file decodes as one that kept
// nothing (opened while the file was new): same rows, result and code.
TEST(KeptFile, ADecodeMeetsTheFileAsItNowIs) {
    ImageShape shape;
    shape.width = 40;
    shape.height = 30;
    Bytes pixels(1200);
    testing_support::Random random;
    for (auto &p : pixels) p = static_cast<uint8_t>(random.Next());
    const Bytes noisy = OneImageFile(shape, 8, testing_support::LzwCompress(8, pixels));
    auto cut = [](const Bytes &b, size_t keep) { return Bytes(b.begin(), b.begin() + static_cast<long>(keep)); };
    struct Case {
        const char *name;
        Bytes original;
        std::function<void(const std::string &)> change;
        int error;           // of the decode after the change
        int pixel;           // its pixel 0, or -1
    };
    const auto rewrite = [](const Bytes &now) {
        return [now](const std::string &path) { ASSERT_TRUE(testing_support::WriteFileBytes(path, now)); };
    };
    const std::vector<Case> cases = {
        {"rewritten in place, same size", OnePixel(1), rewrite(OnePixel(2)), GIF_OK, 2},
        {"replaced by another file, same size",
         OnePixel(1),
         [](const std::string &path) {
             const std::string other = WriteTemp("other.gif", OnePixel(3));
             ASSERT_TRUE(MoveFileExW(Widen(other).c_str(), Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING));
         },
         GIF_OK, 3},
        {"cut inside the first sub-block", noisy, rewrite(cut(noisy, 13 + 768 + 10 + 100)), GIF_ERR_EOF, -1},
        {"cut in the second fill", noisy, rewrite(cut(noisy, noisy.size() - 22)), GIF_ERR_EOF, -1},
        {"deleted", noisy, [](const std::string &path) { testing_support::RemoveFile(path); }, GIF_ERR_EOF, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Outstanding before;
        const std::string path = WriteTemp("changed.gif", c.original);
        HGLOBAL unkept = OpenPath(path);
        ASSERT_TRUE(AgeFile(path));
        HGLOBAL kept = OpenPath(path);
        ASSERT_NE(nullptr, unkept);
        ASSERT_NE(nullptr, kept);
        const long reads = host::ReadCalls();
        EXPECT_TRUE(DecodeOutcome(kept, 0).result);
        EXPECT_EQ(reads, host::ReadCalls()) << "decoded from memory before the change";
        c.change(path);
        const Outcome now = DecodeOutcome(kept, 0);
        EXPECT_EQ(c.error, now.error);
        if (c.pixel >= 0) {
            ASSERT_EQ(1u, now.rows.size());
            EXPECT_EQ(c.pixel, now.rows[0][0]);
        }
        EXPECT_TRUE(DecodeOutcome(unkept, 0) == now);
        EXPECT_TRUE(DecodeOutcome(kept, 0) == now) << "a second decode after the change";
        CloseGifFile(kept);
        CloseGifFile(unkept);
        EXPECT_EQ("", before.Leftover());
    }
}

// A new name: the decode reads the file of that name, not what was kept.
TEST(KeptFile, ARenamedRecordReadsTheNewFile) {
    HGLOBAL gif = OpenPath(WriteAged("first.gif", OnePixel(1)));
    ASSERT_NE(nullptr, gif);
    const std::string second = WriteAged("second.gif", OnePixel(7));
    ASSERT_TRUE(ModiGifFileInfoW(gif, Widen(second).c_str()));
    const Outcome outcome = DecodeOutcome(gif, 0);
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(7, outcome.rows[0][0]);
    CloseGifFile(gif);
}

// What is kept: a file the walk's buffer (64 KiB) holds whole, and a
// larger one whose images average 16 KiB or less, up to 8 MiB; a comment
// pads each file to its size.
TEST(KeptFile, WhatIsKept) {
    struct Case {
        const char *name;
        size_t size;
        int images;
        bool kept;
    } cases[] = {
        {"one image in the walk's buffer", 60000, 1, true},
        {"one image past the walk's buffer", 70000, 1, false},
        {"images of 16 KiB", 20 * 16384, 20, true},
        {"images of more than 16 KiB", 20 * 16384 + 1, 20, false},
        {"8 MiB of small images", 8u << 20, 600, true},
        {"8 MiB and a byte", (8u << 20) + 1, 600, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GifBuilder images;
        images.Header("GIF89a", 4, 3, 8, std::vector<uint32_t>(256, 0));
        const size_t front = images.size();
        for (int i = 0; i < c.images; ++i) {
            images.ImageDescriptor(0, 0, 4, 3);
            images.CompressedImage(8, Bytes(12, static_cast<uint8_t>(i % 251)));
        }
        images.Trailer();
        // A comment of p payload bytes in sub-blocks of up to 255 takes
        // 3 + p + ceil(p / 255) bytes.
        const size_t room = c.size - images.size() - 3;
        size_t payload = room - (room + 255) / 256;
        while (payload + (payload + 254) / 255 < room) ++payload;
        ASSERT_EQ(room, payload + (payload + 254) / 255);
        std::vector<Bytes> blocks;
        for (size_t left = payload; left > 0; left -= std::min<size_t>(left, 255))
            blocks.push_back(Bytes(std::min<size_t>(left, 255), 'x'));
        GifBuilder b;
        b.Raw(Bytes(images.bytes().begin(), images.bytes().begin() + static_cast<long>(front)))
            .Extension(0xFE, blocks)
            .Raw(Bytes(images.bytes().begin() + static_cast<long>(front), images.bytes().end()));
        ASSERT_EQ(c.size, b.size());
        Outstanding before;
        HGLOBAL gif = OpenPath(WriteAged("sized.gif", b.bytes()));
        ASSERT_NE(nullptr, gif);
        const long reads = host::ReadCalls();
        const Outcome outcome = DecodeOutcome(gif, c.images - 1);
        ASSERT_TRUE(outcome.result);
        EXPECT_EQ((c.images - 1) % 251, outcome.rows[0][0]);
        EXPECT_EQ(c.kept, reads == host::ReadCalls());
        CloseGifFile(gif);
        EXPECT_EQ("", before.Leftover());
    }
}

// Each allocation of an open made to fail in turn: an open that cannot
// have the block for the bytes still opens, and reads at each decode.
TEST(KeptFile, AnOpenWithoutMemoryForTheBytesReadsAtEachDecode) {
    const std::string path = WriteAged("faults.gif", Images(3));
    bool readingOpen = false;
    for (long nth = 1;; ++nth) {
        ASSERT_LT(nth, 20);
        Outstanding before;
        GifError();
        host::FailAllocation(nth);
        HGLOBAL gif = OpenPath(path);
        host::ClearFaults();
        if (!gif) {
            EXPECT_EQ(GIF_ERR_NO_MEMORY, GifError()) << nth;
            EXPECT_EQ("", before.Leftover()) << nth;
            continue;
        }
        const long reads = host::ReadCalls();
        const Outcome outcome = DecodeOutcome(gif, 2);
        EXPECT_TRUE(outcome.result) << nth;
        const bool read = reads != host::ReadCalls();
        readingOpen = readingOpen || read;
        CloseGifFile(gif);
        EXPECT_EQ("", before.Leftover()) << nth;
        if (!read) break;   // the failure fell past the open's allocations
    }
    EXPECT_TRUE(readingOpen) << "some failed allocation was the block for the bytes";
}

}  // namespace
