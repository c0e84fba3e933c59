// The parts of SystemPath that every system shares: the name to resolve.
#include "wingifx/system_path.h"

namespace wingif::wingifx {
namespace {

size_t Length(const WCHAR *s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

bool IsSeparator(WCHAR c) { return c == L'\\' || c == L'/'; }

// Characters of path up to and including its last separator (or the colon
// of a drive-relative "C:name"): its folder as given, "" for a bare name.
size_t FolderLength(const WCHAR *path) {
    size_t end = Length(path);
    while (end > 0 && !IsSeparator(path[end - 1]) && path[end - 1] != L':') --end;
    return end;
}

}  // namespace

size_t SystemPath::NameLength() const {
    const size_t all = length();
    return all - FolderLength(get());
}

DWORD SystemPath::Set(const WCHAR *path) {
    animation::PodArray<WCHAR> given;
    if (!given.Append(path, Length(path) + 1)) return ERROR_NOT_ENOUGH_MEMORY;
    return Resolve(given);
}

DWORD SystemPath::SetBeside(const WCHAR *path, const WCHAR *name) {
    animation::PodArray<WCHAR> given;
    if (!given.Append(path, FolderLength(path)) || !given.Append(name, Length(name) + 1)) return ERROR_NOT_ENOUGH_MEMORY;
    return Resolve(given);
}

}  // namespace wingif::wingifx
