// The optional progress bar of a decode or encode: a standalone
// horizontal scroll bar whose thumb moves one position per row.
#include "codec/coding_context.h"

namespace wingif {

namespace {
const WCHAR kScrollBarClass[] = {'s', 'c', 'r', 'o', 'l', 'l', 'b', 'a', 'r', 0};
constexpr int kLeft = 180, kTop = 160, kWidth = 240, kHeight = 48;
}  // namespace

HWND CreateProgressWindow(int show, uint16_t minPos, uint16_t maxPos) {
    if (!show) return nullptr;
    // The pointer-sized window word: GWLP_ and GetWindowLongPtrW are right on
    // both x86 (where they are the LONG forms) and x64.
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(GetActiveWindow(), GWLP_HINSTANCE));
    HWND window = CreateWindowExW(0, kScrollBarClass, nullptr, WS_POPUP | WS_VISIBLE, kLeft, kTop, kWidth, kHeight,
                                  nullptr, nullptr, instance, nullptr);
    if (!window) return nullptr;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetScrollRange(window, SB_CTL, minPos, maxPos, FALSE);
    SetScrollPos(window, SB_CTL, 0, TRUE);
    return window;
}

void StepProgress(CodingContext *context, int position) {
    if (context->showProgress && context->progressWindow) SetScrollPos(context->progressWindow, SB_CTL, position, TRUE);
}

}  // namespace wingif
