#include "frame/ansi_path.h"
#include "frame/runtime_heap.h"

#include <string.h>

WidePath::WidePath(LPCSTR path) {
    if (!path) return;  // a null path stays null for the wide form
    size_t n = strlen(path);
    wide_ = static_cast<WCHAR *>(RuntimeCalloc(n + 1, sizeof(WCHAR)));
    if (!wide_) {
        ok_ = false;
        return;
    }
    // The terminator comes from the zero fill; the conversion's outcome is
    // not examined. n fits an int: in a 32-bit process a longer path has no
    // room for its wide copy.
    MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, path, static_cast<int>(n), wide_, static_cast<int>(n + 1));
}

WidePath::~WidePath() { RuntimeFree(wide_); }
