// ANSI forms of the exports: a path in the ANSI code page becomes a wide
// copy for the duration of one call to the wide form.
#pragma once

#include <windows.h>

#include "frame/thread_state.h"
#include "wingif.h"

class WidePath {
public:
    // Converts path (may be null; get() is then null too). ok() is false
    // when the copy cannot be allocated.
    explicit WidePath(LPCSTR path);
    ~WidePath();
    WidePath(const WidePath &) = delete;
    WidePath &operator=(const WidePath &) = delete;

    bool ok() const { return ok_; }
    LPCWSTR get() const { return wide_; }

private:
    WCHAR *wide_ = nullptr;
    bool ok_ = true;
};

// The body of every ANSI export: converts path, returns call(wide path) and
// frees the copy. When the copy cannot be made the wide form is not
// called: the thread's code and *errorOut (when given) become
// GIF_ERR_NO_MEMORY and the export returns failed.
template <typename Result, typename Call>
Result CallWithWidePath(LPCSTR path, int *errorOut, Result failed, Call call) {
    SystemErrorReport report;   // the wide form's, past the copy's release
    WidePath wide(path);
    if (!wide.ok()) {
        SetThreadError(GIF_ERR_NO_MEMORY);
        if (errorOut) *errorOut = GIF_ERR_NO_MEMORY;
        return failed;
    }
    return call(wide.get());
}
