// The clipboard for real under Wine: putting a GIF image on it, saving
// its bitmap or DIB, and both while another process holds it open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "save_support.h"

using namespace save_support;
using testing_support::Bytes;
using testing_support::FileExists;
using testing_support::TempPath;

namespace {

// Preset into the error argument before a call. Finding 1234 there afterwards shows that the call
// never wrote to it, which a preset of 0 could not tell apart from success.
constexpr int kUntouched = 1234;

// A small 8-bit GIF saved by the library from a DIB of known colours.
std::string MakeGif(std::vector<uint32_t> *colours) {
    DibSpec s;
    s.bits = 8; s.width = 6; s.height = 4;
    // The index (x + y) % 4 stays within these four entries; pixel (5, 3) gives 8 % 4 = 0, red.
    s.table = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
    HGLOBAL dib = MakeDib(s, [](int x, int y) { return uint32_t((x + y) % 4); });
    const std::string path = TempPath("source.gif");
    int code = -1;
    EXPECT_EQ(1, SaveDIBInGIFFormatW(W(path).c_str(), dib, 0, &code));
    GlobalFree(dib);
    // Colours are appended row by row from the top, so a caller finds pixel (x, y) at y * 6 + x,
    // provided the vector came in empty. A null pointer skips this.
    if (colours)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) colours->push_back(s.table[(x + y) % 4]);
    return path;
}

// Replaces whatever the clipboard holds with text alone, so a test starts with no picture on it.
// The assertion returns from this helper only, not from the calling test.
void PutText(const wchar_t *text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // The terminating null is counted: "keep" needs 5 characters, 10 bytes.
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    // SetClipboardData requires movable memory. Once it succeeds the system owns the block, so it
    // is not freed here.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(GlobalLock(block), text, bytes);
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
}

// A 32-bit screen-compatible bitmap with pixel(x, y) as 0xRRGGBB.
HBITMAP MakeScreenBitmap(int width, int height, const std::function<uint32_t(int, int)> &pixel) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = pixel(x, y);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height means the top row comes first, matching how pixels was filled. With a
    // positive one the picture would be upside down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    // Each 0xRRGGBB value lies in memory as blue, green, red, zero, which is the 32-bit DIB
    // layout, so no swapping is needed. The bitmap must not be selected into a DC during this
    // call.
    SetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

// Puts either format or both on the clipboard in one session, emptying it just once so that the
// second does not remove the first. The handles then belong to the clipboard, and callers must not
// delete them.
void PutBitmap(HBITMAP bitmap, HGLOBAL dib = nullptr) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    if (bitmap) SetClipboardData(CF_BITMAP, bitmap);
    if (dib) SetClipboardData(CF_DIB, dib);
    CloseClipboard();
}

// Another process that keeps the clipboard open while it lives.
class ClipboardHolder {
public:
    ClipboardHolder() {
        // The process id keeps the event names of test programs running side by side apart.
        const std::string suffix = std::to_string(GetCurrentProcessId());
        const std::string heldName = "wingif-held-" + suffix, releaseName = "wingif-release-" + suffix;
        // Both events must exist before the child starts, because it opens them by name and exits
        // if either is absent.
        held_ = CreateEventA(nullptr, TRUE, FALSE, heldName.c_str());
        release_ = CreateEventA(nullptr, TRUE, FALSE, releaseName.c_str());
        wchar_t module[MAX_PATH];
        GetModuleFileNameW(nullptr, module, MAX_PATH);
        std::wstring exe(module);
        // The helper program is looked for in the folder of the running test program.
        exe = exe.substr(0, exe.find_last_of(L"\\/") + 1) + L"clipboard_holder.exe";
        // Quotes keep a path with spaces as one argument. The string is a variable because
        // CreateProcessW may write into its command line.
        std::wstring command = L"\"" + exe + L"\" " + std::wstring(heldName.begin(), heldName.end()) + L" " +
                               std::wstring(releaseName.begin(), releaseName.end());
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        // True only once the child has signalled, which it does after its OpenClipboard succeeded.
        // From then on the clipboard is known to be busy.
        started_ = CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_) &&
                   WaitForSingleObject(held_, 120000) == WAIT_OBJECT_0;
    }
    // Waits for the child to exit, so that the clipboard is free again before the next test opens
    // it.
    ~ClipboardHolder() {
        SetEvent(release_);
        if (process_.hProcess) {
            WaitForSingleObject(process_.hProcess, 120000);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
        CloseHandle(held_);
        CloseHandle(release_);
    }
    bool started() const { return started_; }

private:
    HANDLE held_, release_;
    PROCESS_INFORMATION process_ = {};
    bool started_ = false;
};

TEST(ClipboardPut, PlacesTheBitmapAloneAndLeavesErrorOut) {
    const std::string gif = MakeGif(nullptr);
    // Text goes on first, so that its absence later proves the old contents were cleared.
    PutText(L"earlier");
    CallChecks checks;
    int code = kUntouched;
    EXPECT_EQ(1, PutGIFToClipboardW(nullptr, 0, W(gif).c_str(), &code, 0));
    EXPECT_EQ(kUntouched, code);
    EXPECT_EQ(checks.before, GetCursor());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    // The ANSI form does the same, for an owner window.
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, owner);
    code = kUntouched;
    EXPECT_EQ(1, PutGIFToClipboardA(owner, 0, gif.c_str(), &code, 0));
    EXPECT_EQ(kUntouched, code);
    EXPECT_EQ(owner, GetClipboardOwner());
    // What the clipboard holds is the loaded picture.
    const std::string saved = TempPath("put-back.gif");
    EXPECT_EQ(1, SaveGIFFileFromClipboardW(W(saved).c_str(), &code, 0));
    std::vector<uint32_t> colours;
    MakeGif(&colours);
    const Decoded d = DecodeGif(saved);
    ASSERT_TRUE(d.ok);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(colours[size_t(y) * 6 + x], d.Colour(x, y)) << x << "," << y;
    DestroyWindow(owner);
}

TEST(ClipboardPut, MissingFileLeavesTheClipboardAsItWas) {
    PutText(L"keep");
    CallChecks checks;
    int code = kUntouched;
    const std::string missing = TempPath("missing.gif");
    EXPECT_EQ(0, PutGIFToClipboardW(nullptr, 0, W(missing).c_str(), &code, 0));
    EXPECT_EQ(GIF_ERR_EOF, code);
    EXPECT_EQ(checks.before, GetCursor());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

TEST(ClipboardSave, BitmapIsPreferredAndTheClipboardIsLeftAsItWas) {
    // Red bitmap, blue DIB: the file must be red.
    HBITMAP bitmap = MakeScreenBitmap(5, 3, [](int, int) { return 0xFF0000u; });
    DibSpec s;
    s.bits = 8; s.width = 5; s.height = 3; s.table = {0x0000FF};
    HGLOBAL dib = MakeDib(s, [](int, int) { return 0u; });
    PutBitmap(bitmap, dib);
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The handle stays the clipboard's property; it is kept only to compare after the save.
    HANDLE beforeBitmap = GetClipboardData(CF_BITMAP);
    CloseClipboard();

    const std::string path = TempPath("clip.gif");
    CallChecks checks;
    int code = kUntouched;
    EXPECT_EQ(1, SaveGIFFileFromClipboardW(W(path).c_str(), &code, 0));
    EXPECT_EQ(GIF_OK, code);
    EXPECT_EQ(checks.before, GetCursor());
    const Decoded d = DecodeGif(path);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(0xFF0000u, d.Colour(0, 0));

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(beforeBitmap, GetClipboardData(CF_BITMAP));
    EXPECT_NE(nullptr, GetClipboardData(CF_DIB));
    CloseClipboard();

    // Saving again to the same name fails with GIF_ERR_EOF and keeps the file.
    Bytes first, second;
    testing_support::ReadFileBytes(path, &first);
    code = kUntouched;
    EXPECT_EQ(0, SaveGIFFileFromClipboardW(W(path).c_str(), &code, 0));
    EXPECT_EQ(GIF_ERR_EOF, code);
    testing_support::ReadFileBytes(path, &second);
    EXPECT_EQ(first, second);
}

TEST(ClipboardSave, DibAloneIsSaved) {
    DibSpec s;
    // Seven 4-bit pixels take 28 bits, padded to a 4-byte row, so an odd width with a half-used
    // byte is covered.
    s.bits = 4; s.width = 7; s.height = 2;
    s.table = {0x102030, 0x405060, 0x708090};
    HGLOBAL dib = MakeDib(s, [](int x, int) { return uint32_t(x % 3); });
    PutBitmap(nullptr, dib);
    const std::string path = TempPath("clipdib.gif");
    int code = kUntouched;
    EXPECT_EQ(1, SaveGIFFileFromClipboardA(path.c_str(), &code, 0));
    EXPECT_EQ(GIF_OK, code);
    const Decoded d = DecodeGif(path);
    ASSERT_TRUE(d.ok);
    for (int x = 0; x < 7; ++x) EXPECT_EQ(s.table[x % 3], d.Colour(x, 1)) << x;
}

TEST(ClipboardSave, NeitherFormatIsReportedAsTen) {
    PutText(L"no picture");
    SetGifError(GIF_OK);
    const std::string path = TempPath("none.gif");
    CallChecks checks;
    int code = kUntouched;
    EXPECT_EQ(0, SaveGIFFileFromClipboardW(W(path).c_str(), &code, 0));
    EXPECT_EQ(GIF_ERR_COLOR, code);
    // The failure is reported through the argument alone; the thread's own code keeps the value
    // set above.
    EXPECT_EQ(GIF_OK, GifError());
    EXPECT_EQ(checks.before, GetCursor());
    EXPECT_FALSE(FileExists(path));
}

TEST(ClipboardSave, ThirtyTwoBitClipboardBitmapLoadsBackTheSame) {
    struct Case {
        const char *name;
        std::function<uint32_t(int, int)> pixel;
        double atLeast;  // PSNR; 99 means exact
    };
    // The first pattern peaks at 15 + 21 = 36, so its 37 shades fit a 256-entry table and must
    // survive exactly. The second has 64 x 64 different colours and must lose some; 36 dB allows a
    // mean squared error of about 16.
    const Case cases[] = {
        {"few colours", [](int x, int y) { return uint32_t((x / 4 + y / 3) % 40) * 0x060504u; }, 99.0},
        {"a gradient of 4096 colours", [](int x, int y) { return uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x40u; }, 36.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP bitmap = MakeScreenBitmap(64, 64, c.pixel);
        PutBitmap(bitmap);
        const std::string path = TempPath("clip32.gif");
        int code = kUntouched;
        EXPECT_EQ(1, SaveGIFFileFromClipboardW(W(path).c_str(), &code, 0));
        EXPECT_EQ(GIF_OK, code);
        // Loaded back by the library into a DIB.
        HGLOBAL loaded = LoadGIFIntoDIBW(W(path).c_str(), 0, &code);
        ASSERT_NE(nullptr, loaded) << code;
        const uint8_t *b = static_cast<uint8_t *>(GlobalLock(loaded));
        const auto *h = reinterpret_cast<const BITMAPINFOHEADER *>(b);
        ASSERT_EQ(8, h->biBitCount);
        // A biClrUsed of 0 stands for the full 256 entries at 8 bits.
        const uint32_t entries = h->biClrUsed ? h->biClrUsed : 256;
        const RGBQUAD *table = reinterpret_cast<const RGBQUAD *>(b + h->biSize);
        const uint8_t *bits = b + h->biSize + 4 * entries;
        double sum = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Rows are stored bottom first, so y = 0 starts at byte 63 * 64 = 4032. A width of
                // 64 needs no row padding.
                const RGBQUAD q = table[bits[size_t(63 - y) * 64 + x]];
                const uint32_t want = c.pixel(x, y);
                // Converting to double before subtracting keeps a negative difference from
                // wrapping round as unsigned.
                const double dr = double(q.rgbRed) - (want >> 16), dg = double(q.rgbGreen) - ((want >> 8) & 0xFF);
                const double db = double(q.rgbBlue) - (want & 0xFF);
                sum += dr * dr + dg * dg + db * db;
            }
        GlobalUnlock(loaded);
        GlobalFree(loaded);
        const double mse = sum / (3.0 * 64 * 64);
        // No error at all would divide by zero, so it counts as 99. A single channel off by one
        // already gives about 89, which is why 99 demands an exact match.
        const double psnr = mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
        EXPECT_GE(psnr, c.atLeast);
    }
}

TEST(ClipboardBusy, AnotherProcessHoldingItGivesTen) {
    const std::string gif = MakeGif(nullptr);
    HBITMAP bitmap = MakeScreenBitmap(4, 4, [](int, int) { return 0x00FF00u; });
    // The picture is placed before the holder starts, so the save below fails because the
    // clipboard is busy and not for want of a picture.
    PutBitmap(bitmap);
    ClipboardHolder holder;
    ASSERT_TRUE(holder.started());
    SetGifError(GIF_OK);
    CallChecks checks;
    int code = kUntouched;
    EXPECT_EQ(0, PutGIFToClipboardW(nullptr, 0, W(gif).c_str(), &code, 0));
    EXPECT_EQ(GIF_ERR_COLOR, code);
    EXPECT_EQ(checks.before, GetCursor());
    const std::string path = TempPath("busy.gif");
    code = kUntouched;
    EXPECT_EQ(0, SaveGIFFileFromClipboardW(W(path).c_str(), &code, 0));
    EXPECT_EQ(GIF_ERR_COLOR, code);
    EXPECT_FALSE(FileExists(path));
    EXPECT_NE(GIF_ERR_COLOR, GifError());
    EXPECT_EQ(checks.before, GetCursor());
}

}  // namespace
