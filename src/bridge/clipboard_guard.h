// RAII over the USER and GDI resources that saving and the clipboard use:
// the clipboard itself, window device contexts, palettes (owned and
// selected) and the wait cursor. Each is given back on every path.
#pragma once

#include <windows.h>

namespace wingif_save {

// Opens the clipboard for owner (null: the calling thread) for its
// lifetime; closed only when the open succeeded.
class ClipboardGuard {
public:
    explicit ClipboardGuard(HWND owner) : open_(OpenClipboard(owner) != FALSE) {}
    ~ClipboardGuard() { if (open_) CloseClipboard(); }
    ClipboardGuard(const ClipboardGuard &) = delete;
    ClipboardGuard &operator=(const ClipboardGuard &) = delete;
    explicit operator bool() const { return open_; }

private:
    bool open_;
};

// The device context of a window (of the screen for a null window).
class WindowDc {
public:
    explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDc() { if (dc_) ReleaseDC(window_, dc_); }
    WindowDc(const WindowDc &) = delete;
    WindowDc &operator=(const WindowDc &) = delete;
    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// A palette the operation created; deleted at the end.
class OwnedPalette {
public:
    explicit OwnedPalette(HPALETTE palette) : palette_(palette) {}
    ~OwnedPalette() { if (palette_) DeleteObject(palette_); }
    OwnedPalette(const OwnedPalette &) = delete;
    OwnedPalette &operator=(const OwnedPalette &) = delete;
    HPALETTE get() const { return palette_; }
    explicit operator bool() const { return palette_ != nullptr; }

private:
    HPALETTE palette_;
};

// Selects a palette into a device context (foreground) and puts the
// previous one back.
class SelectedPalette {
public:
    SelectedPalette(HDC dc, HPALETTE palette) : dc_(dc), previous_(SelectPalette(dc, palette, FALSE)) {}
    ~SelectedPalette() { if (previous_) SelectPalette(dc_, previous_, FALSE); }
    SelectedPalette(const SelectedPalette &) = delete;
    SelectedPalette &operator=(const SelectedPalette &) = delete;

private:
    HDC dc_;
    HPALETTE previous_;
};

// Shows the system wait cursor and restores the one it replaced.
class WaitCursor {
public:
    WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous_); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    HCURSOR previous_;
};

}  // namespace wingif_save
