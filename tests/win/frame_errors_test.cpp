// The error and version exports through wingif.dll under Wine, and the
// real error box: a watcher thread finds the "GIF error" box, reads it and
// presses OK.
#include <gtest/gtest.h>

#include <windows.h>

#include "gif_builder.h"
#include "test_files.h"
#include "wingif.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using testing_support::Bytes;
using testing_support::GifBuilder;

namespace {

// What the watcher saw of one box.
struct BoxSeen {
    // The start values are the opposite of what the tests want: a box that was never read has
    // found false and hasOwner true, so it cannot pass by default.
    bool found = false;
    bool hasOwner = true;
    std::wstring text;
    std::vector<std::wstring> buttons;
    bool warningIcon = false;
};

std::wstring TextOf(HWND window) {
    // The zeroed buffer makes a failed read come back as an empty string; a text longer than 255
    // characters is cut.
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// Runs once for each child window of the box and sorts them by class name. Returning TRUE keeps
// the enumeration going to the last child.
BOOL CALLBACK CollectChild(HWND child, LPARAM param) {
    auto *seen = reinterpret_cast<BoxSeen *>(param);
    std::wstring cls = ClassOf(child);
    if (_wcsicmp(cls.c_str(), L"Button") == 0) {
        seen->buttons.push_back(TextOf(child));
    } else if (_wcsicmp(cls.c_str(), L"Static") == 0) {
        if (GetWindowLongW(child, GWL_STYLE) & SS_ICON) {
            HICON icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
            // LoadIconW with a null instance hands out a shared system icon, so comparing handles
            // is enough and nothing has to be destroyed. The "or" keeps an earlier match when a
            // further icon control follows.
            seen->warningIcon = seen->warningIcon || icon == LoadIconW(nullptr, IDI_WARNING);
        } else if (!TextOf(child).empty()) {
            // Static controls without text are passed over, so they cannot wipe a message already
            // read.
            seen->text = TextOf(child);
        }
    }
    return TRUE;
}

// Waits for the box captioned "GIF error" of this process, reads it and
// dismisses it with OK. Ends the process if no box comes: the call that
// should show it would otherwise wait for ever.
void WatchForBox(BoxSeen *seen) {
    // Polled for up to 2 minutes of real time: a busy machine shows it late.
    const ULONGLONG deadline = GetTickCount64() + 120000;
    while (GetTickCount64() < deadline) {
        // This process's box: another program's (a test beside this one)
        // may be on the desktop too.
        HWND box = FindWindowExW(nullptr, nullptr, L"#32770", L"GIF error");
        DWORD pid = 0;
        while (box && (GetWindowThreadProcessId(box, &pid), pid != GetCurrentProcessId()))
            box = FindWindowExW(nullptr, box, L"#32770", L"GIF error");
        if (box && IsWindowVisible(box)) {
            seen->found = true;
            seen->hasOwner = GetWindow(box, GW_OWNER) != nullptr;
            EnumChildWindows(box, CollectChild, reinterpret_cast<LPARAM>(seen));
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
            return;
        }
        Sleep(25);
    }
    fprintf(stderr, "no \"GIF error\" box appeared\n");
    ExitProcess(3);
}

BoxSeen ShowBox(int code) {
    BoxSeen seen;
    // The watcher has to run before GifErrorString is called, since with a null buffer that call
    // shows the box and returns only once it is dismissed. After join the main thread can read
    // seen without a lock.
    std::thread watcher(WatchForBox, &seen);
    char *result = GifErrorString(nullptr, code);
    watcher.join();
    EXPECT_EQ(nullptr, result);
    return seen;
}

// A 4 x 2 image that a decode hands over row by row.
std::string SmallGif() {
    GifBuilder b;
    b.Header("GIF89a", 4, 2, 1, {0x000000, 0xFFFFFF});
    // 4 x 2 makes eight pixels, all of index 1. The minimum code size is 2 because GIF allows no
    // smaller one, even for a two-colour image.
    b.ImageDescriptor(0, 0, 4, 2).CompressedImage(2, Bytes(8, 1));
    b.Trailer();
    std::string path = testing_support::TempPath("small.gif");
    EXPECT_TRUE(testing_support::WriteFileBytes(path, b.bytes()));
    return path;
}

// A nonzero return stops the decode and becomes the thread's error code, which lets a test tell a
// callback's code from the library's own.
int WINAPI Refuse77(BYTE *, int, void *) { return 77; }

}  // namespace

TEST(FrameErrorsDll, TheBoxShowsTheMessageWithWarningIconAndOneOkButton) {
    // Gives the thread a known code first. The box for GIF_OK must not show its message, while the
    // later box for 99 must fall back to it.
    SetGifError(GIF_ERR_INDEX);
    BoxSeen zero = ShowBox(GIF_OK);
    ASSERT_TRUE(zero.found);
    EXPECT_EQ(L"Operation was successful.", zero.text);
    EXPECT_FALSE(zero.hasOwner);
    ASSERT_EQ(1u, zero.buttons.size());
    EXPECT_EQ(L"OK", zero.buttons[0]);
    EXPECT_TRUE(zero.warningIcon);

    // An unknown code shows the thread's message; the code stays.
    BoxSeen unknown = ShowBox(99);
    EXPECT_EQ(L"Image data index is out of range.", unknown.text);
    EXPECT_EQ(GIF_ERR_INDEX, GifError());
}

TEST(FrameErrorsDll, CodesAndMessages) {
    SetGifError(GIF_OK);
    EXPECT_EQ(GIF_OK, SetGifError(5));
    EXPECT_EQ(5, SetGifError(12));
    EXPECT_EQ(5, SetGifError(-1));
    EXPECT_EQ(5, GifError());

    char buffer[64];
    std::memset(buffer, 0x5A, sizeof buffer);
    EXPECT_EQ(buffer, GifErrorString(buffer, GIF_ERR_CODEC));
    EXPECT_STREQ("Error during compression or decompression.", buffer);
    EXPECT_EQ(0x5A, buffer[43]);
    SetGifError(GIF_ERR_INDEX);
    // Any code outside 0..11 stands for the thread's last outcome.
    for (int code : {99, 12, -1, INT_MIN, INT_MAX})
        EXPECT_STREQ("Image data index is out of range.", GifErrorString(buffer, code)) << code;
    EXPECT_EQ(GIF_ERR_INDEX, GifError());
}

TEST(FrameErrorsDll, ACallbacksOwnCodeHasTheLibrarysUnknownMessage) {
    std::string path = SmallGif();
    HGLOBAL gif = OpenGifFileW(testing_support::Widen(path).c_str(), GIF_OPEN_READ);
    ASSERT_NE(nullptr, gif);
    EXPECT_FALSE(DecodeGifImage(gif, 0, nullptr, Refuse77, 0));
    EXPECT_EQ(77, GifError());
    char buffer[GIF_ERROR_MESSAGE_SIZE];
    // 99 has no message, so the thread's code is looked up instead; 77 has none either, which
    // leads to the general text. A known code such as GIF_ERR_EOF still gets its own message while
    // 77 is set.
    EXPECT_STREQ(GIF_UNKNOWN_ERROR_MESSAGE, GifErrorString(buffer, 99));
    EXPECT_STREQ("Unexpected end of file in reading data.", GifErrorString(buffer, GIF_ERR_EOF));
    EXPECT_EQ(77, SetGifError(12));  // refused: the callback's code stays
    EXPECT_EQ(77, GifError());
    CloseGifFile(gif);
}

TEST(FrameErrorsDll, VersionCopiesAsManyCharactersAsTheSizeAllows) {
    struct Case {
        int size;
        size_t written;
        bool terminated;
    };
    // The version text is 13 characters, 14 bytes with its terminator. Size 14 just fits, 13 drops
    // the terminator, 5 gives "Versi", and zero or a negative size writes nothing. Size 64 still
    // writes only 14 bytes, which is why the 32-byte buffer is enough.
    const Case cases[] = {{14, 14, true}, {64, 14, true}, {13, 13, false}, {5, 5, false}, {0, 0, false}, {-5, 0, false}};
    for (const Case &c : cases) {
        char buffer[32];
        std::memset(buffer, 0x5A, sizeof buffer);
        GetToviGIFFVersion(buffer, c.size);
        EXPECT_EQ(0, std::memcmp(buffer, "Version 12.57", c.written < 13 ? c.written : 13)) << c.size;
        if (c.terminated) EXPECT_EQ(0, buffer[13]) << c.size;
        // Bytes beyond the expected count must keep the fill value, so writing even one too many
        // is noticed.
        for (size_t i = c.written; i < sizeof buffer; ++i) ASSERT_EQ(0x5A, buffer[i]) << c.size << " byte " << i;
    }
}
