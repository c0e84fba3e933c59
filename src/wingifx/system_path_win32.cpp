// SystemPath on Windows: the absolute form from GetFullPathNameW, with
// the extended-length prefix when it does not fit MAX_PATH. A path given
// with the prefix is taken as it is: the prefix turns off every change of
// the name, and the caller asked for exactly that name.
#include "wingifx/system_path.h"

#include <wchar.h>

namespace wingif::wingifx {
namespace {

using animation::ByteBlock;
using animation::PodArray;

// The file functions take a plain path of fewer characters than this.
constexpr size_t kLongPathFrom = MAX_PATH;
constexpr WCHAR kLongPrefix[] = L"\\\\?\\";
constexpr WCHAR kUncPrefix[] = L"\\\\?\\UNC";   // then the UNC path without its first backslash
constexpr WCHAR kDevicePrefix[] = L"\\\\.\\";

bool StartsWith(const WCHAR *s, const WCHAR *prefix) {
    for (; *prefix; ++s, ++prefix)
        if (*s != *prefix) return false;
    return true;
}

}  // namespace

DWORD SystemPath::Resolve(const PodArray<WCHAR> &given) {
    if (StartsWith(given.data(), kLongPrefix))
        return chars_.Append(given.data(), given.size()) ? 0 : ERROR_NOT_ENOUGH_MEMORY;
    const DWORD needed = GetFullPathNameW(given.data(), 0, nullptr, nullptr);
    if (needed == 0) return GetLastError() ? GetLastError() : ERROR_INVALID_NAME;
    ByteBlock full;
    if (!full.Allocate(static_cast<uint64_t>(needed) * sizeof(WCHAR))) return ERROR_NOT_ENOUGH_MEMORY;
    WCHAR *path = reinterpret_cast<WCHAR *>(full.get());
    const DWORD got = GetFullPathNameW(given.data(), needed, path, nullptr);
    if (got == 0 || got >= needed) return GetLastError() ? GetLastError() : ERROR_INVALID_NAME;
    // A device's name (NUL, COM1, \\.\pipe\...) stays as the system made
    // it; the file functions then refuse the device.
    namesDevice_ = StartsWith(path, kDevicePrefix) && !StartsWith(given.data(), kDevicePrefix);
    if (got < kLongPathFrom || StartsWith(path, kDevicePrefix)) return chars_.Append(path, got + 1) ? 0 : ERROR_NOT_ENOUGH_MEMORY;
    // \\server\share\... becomes \\?\UNC\server\share\...
    const bool unc = StartsWith(path, L"\\\\");
    const WCHAR *prefix = unc ? kUncPrefix : kLongPrefix;
    const WCHAR *rest = unc ? path + 1 : path;
    if (!chars_.Append(prefix, wcslen(prefix)) || !chars_.Append(rest, wcslen(rest) + 1)) return ERROR_NOT_ENOUGH_MEMORY;
    return 0;
}

}  // namespace wingif::wingifx
