// RAII over the GDI and USER resources of loads, saves and the clipboard:
// the clipboard itself, device contexts, GDI objects, palette and object
// selections, and the wait cursor. Each one is given back when its guard
// goes out of scope, so every return path releases, deselects and
// restores by construction.
#pragma once

#include <windows.h>

#include "common/unique_handle.h"

namespace wingif::gdi {

namespace detail {
// CloseClipboard takes no handle: the guard holds OpenClipboard's result.
inline void CloseOpenedClipboard(BOOL) { CloseClipboard(); }
}  // namespace detail

// Holds the clipboard opened by ClipboardGuard(OpenClipboard(owner)) and
// closes it; closed only when the open succeeded.
using ClipboardGuard = UniqueHandle<BOOL, &detail::CloseOpenedClipboard>;

// The device context of a window, the screen's for a null window.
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

// A memory device context from CreateCompatibleDC; deleted at the end.
using MemoryDc = UniqueHandle<HDC, &DeleteDC>;

// Owns a GDI object (bitmap, palette, ...): deleted unless released to
// the caller.
template <typename Handle>
using GdiObject = UniqueHandle<Handle, &DeleteObject>;

// Selects a palette into a device context as a foreground palette and
// puts back the one it replaced. Declare it after the palette's owner so
// that the palette is deselected before it is deleted.
class PaletteSelection {
public:
    PaletteSelection() = default;
    PaletteSelection(HDC dc, HPALETTE palette) : dc_(dc), previous_(SelectPalette(dc, palette, FALSE)) {}
    ~PaletteSelection() { restore(); }
    PaletteSelection(const PaletteSelection &) = delete;
    PaletteSelection &operator=(const PaletteSelection &) = delete;
    explicit operator bool() const { return previous_ != nullptr; }
    // Selects palette into dc, first putting back any earlier selection.
    void select(HDC dc, HPALETTE palette) {
        restore();
        dc_ = dc;
        previous_ = SelectPalette(dc, palette, FALSE);
    }
    void restore() {
        if (previous_) SelectPalette(dc_, previous_, FALSE);
        previous_ = nullptr;
    }

private:
    HDC dc_ = nullptr;
    HPALETTE previous_ = nullptr;
};

// Selects a bitmap (or another object) into a device context and puts
// back the object it replaced.
class ObjectSelection {
public:
    ObjectSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(dc ? SelectObject(dc, object) : nullptr) {}
    ~ObjectSelection() { if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_); }
    ObjectSelection(const ObjectSelection &) = delete;
    ObjectSelection &operator=(const ObjectSelection &) = delete;
    explicit operator bool() const { return previous_ != nullptr && previous_ != HGDI_ERROR; }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// Shows the system wait cursor for its lifetime and puts back the cursor
// it replaced (which may be none).
class WaitCursor {
public:
    WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous_); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    HCURSOR previous_;
};

}  // namespace wingif::gdi
