// ANSI forms of the exports: a path in the ANSI code page becomes a wide
// copy for the duration of one call to the wide form.
#pragma once

#include <windows.h>

class WidePath {
public:
    // Converts path (may be null; get() is then null too). ok() is false
    // when the copy cannot be allocated: the export then fails, with code 1
    // where it reports codes.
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
