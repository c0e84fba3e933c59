// Helpers of the container tests: fixture files on disk, the descriptions
// of an opened handle, and the stand-in's counts of what is outstanding.
#pragma once

#include <gtest/gtest.h>

#include "gif_builder.h"
#include "host_outstanding.h"
#include "test_files.h"
#include "wingif.h"
#include "wingif_host.h"

#include <string>

namespace container_test {

using testing_support::Bytes;
using testing_support::GifBuilder;
using testing_support::Outstanding;
using testing_support::WideString;

// Writes bytes to a new temporary file; its path.
inline std::string WriteFixture(const std::string &name, const Bytes &bytes) {
    std::string path = testing_support::TempPath(name);
    EXPECT_TRUE(testing_support::WriteFileBytes(path, bytes));
    return path;
}

inline WideString Wide(const std::string &path) { return testing_support::Widen(path); }

inline HGLOBAL Open(const std::string &path, int mode = GIF_OPEN_READ) {
    return OpenGifFileW(Wide(path).c_str(), mode);
}

inline GifGlobalInfo GlobalOf(HGLOBAL gif) {
    GifGlobalInfo info = {};
    EXPECT_EQ(1, GetGifGlobalInfo(gif, &info));
    return info;
}

inline GifLocalInfo LocalOf(HGLOBAL gif, int index) {
    GifLocalInfo info = {};
    EXPECT_EQ(1, GetGifLocalInfo(gif, index, &info));
    return info;
}

// GIF89a, 16x8 screen with a 4-entry global table; a graphic control
// extension before each of three images; a comment before the trailer.
// Image 1 has a local table of 8 entries, image 2 is interlaced.
inline Bytes ThreeImageGif() {
    GifBuilder b;
    b.Header("GIF89a", 16, 8, 2, {0x102030, 0x405060, 0x708090, 0xA0B0C0}, 1);
    const Bytes control = {0x04, 0x00, 0x0A, 0x00, 0x00};
    b.Extension(0xF9, {{control}});
    b.ImageDescriptor(0, 0, 16, 8).CompressedImage(2, Bytes(16 * 8, 1));
    b.Extension(0xF9, {{control}});
    b.ImageDescriptor(2, 3, 5, 4, false, 3, {0xFF0000, 0x00FF00, 0x0000FF}).CompressedImage(3, Bytes(5 * 4, 2));
    b.Extension(0xF9, {{control}});
    b.ImageDescriptor(1, 1, 7, 6, true).CompressedImage(2, Bytes(7 * 6, 3));
    b.Extension(0xFE, {{'h', 'i'}});
    b.Trailer();
    return b.bytes();
}

}  // namespace container_test
