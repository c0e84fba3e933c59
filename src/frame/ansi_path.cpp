#include "frame/ansi_path.h"
#include "frame/runtime_heap.h"

#include <limits.h>
#include <string.h>

WidePath::WidePath(LPCSTR path) {
    if (!path) return;  // a null path stays null for the wide form
    size_t n = strlen(path);
    // The conversion counts in int. On x86 a longer path could not have its
    // wide copy anyway; on x64 it is refused the same way, as no memory.
    if (n >= static_cast<size_t>(INT_MAX)) {
        ok_ = false;
        return;
    }
    wide_ = static_cast<WCHAR *>(RuntimeCalloc(n + 1, sizeof(WCHAR)));
    if (!wide_) {
        ok_ = false;
        return;
    }
    // The terminator comes from the zero fill; the conversion's outcome is
    // not examined.
    MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, path, static_cast<int>(n), wide_, static_cast<int>(n + 1));
}

WidePath::~WidePath() { RuntimeFree(wide_); }
