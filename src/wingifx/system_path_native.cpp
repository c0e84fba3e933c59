// The native stand-in takes any path as it is given.
#include "wingifx/system_path.h"

namespace wingif::wingifx {

DWORD SystemPath::Resolve(const animation::PodArray<WCHAR> &given) {
    return chars_.Append(given.data(), given.size()) ? 0 : ERROR_NOT_ENOUGH_MEMORY;
}

}  // namespace wingif::wingifx
