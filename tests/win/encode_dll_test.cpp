// Encoding through the DLL: files written here decode through the DLL to
// the rows given, and are left with their rasters for the native decoders
// (giflib, Pillow) that run after this program; the progress window shows
// the range 0..height while rows are asked and is gone afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include "test_files.h"
#include "wingif.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

using testing_support::Bytes;

struct Image {
    std::string name;
    int tableBits, width, height;
    bool interlaced;
    Bytes pixels;
    int depth() const { return tableBits == 1 ? 1 : tableBits <= 4 ? 4 : 8; }
};

Image MakeImage(const std::string &name, int tableBits, int width, int height, bool interlaced, bool noise) {
    Image image{name, tableBits, width, height, interlaced, Bytes(static_cast<size_t>(width) * height)};
    uint32_t state = 99;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            unsigned v = noise ? state >> 24 : static_cast<unsigned>(x * 5 + y * 3);
            image.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v % (1u << tableBits));
        }
    return image;
}

// Where files for the native check go: the build tree's folder when the
// build names one, else this program's own temporary folder.
std::string FilesDir() {
#ifdef WINGIF_ENCODE_FILES_DIR
    std::string dir = WINGIF_ENCODE_FILES_DIR;
    CreateDirectoryW(testing_support::Widen(dir).c_str(), nullptr);
    return dir;
#else
    return testing_support::TempDir();
#endif
}

struct Source {
    const Image *image;
    std::vector<int> rowsAsked;
    // The progress window as each row was asked.
    HWND window = nullptr;
    bool windowSeen = true;
    int rangeMin = -1, rangeMax = -1;
};

// The progress window: a scroll bar of this thread, as the decode test
// finds it (another program's, a test beside this one, does not count).
BOOL CALLBACK FindScrollBar(HWND window, LPARAM param) {
    WCHAR name[32];
    if (GetClassNameW(window, name, 32) && lstrcmpiW(name, L"ScrollBar") == 0) {
        *reinterpret_cast<HWND *>(param) = window;
        return FALSE;
    }
    return TRUE;
}

HWND OwnProgressWindow() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindScrollBar, reinterpret_cast<LPARAM>(&found));
    return found;
}

int WINAPI FillRow(BYTE *line, int row, void *context) {
    auto *s = static_cast<Source *>(context);
    const Image &image = *s->image;
    s->rowsAsked.push_back(row);
    HWND window = OwnProgressWindow();
    if (window) {
        s->window = window;
        GetScrollRange(window, SB_CTL, &s->rangeMin, &s->rangeMax);
        s->windowSeen = s->windowSeen && IsWindowVisible(window);
    } else {
        s->windowSeen = false;
    }
    const int depth = image.depth();
    memset(line, 0, (depth * image.width + 7) / 8);
    for (int x = 0; x < image.width; ++x) {
        int bit = x * depth;
        line[bit / 8] |= static_cast<uint8_t>(image.pixels[static_cast<size_t>(row) * image.width + x]
                                              << (8 - depth - bit % 8));
    }
    return 0;
}

struct Collected {
    const Image *image;
    Bytes pixels;
};

int WINAPI TakeRow(BYTE *line, int row, void *context) {
    auto *c = static_cast<Collected *>(context);
    const Image &image = *c->image;
    if (row < 0 || row >= image.height) return 9;
    const int depth = image.depth();
    for (int x = 0; x < image.width; ++x) {
        int bit = x * depth;
        c->pixels[static_cast<size_t>(row) * image.width + x] =
            static_cast<uint8_t>((line[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1));
    }
    return 0;
}

// The size of the file being written at the moment the progress window is
// destroyed, seen from a CBT hook on this thread.
std::wstring gWatchedPath;
LONGLONG gSizeAtDestroy = -1;

LRESULT CALLBACK WatchDestroy(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_DESTROYWND) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExW(gWatchedPath.c_str(), GetFileExInfoStandard, &data))
            gSizeAtDestroy = (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Encodes image into a fresh file of dir; its path.
std::string EncodeImage(const std::string &dir, const Image &image, Source *source, int showProgress) {
    std::string path = dir + "\\" + image.name + ".gif";
    DeleteFileW(testing_support::Widen(path).c_str());
    HGLOBAL gif = OpenGifFileW(testing_support::Widen(path).c_str(), GIF_OPEN_CREATE);
    EXPECT_NE(nullptr, gif);
    GifGlobalInfo global = {};
    global.screenWidth = static_cast<WORD>(image.width);
    global.screenHeight = static_cast<WORD>(image.height);
    global.bitsPerPixel = static_cast<BYTE>(image.tableBits);
    global.hasColorMap = 1;
    global.colorResolution = 8;
    global.colorCount = static_cast<WORD>(1u << image.tableBits);
    global.imageCount = 1;
    for (int i = 0; i < global.colorCount; ++i) {
        global.colorMap[3 * i] = static_cast<BYTE>(i * 53 + 200);
        global.colorMap[3 * i + 1] = static_cast<BYTE>(i * 91 + 3);
        global.colorMap[3 * i + 2] = static_cast<BYTE>(i * 37 + 11);
    }
    GifLocalInfo local = {};
    local.width = global.screenWidth;
    local.height = global.screenHeight;
    local.interlaced = image.interlaced ? 1 : 0;
    local.bitsPerPixel = static_cast<WORD>(image.tableBits);
    local.colorCount = global.colorCount;
    EXPECT_EQ(1, DefineGifGlobalInfo(gif, &global));
    EXPECT_EQ(1, DefineGifLocalInfo(gif, 0, &local));
    EXPECT_TRUE(EncodeGifImage(gif, 0, source, FillRow, showProgress)) << image.name << " code " << GifError();
    CloseGifFile(gif);
    return path;
}

}  // namespace

TEST(EncodeDll, FilesDecodeToTheRowsGiven) {
    const std::string dir = FilesDir();
    const Image images[] = {
        MakeImage("b1-37x23", 1, 37, 23, false, true),  MakeImage("b1-37x23-i", 1, 37, 23, true, false),
        MakeImage("b4-17x9", 4, 17, 9, false, false),   MakeImage("b3-17x9-i", 3, 17, 9, true, true),
        MakeImage("b8-300x200", 8, 300, 200, false, true), MakeImage("b8-5x13-i", 8, 5, 13, true, true),
    };
    for (const Image &image : images) {
        SCOPED_TRACE(image.name);
        Source source{&image};
        std::string path = EncodeImage(dir, image, &source, 0);
        // The raster beside the file, for the native decoders.
        ASSERT_TRUE(testing_support::WriteFileBytes(dir + "\\" + image.name + ".raw", image.pixels));

        HGLOBAL gif = OpenGifFileW(testing_support::Widen(path).c_str(), GIF_OPEN_READ);
        ASSERT_NE(nullptr, gif);
        Collected collected{&image, Bytes(image.pixels.size(), 0xEE)};
        EXPECT_TRUE(DecodeGifImage(gif, 0, &collected, TakeRow, 0)) << GifError();
        CloseGifFile(gif);
        EXPECT_EQ(image.pixels, collected.pixels);
    }
}

TEST(EncodeDll, ProgressWindowWhileRowsAreAsked) {
    const Image image = MakeImage("progress", 4, 40, 30, false, false);
    Source source{&image};
    gWatchedPath = testing_support::Widen(testing_support::TempDir() + "\\" + image.name + ".gif");
    HHOOK hook = SetWindowsHookExW(WH_CBT, WatchDestroy, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    std::string path = EncodeImage(testing_support::TempDir(), image, &source, 1);
    UnhookWindowsHookEx(hook);
    ASSERT_EQ(30u, source.rowsAsked.size());
    // When the window goes, the file holds the header (13 + 48 table bytes),
    // the descriptor (10) and the minimum code size byte: the data area,
    // the terminator and the trailer are written after it.
    EXPECT_EQ(13 + 48 + 10 + 1, gSizeAtDestroy);
    Bytes file;
    ASSERT_TRUE(testing_support::ReadFileBytes(path, &file));
    EXPECT_GT(static_cast<LONGLONG>(file.size()), gSizeAtDestroy + 2);
    EXPECT_TRUE(source.windowSeen);
    EXPECT_EQ(0, source.rangeMin);
    EXPECT_EQ(30, source.rangeMax);
    ASSERT_NE(nullptr, source.window);
    EXPECT_FALSE(IsWindow(source.window));

    Source quiet{&image};
    EncodeImage(testing_support::TempDir(), image, &quiet, 0);
    EXPECT_EQ(nullptr, quiet.window);
}
