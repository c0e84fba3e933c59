// The settings of an open with their defaults (see budget.h).
#include "wingifx/budget.h"

#include <stddef.h>

namespace wingif {
namespace animation {

namespace {

// Turns the caller's open settings into a Budget, where a limit of zero means the default, not a
// ban.
uint64_t OrDefault(uint64_t value, uint64_t fallback) { return value ? value : fallback; }

}  // namespace

// The budget is reset before anything can return, so null settings leave the defaults and no
// cancel hooks.
WgxStatus ResolveBudget(const WgxOpenSettings *settings, Budget *budget) {
    *budget = Budget();
    if (!settings) return WGX_OK;
    // Checked before any other field is read, since a smaller struct may end before those fields.
    if (settings->structSize < sizeof(WgxOpenSettings)) return WGX_BAD_ARGUMENT;
    budget->maxCanvasPixels = OrDefault(settings->maxCanvasPixels, kDefaultMaxCanvasPixels);
    budget->maxFrames = settings->maxFrames ? settings->maxFrames : kDefaultMaxFrames;
    budget->maxRenderBytes = OrDefault(settings->maxRenderBytes, kDefaultMaxRenderBytes);
    budget->maxFrameCodes = OrDefault(settings->maxFrameCodes, kDefaultMaxFrameCodes);
    budget->maxDocumentCodes = OrDefault(settings->maxDocumentCodes, kDefaultMaxDocumentCodes);
    budget->cancelFlag = settings->cancelFlag;
    budget->cancel = settings->cancel;
    budget->cancelContext = settings->cancelContext;
    return WGX_OK;
}

}  // namespace animation
}  // namespace wingif
