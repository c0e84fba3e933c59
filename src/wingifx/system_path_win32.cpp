// Paths of any length: an absolute path longer than the classic limit
// is given the extended-length prefix (\\?\ or \\?\UNC\), which the file
// functions accept at up to 32767 characters. A relative one is made
// absolute first, since the prefix turns off that resolution.
#include "wingifx/write_sink.h"

namespace wingif::wingifx {
namespace {

// Directory names must leave room for an 8.3 file name below MAX_PATH.
constexpr size_t kPlainPathLimit = MAX_PATH - 12;

bool StartsWith(const std::basic_string<WCHAR> &s, const wchar_t *prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= s.size() || s[i] != static_cast<WCHAR>(prefix[i])) return false;
    return true;
}

}  // namespace

std::basic_string<WCHAR> SystemPath(const WCHAR *path) {
    if (!path || !*path) return {};
    std::basic_string<WCHAR> name(path);
    if (StartsWith(name, L"\\\\?\\") || name.size() < kPlainPathLimit) return name;
    const DWORD needed = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (needed == 0) return name;
    std::basic_string<WCHAR> full(needed, 0);
    const DWORD got = GetFullPathNameW(path, needed, &full[0], nullptr);
    if (got == 0 || got >= needed) return name;
    full.resize(got);
    if (StartsWith(full, L"\\\\")) return std::basic_string<WCHAR>(L"\\\\?\\UNC\\") + full.substr(2);
    return std::basic_string<WCHAR>(L"\\\\?\\") + full;
}

}  // namespace wingif::wingifx
