// Documents from bytes (see document_open.h).
#include "wingifx/document_open.h"

#include <new>

namespace wingif {
namespace animation {

namespace {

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

WgxStatus OpenBorrowed(const uint8_t *bytes, size_t size, WgxDocument **document) {
    WgxDocument *made = new (std::nothrow) WgxDocument;
    if (!made) return WGX_NO_MEMORY;
    made->document.bytes = bytes;
    made->document.size = size;
    return Finish(made, document);
}

WgxStatus OpenOwned(ByteBlock *owned, WgxDocument **document) {
    WgxDocument *made = new (std::nothrow) WgxDocument;
    if (!made) {
        owned->Free();
        return WGX_NO_MEMORY;
    }
    Document &doc = made->document;
    doc.owned.TakeFrom(owned);
    doc.bytes = doc.owned.get();
    doc.size = doc.owned.size();
    return Finish(made, document);
}

WgxStatus OpenFileReader(FileReader *file, WgxDocument **document) {
    WgxDocument *made = new (std::nothrow) WgxDocument;
    if (!made) {
        delete file;
        return WGX_NO_MEMORY;
    }
    made->document.file = file;
    made->document.size = file->size();
    return Finish(made, document);
}

}  // namespace animation
}  // namespace wingif
