// The exports of documents whose bytes arrive in pieces.
#include "wingifx.h"

#include "wingifx/budget.h"
#include "wingifx/caller_rows.h"
#include "wingifx/document_open.h"
#include "wingifx/incremental_document.h"

// Creates a document that takes its bytes in pieces, then feeds and finishes it through its
// Loading object. Append and Finish refuse a document without one, and set its busy flag while
// they work so that a nested call is refused.
extern "C" WgxStatus WGX_API WgxCreateIncrementalDocument(const WgxOpenSettings *settings, WgxDocument **document) {
    if (!document) return WGX_BAD_ARGUMENT;
    *document = nullptr;
    wingif::animation::Budget budget;
    // A failed budget returns with *document already NULL.
    const WgxStatus resolved = wingif::animation::ResolveBudget(settings, &budget);
    if (resolved != WGX_OK) return resolved;
    return wingif::animation::OpenIncremental(budget, document);
}

extern "C" WgxStatus WGX_API WgxAppendData(WgxDocument *document, const void *data, size_t size) {
    // NULL data is accepted only with size 0, an empty piece.
    if (!document || !document->document.loading || document->document.loading->busy || (!data && size) ||
        !wingif::animation::BytesAddressable(data, size))
        return WGX_BAD_ARGUMENT;
    wingif::animation::Loading &loading = *document->document.loading;
    loading.busy = true;
    const WgxStatus status = loading.Append(static_cast<const uint8_t *>(data), size);
    loading.busy = false;
    return status;
}

extern "C" WgxStatus WGX_API WgxFinishData(WgxDocument *document) {
    if (!document || !document->document.loading || document->document.loading->busy) return WGX_BAD_ARGUMENT;
    wingif::animation::Loading &loading = *document->document.loading;
    // Cleared again whatever Finish returns, so a failure does not leave the document locked.
    loading.busy = true;
    const WgxStatus status = loading.Finish();
    loading.busy = false;
    return status;
}
