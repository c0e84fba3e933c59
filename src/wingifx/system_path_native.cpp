// The native stand-in takes any path as it is.
#include "wingifx/write_sink.h"

namespace wingif::wingifx {

std::basic_string<WCHAR> SystemPath(const WCHAR *path) {
    if (!path) return {};
    std::basic_string<WCHAR> name(path);
    return name;
}

}  // namespace wingif::wingifx
