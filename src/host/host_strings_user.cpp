// MultiByteToWideChar (the ANSI code page taken as UTF-8) and the USER
// calls of the error box and the progress window, which the stand-in
// records instead of showing.
#include <windows.h>
#include "wingif_host.h"

#include <mutex>
#include <string>

// Converts UTF-8 to UTF-16, and answers the window calls from one in-memory log. Message boxes
// append to the log, creating a window clears its scroll positions, and later scroll calls add to
// them, with one mutex serializing these writes. Windows returns the live log by reference, so a
// reset also shows through a reference taken earlier.
extern "C" int WINAPI MultiByteToWideChar(UINT, DWORD, LPCSTR source, int sourceLength, LPWSTR destination,
                                          int destinationChars) {
    if (!source || sourceLength == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const unsigned char *s = reinterpret_cast<const unsigned char *>(source);
    // A negative length takes in the terminator, which is converted and counted: "ab" with -1
    // gives 3.
    size_t n = sourceLength < 0 ? std::char_traits<char>::length(source) + 1 : static_cast<size_t>(sourceLength);
    std::u16string out;
    for (size_t i = 0; i < n;) {
        uint32_t c = s[i];
        // The lead byte's high bits give the number of continuation bytes; -1 marks a byte that
        // cannot start a sequence.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A sequence running past the end costs one U+FFFD for its lead byte. This bound also
        // keeps the reads of s[i + k] below inside the input.
        if (extra < 0 || i + extra >= n + (extra ? 0 : 1)) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        c &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
        bool bad = false;
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) bad = true;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        // Only the lead byte is skipped, so C3 41 gives U+FFFD and then 'A'.
        if (bad) { out += u'\uFFFD'; ++i; continue; }
        i += 1 + extra;
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    // A destination size of 0 asks for the needed length in UTF-16 units.
    if (destinationChars == 0) return static_cast<int>(out.size());
    if (!destination || out.size() > static_cast<size_t>(destinationChars)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (size_t i = 0; i < out.size(); ++i) destination[i] = out[i];
    return static_cast<int>(out.size());
}

namespace {
std::mutex gWindowMutex;
host::WindowLog gLog;
struct FakeWindow {};
// Its address serves as a non-null window handle.
FakeWindow gProgress;
}  // namespace

namespace host {
WindowLog &Windows() { return gLog; }
void ResetWindows() {
    std::lock_guard<std::mutex> lock(gWindowMutex);
    gLog = WindowLog();
}
}  // namespace host

static std::u16string Copy(LPCWSTR s) {
    std::u16string out;
    if (s) for (; *s; ++s) out += static_cast<char16_t>(*s);
    return out;
}

extern "C" int WINAPI MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    std::lock_guard<std::mutex> lock(gWindowMutex);
    // All three lists grow under one lock, so an index describes the same box in each.
    gLog.messageBoxes.push_back(Copy(text));
    gLog.messageCaptions.push_back(Copy(caption));
    gLog.messageTypes.push_back(type);
    return 1;  // IDOK
}

extern "C" HWND WINAPI GetActiveWindow(void) { return nullptr; }
extern "C" LONG_PTR WINAPI GetWindowLongPtrW(HWND, int) { return 0; }

extern "C" HWND WINAPI CreateWindowExW(DWORD, LPCWSTR className, LPCWSTR, DWORD style, int x, int y, int width,
                                       int height, HWND, HMENU, HINSTANCE, LPVOID) {
    std::lock_guard<std::mutex> lock(gWindowMutex);
    gLog.created++;
    std::u16string cls = Copy(className);
    gLog.lastClass.assign(cls.begin(), cls.end());
    gLog.x = x; gLog.y = y; gLog.width = width; gLog.height = height; gLog.style = style;
    gLog.positions.clear();
    return reinterpret_cast<HWND>(&gProgress);
}

extern "C" BOOL WINAPI ShowWindow(HWND, int) { return TRUE; }
extern "C" BOOL WINAPI UpdateWindow(HWND) { return TRUE; }

extern "C" BOOL WINAPI SetScrollRange(HWND, int, int minPos, int maxPos, BOOL) {
    std::lock_guard<std::mutex> lock(gWindowMutex);
    gLog.rangeMin = minPos;
    gLog.rangeMax = maxPos;
    return TRUE;
}

extern "C" int WINAPI SetScrollPos(HWND, int, int pos, BOOL) {
    std::lock_guard<std::mutex> lock(gWindowMutex);
    // Returns the previous position, or 0 for the first call after a window is created.
    int old = gLog.positions.empty() ? 0 : gLog.positions.back();
    gLog.positions.push_back(pos);
    return old;
}

extern "C" BOOL WINAPI DestroyWindow(HWND) {
    std::lock_guard<std::mutex> lock(gWindowMutex);
    gLog.destroyed++;
    return TRUE;
}
