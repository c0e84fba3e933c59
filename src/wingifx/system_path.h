// The name a file is opened or created under on this system, owned (so
// that a writer keeps its names while the caller's strings come and go).
// On Windows it is absolute, fixed when it is set, so that a later change
// of the current directory moves nothing; one that does not fit the
// classic MAX_PATH limit gets the extended-length prefix (\\?\ or
// \\?\UNC\), which the file functions accept up to 32767 characters. The
// native stand-in takes a path as it is given.
#pragma once

#include <windows.h>
#include <stddef.h>

#include "wingifx/pod_array.h"

namespace wingif::wingifx {

class SystemPath {
public:
    // Each returns 0, or the system's error: ERROR_NOT_ENOUGH_MEMORY when
    // memory runs out, the error of GetFullPathNameW otherwise. Set once.
    // path itself.
    DWORD Set(const WCHAR *path);
    // The file name in the folder of path (a name beside it).
    DWORD SetBeside(const WCHAR *path, const WCHAR *name);

    const WCHAR *get() const { return chars_.data(); }
    // Characters before the terminator.
    size_t length() const { return chars_.size() ? chars_.size() - 1 : 0; }
    // Characters of the last component, the file's own name.
    size_t NameLength() const;
    // Whether the system made the name a device's (COM9, LPT1, nul.gif
    // become \\.\COM9...), whether or not such a device is there now.
    bool NamesDevice() const { return namesDevice_; }
    // For rewriting characters in place (the length stays).
    WCHAR &operator[](size_t i) { return chars_[i]; }

private:
    // Makes chars_ the system's form of given (zero-terminated).
    DWORD Resolve(const animation::PodArray<WCHAR> &given);

    animation::PodArray<WCHAR> chars_;
    bool namesDevice_ = false;
};

}  // namespace wingif::wingifx
