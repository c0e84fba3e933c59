#include "wingif.h"

#include <string.h>

namespace {
const char kVersion[] = "Version 12.57";
}

extern "C" void WINAPI GetToviGIFFVersion(char *buffer, int size) {
    if (!buffer || size <= 0) return;
    size_t length = sizeof(kVersion) - 1;
    if (static_cast<size_t>(size) > length) {
        memcpy(buffer, kVersion, length + 1);
    } else {
        // A buffer too small for the terminator gets the first size
        // characters only.
        memcpy(buffer, kVersion, static_cast<size_t>(size));
    }
}
