// Documents from bytes (see document_open.h).
#include "wingifx/document_open.h"

#include "wingifx/incremental_document.h"

#include <new>

namespace wingif {
namespace animation {

// Frees what the document took over: its loading state, its file reader and its spare workspace.
// Borrowed bytes are not freed here and stay the caller's.
Document::~Document() {
    delete loading;
    delete file;
    DeleteWorkspace(spareWorkspace.load());
}

namespace {

WgxDocument *NewDocument(const Budget &budget) {
    WgxDocument *made = new (std::nothrow) WgxDocument;
    if (made) made->document.budget = budget;
    return made;
}

// On failure the document is deleted with whatever it already owns, and *document is left
// unwritten, so callers only pass the status on.
WgxStatus Finish(WgxDocument *made, WgxDocument **document) {
    const WgxStatus status = IndexDocument(&made->document);
    if (status != WGX_OK) {
        delete made;
        return status;
    }
    *document = made;
    return WGX_OK;
}

}  // namespace

WgxStatus OpenBorrowed(const uint8_t *bytes, size_t size, const Budget &budget, WgxDocument **document) {
    WgxDocument *made = NewDocument(budget);
    if (!made) return WGX_NO_MEMORY;
    made->document.bytes = bytes;
    made->document.size = size;
    return Finish(made, document);
}

WgxStatus OpenOwned(ByteBlock *owned, const Budget &budget, WgxDocument **document) {
    WgxDocument *made = NewDocument(budget);
    if (!made) {
        // With no document to hold the block, it is freed here, since the caller has given it up
        // on failure too.
        owned->Free();
        return WGX_NO_MEMORY;
    }
    Document &doc = made->document;
    doc.owned.TakeFrom(owned);
    // Set after TakeFrom, so that bytes points into the block the document now holds.
    doc.bytes = doc.owned.get();
    doc.size = doc.owned.size();
    return Finish(made, document);
}

WgxStatus OpenFileReader(FileReader *file, const Budget &budget, WgxDocument **document) {
    WgxDocument *made = NewDocument(budget);
    if (!made) {
        delete file;
        return WGX_NO_MEMORY;
    }
    // From here ~Document deletes the reader, so a failure in Finish must not delete it again.
    made->document.file = file;
    made->document.size = file->size();
    return Finish(made, document);
}

WgxStatus OpenIncremental(const Budget &budget, WgxDocument **document) {
    WgxDocument *made = NewDocument(budget);
    if (!made) return WGX_NO_MEMORY;
    // There is nothing to index yet, so Finish is skipped; ~Document deletes the Loading.
    made->document.loading = new (std::nothrow) Loading(&made->document);
    if (!made->document.loading) {
        delete made;
        return WGX_NO_MEMORY;
    }
    *document = made;
    return WGX_OK;
}

}  // namespace animation
}  // namespace wingif
