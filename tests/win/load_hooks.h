// Watching the bitmap load's real GDI calls: hooks on the DLL's imports
// record each palette, bitmap and row call with the state of its device
// context at that moment (the palette selected in it, the cursor shown),
// then forward to GDI.
#pragma once

#include "load_support.h"

#include <string>
#include <vector>

namespace load_test {

// A snapshot of one call. Handles are kept as plain values for comparison, and an object may
// already be deleted by the time a test reads its event. Fields that a call has no use for stay
// null or 0.
struct GdiEvent {
    std::string call;
    HDC dc = nullptr;
    HGDIOBJ object = nullptr;     // palette selected, object deleted, bitmap written, ...
    HGDIOBJ result = nullptr;     // palette replaced, palette or bitmap made
    UINT value = 0;               // colour use of a row call, background flag of a selection
    UINT lines = 0;               // scan lines of a row call
    // Null for calls that take no DC, such as CreatePalette and DeleteObject.
    HPALETTE paletteInDc = nullptr;
    HCURSOR cursor = nullptr;
};

// Hook functions get no context argument, so they reach the recorder through the static self_;
// hence only one recorder may be live at a time. While it lives, each hooked call appends to
// events, and a test then searches that list with Of, Find or ExpectPaletteDrivenRows. Check ok()
// first, as a hook that did not take leaves its calls out of the list.
class GdiRecorder {
public:
    // Each ImportHook receives the replacement function and the address of the pointer through
    // which that replacement forwards to GDI.
    GdiRecorder()
        : selectPalette_("gdi32.dll", "SelectPalette", reinterpret_cast<void *>(SelectPaletteHook), reinterpret_cast<void **>(&realSelectPalette_)),
          realizePalette_("gdi32.dll", "RealizePalette", reinterpret_cast<void *>(RealizePaletteHook), reinterpret_cast<void **>(&realRealizePalette_)),
          createPalette_("gdi32.dll", "CreatePalette", reinterpret_cast<void *>(CreatePaletteHook), reinterpret_cast<void **>(&realCreatePalette_)),
          deleteObject_("gdi32.dll", "DeleteObject", reinterpret_cast<void *>(DeleteObjectHook), reinterpret_cast<void **>(&realDeleteObject_)),
          setDIBits_("gdi32.dll", "SetDIBits", reinterpret_cast<void *>(SetDIBitsHook), reinterpret_cast<void **>(&realSetDIBits_)),
          setDIBitsToDevice_("gdi32.dll", "SetDIBitsToDevice", reinterpret_cast<void *>(SetDIBitsToDeviceHook), reinterpret_cast<void **>(&realSetDIBitsToDevice_)),
          createDIBitmap_("gdi32.dll", "CreateDIBitmap", reinterpret_cast<void *>(CreateDIBitmapHook), reinterpret_cast<void **>(&realCreateDIBitmap_)) {
        // Set only after the hooks are constructed; a call arriving earlier is forwarded but not
        // recorded.
        self_ = this;
    }
    // Runs before the ImportHook members are destroyed, so a call in between finds self_ null and
    // does not touch a vector that is going away.
    ~GdiRecorder() { self_ = nullptr; }
    // self_ can point to one object only, so a copy would never receive events.
    GdiRecorder(const GdiRecorder &) = delete;
    GdiRecorder &operator=(const GdiRecorder &) = delete;

    // Every hook took (the DLL imports each of them).
    bool ok() const {
        return selectPalette_.ok() && realizePalette_.ok() && createPalette_.ok() && deleteObject_.ok() && setDIBits_.ok() &&
               setDIBitsToDevice_.ok() && createDIBitmap_.ok();
    }

    // In the order the hooks recorded them; the order checks compare positions in this list.
    std::vector<GdiEvent> events;
    // Makes CreateDIBitmap return null without reaching GDI, to drive the load's failure path. The
    // call is still recorded, with a null result.
    bool failCreateDIBitmap = false;

    // Returns copies, which stay valid when later calls make events grow.
    std::vector<GdiEvent> Of(const std::string &call) const {
        std::vector<GdiEvent> out;
        for (const GdiEvent &e : events)
            if (e.call == call) out.push_back(e);
        return out;
    }
    // Position of the first event of call at or after from, or -1.
    int Find(const std::string &call, size_t from = 0) const {
        // Passing the previous result plus 1 as from steps through repeated calls. A from at or
        // past the end gives -1.
        for (size_t i = from; i < events.size(); ++i)
            if (events[i].call == call) return static_cast<int>(i);
        return -1;
    }

private:
    // Fills in what the hooks share. Each hook chooses whether to call this before or after GDI,
    // and that choice decides which state the event shows.
    static GdiEvent Event(const char *call, HDC dc) {
        GdiEvent e;
        e.call = call;
        e.dc = dc;
        if (dc) e.paletteInDc = static_cast<HPALETTE>(GetCurrentObject(dc, OBJ_PAL));
        e.cursor = GetCursor();
        return e;
    }
    // The event is taken after the real call, so paletteInDc is the palette just selected and
    // result is the one it replaced.
    static HPALETTE WINAPI SelectPaletteHook(HDC dc, HPALETTE palette, BOOL background) {
        HPALETTE previous = realSelectPalette_(dc, palette, background);
        GdiEvent e = Event("SelectPalette", dc);
        e.object = palette;
        e.result = previous;
        e.value = static_cast<UINT>(background);
        if (self_) self_->events.push_back(e);
        return previous;
    }
    static UINT WINAPI RealizePaletteHook(HDC dc) {
        UINT mapped = realRealizePalette_(dc);
        GdiEvent e = Event("RealizePalette", dc);
        e.value = mapped;
        if (self_) self_->events.push_back(e);
        return mapped;
    }
    static HPALETTE WINAPI CreatePaletteHook(const LOGPALETTE *description) {
        HPALETTE made = realCreatePalette_(description);
        GdiEvent e = Event("CreatePalette", nullptr);
        e.result = made;
        // The number of entries asked for, or 0 for a null description.
        e.value = description ? description->palNumEntries : 0;
        if (self_) self_->events.push_back(e);
        return made;
    }
    // The event is added after the real call so that value can hold whether the deletion
    // succeeded.
    static BOOL WINAPI DeleteObjectHook(HGDIOBJ object) {
        GdiEvent e = Event("DeleteObject", nullptr);
        e.object = object;
        BOOL done = realDeleteObject_(object);
        e.value = static_cast<UINT>(done);
        if (self_) self_->events.push_back(e);
        return done;
    }
    // Recorded before forwarding, so the event shows the palette and cursor in force as the row is
    // about to be written. The outcome of the call is not kept.
    static int WINAPI SetDIBitsHook(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void *bits, const BITMAPINFO *info, UINT use) {
        GdiEvent e = Event("SetDIBits", dc);
        e.object = bitmap;
        e.value = use;
        e.lines = lines;
        if (self_) self_->events.push_back(e);
        return realSetDIBits_(dc, bitmap, start, lines, bits, info, use);
    }
    static int WINAPI SetDIBitsToDeviceHook(HDC dc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT start, UINT lines,
                                            const void *bits, const BITMAPINFO *info, UINT use) {
        GdiEvent e = Event("SetDIBitsToDevice", dc);
        // This call has no bitmap argument, so the target is taken from the DC. That makes object
        // mean the bitmap written, as it does for SetDIBits.
        e.object = GetCurrentObject(dc, OBJ_BITMAP);
        e.value = use;
        e.lines = lines;
        if (self_) self_->events.push_back(e);
        return realSetDIBitsToDevice_(dc, x, y, w, h, sx, sy, start, lines, bits, info, use);
    }
    static HBITMAP WINAPI CreateDIBitmapHook(HDC dc, const BITMAPINFOHEADER *header, DWORD init, const void *bits, const BITMAPINFO *info, UINT use) {
        HBITMAP made = (self_ && self_->failCreateDIBitmap) ? nullptr : realCreateDIBitmap_(dc, header, init, bits, info, use);
        GdiEvent e = Event("CreateDIBitmap", dc);
        e.result = made;
        if (self_) self_->events.push_back(e);
        return made;
    }

    // Static because the hooks are plain WINAPI functions without a this pointer, and inline so
    // that this header can define them. decltype keeps each pointer's signature and calling
    // convention equal to the real function's.
    static inline GdiRecorder *self_ = nullptr;
    static inline decltype(&::SelectPalette) realSelectPalette_ = nullptr;
    static inline decltype(&::RealizePalette) realRealizePalette_ = nullptr;
    static inline decltype(&::CreatePalette) realCreatePalette_ = nullptr;
    static inline decltype(&::DeleteObject) realDeleteObject_ = nullptr;
    static inline decltype(&::SetDIBits) realSetDIBits_ = nullptr;
    static inline decltype(&::SetDIBitsToDevice) realSetDIBitsToDevice_ = nullptr;
    static inline decltype(&::CreateDIBitmap) realCreateDIBitmap_ = nullptr;

    ImportHook selectPalette_, realizePalette_, createPalette_, deleteObject_, setDIBits_, setDIBitsToDevice_, createDIBitmap_;
};

// What every bitmap load of a paletted image must show: its palette made,
// selected into the DC of the rows as a foreground palette and realised
// before the first row, every row written with DIB_PAL_COLORS while that
// palette is in the DC and the wait cursor is shown, then the replaced
// palette put back and the palette deleted.
inline void ExpectPaletteDrivenRows(const GdiRecorder &r, const char *rowCall, int rows, HCURSOR wait) {
    const int made = r.Find("CreatePalette");
    ASSERT_GE(made, 0);
    const HPALETTE palette = static_cast<HPALETTE>(r.events[made].result);
    ASSERT_NE(nullptr, palette);
    const int firstRow = r.Find(rowCall);
    ASSERT_GE(firstRow, 0);
    const HDC rowDc = r.events[firstRow].dc;

    int selected = -1, realised = -1;
    // Looks only between the palette's creation and the first row. With create, select, realise
    // and row at positions 0 to 3, selected becomes 1 and realised 2. A realise that comes before
    // the selection is ignored, since it would have mapped another palette.
    for (int i = made; i < firstRow; ++i) {
        const GdiEvent &e = r.events[i];
        if (e.call == "SelectPalette" && e.dc == rowDc && e.object == palette) selected = i;
        if (e.call == "RealizePalette" && e.dc == rowDc && selected >= 0) realised = i;
    }
    ASSERT_GE(selected, 0) << "palette selected into the rows' DC before the rows";
    EXPECT_EQ(0u, r.events[selected].value) << "as a foreground palette";
    EXPECT_GE(realised, 0) << "and realised there";
    const HPALETTE replaced = static_cast<HPALETTE>(r.events[selected].result);

    int rowCalls = 0;
    for (const GdiEvent &e : r.events) {
        if (e.call != rowCall) continue;
        ++rowCalls;
        EXPECT_EQ(rowDc, e.dc);
        EXPECT_EQ(static_cast<UINT>(DIB_PAL_COLORS), e.value);
        // One scan line a call, which is why the number of calls can be compared with the number
        // of rows.
        EXPECT_EQ(1u, e.lines);
        EXPECT_EQ(palette, e.paletteInDc);
        EXPECT_EQ(wait, e.cursor);
    }
    EXPECT_EQ(rows, rowCalls);

    int putBack = -1, deleted = -1;
    // Starts at the first row, so earlier selections cannot pass for the restore. putBack keeps
    // the first match and deleted the last.
    for (size_t i = static_cast<size_t>(firstRow); i < r.events.size(); ++i) {
        const GdiEvent &e = r.events[i];
        if (e.call == "SelectPalette" && e.dc == rowDc && e.object == replaced && putBack < 0) putBack = static_cast<int>(i);
        if (e.call == "DeleteObject" && e.object == palette) deleted = static_cast<int>(i);
    }
    ASSERT_GE(putBack, 0) << "the replaced palette is put back";
    // SelectPalette events show the DC after the call, so this confirms that the DC has let go of
    // the palette.
    EXPECT_NE(palette, r.events[putBack].paletteInDc);
    // A palette should leave the DC before it is deleted, so the deletion must have the higher
    // position.
    ASSERT_GT(deleted, putBack) << "and the palette deleted after";
    EXPECT_TRUE(r.events[deleted].value) << "deleting it succeeded";
    // GetObjectType returns 0 for a handle that is no longer a GDI object.
    EXPECT_EQ(0u, GetObjectType(palette));
}

}  // namespace load_test
