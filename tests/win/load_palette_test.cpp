// The bitmap load on an 8-bit palette screen (Xvfb -screen 0 ...x8): the
// image's palette is selected and realised in the DC the rows go to,
// rows are written by palette index, and the DC has its own palette back
// afterwards. Pixels read back from such a screen are not exact, so this
// is checked at the level of the GDI calls. Skips on other screens,
// except where the test runner asks for a palette screen.
#include "load_hooks.h"

#include <cstdlib>

using namespace load_test;

namespace {

bool PaletteScreen() {
    HDC dc = GetDC(nullptr);
    const bool palette = (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) && GetDeviceCaps(dc, BITSPIXEL) == 8;
    ReleaseDC(nullptr, dc);
    return palette;
}

#define REQUIRE_PALETTE_SCREEN()                                                                  \
    do {                                                                                          \
        if (!PaletteScreen()) {                                                                   \
            if (std::getenv("WINGIF_EXPECT_PALETTE_SCREEN")) FAIL() << "the screen has no palette"; \
            GTEST_SKIP() << "needs an 8-bit palette screen";                                      \
        }                                                                                         \
    } while (0)

Bytes PlacedGif(int left, int top, int width, int height, const std::vector<uint32_t> &table) {
    GifBuilder b;
    b.Header("GIF89a", 32, 24, 4, table)
        .ImageDescriptor(static_cast<uint16_t>(left), static_cast<uint16_t>(top), static_cast<uint16_t>(width),
                         static_cast<uint16_t>(height))
        .CompressedImage(4, Pattern(width, height, 4))
        .Trailer();
    return b.bytes();
}

}  // namespace

TEST(PaletteScreen, RowsAreWrittenThroughTheRealisedPalette) {
    REQUIRE_PALETTE_SCREEN();
    const std::vector<uint32_t> table = Colors(4, 0x3D1B77);
    struct Case {
        const char *what;
        int left, top, width, height;
        const char *rowCall;
    } cases[] = {
        {"full screen, through SetDIBLine", 0, 0, 32, 24, "SetDIBits"},
        {"placed, through a memory DC", 5, 3, 9, 6, "SetDIBitsToDevice"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GifFile f = WriteGif(PlacedGif(c.left, c.top, c.width, c.height, table));
        HCURSOR before = LoadCursorW(nullptr, IDC_IBEAM);
        SetCursor(before);
        HBITMAP bitmap = nullptr;
        int code = -1;
        {
            GdiRecorder recorder;
            ASSERT_TRUE(recorder.ok());
            bitmap = LoadGIFIntoBitmapW(f.wide.c_str(), 0, &code);
            ASSERT_NE(nullptr, bitmap);
            EXPECT_EQ(GIF_OK, code);
            ExpectPaletteDrivenRows(recorder, c.rowCall, c.height, LoadCursorW(nullptr, IDC_WAIT));
            // The palette of 16 colours was made and mapped to the device.
            const std::vector<GdiEvent> made = recorder.Of("CreatePalette");
            ASSERT_EQ(1u, made.size());
            EXPECT_EQ(16u, made[0].value);
            bool mapped = false;
            for (const GdiEvent &e : recorder.Of("RealizePalette")) mapped |= e.value > 0 && e.value != GDI_ERROR;
            EXPECT_TRUE(mapped) << "realising mapped entries into the system palette";
        }
        EXPECT_EQ(before, GetCursor());
        BITMAP bm{};
        ASSERT_TRUE(GetObjectW(bitmap, sizeof bm, &bm));
        EXPECT_EQ(32, bm.bmWidth);
        EXPECT_EQ(24, bm.bmHeight);
        EXPECT_EQ(8, bm.bmBitsPixel) << "compatible with the palette screen";
        DeleteObject(bitmap);
    }
    // The screen's DC shows its default palette again.
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(GetStockObject(DEFAULT_PALETTE), GetCurrentObject(dc, OBJ_PAL));
    ReleaseDC(nullptr, dc);
}

// After a foreground realisation the system palette holds the image's
// colours.
TEST(PaletteScreen, ImageColoursReachTheSystemPalette) {
    REQUIRE_PALETTE_SCREEN();
    const std::vector<uint32_t> table = Colors(4, 0x5A2E91);
    GifFile f = WriteGif(PlacedGif(0, 0, 32, 24, table));
    int code = -1;
    HBITMAP bitmap = LoadGIFIntoBitmapW(f.wide.c_str(), 0, &code);
    ASSERT_NE(nullptr, bitmap);
    HDC dc = GetDC(nullptr);
    PALETTEENTRY system[256] = {};
    const UINT n = GetSystemPaletteEntries(dc, 0, 256, system);
    ReleaseDC(nullptr, dc);
    ASSERT_EQ(256u, n);
    int found = 0;
    for (uint32_t colour : table)
        for (const PALETTEENTRY &e : system)
            if ((static_cast<uint32_t>(e.peRed) << 16 | e.peGreen << 8 | e.peBlue) == colour) {
                ++found;
                break;
            }
    EXPECT_EQ(static_cast<int>(table.size()), found);
    DeleteObject(bitmap);
}
