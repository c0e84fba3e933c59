// WgxOpenStream: an IStream's bytes from its position to its end, read in
// large reads, then indexed from memory.
#include "wingifx.h"

#include "wingifx/budget.h"
#include "wingifx/document_open.h"

#include <string.h>

namespace {

using wingif::animation::ByteBlock;

constexpr ULONG kReadChunk = 1u << 20;

// Bytes left in the stream when it can tell (Stat and Seek), else 0.
uint64_t BytesLeft(IStream *stream) {
    STATSTG stat = {};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return 0;
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER position = {};
    if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &position))) return 0;
    return stat.cbSize.QuadPart > position.QuadPart ? stat.cbSize.QuadPart - position.QuadPart : 0;
}

}  // namespace

extern "C" WgxStatus WGX_API WgxOpenStreamEx(IStream *stream, const WgxOpenSettings *settings, WgxDocument **document,
                                             HRESULT *streamError) {
    HRESULT ignored = S_OK;
    HRESULT *error = streamError ? streamError : &ignored;
    *error = S_OK;
    if (!document) return WGX_BAD_ARGUMENT;
    *document = nullptr;
    if (!stream) return WGX_BAD_ARGUMENT;
    wingif::animation::Budget budget;
    const WgxStatus resolved = wingif::animation::ResolveBudget(settings, &budget);
    if (resolved != WGX_OK) return resolved;

    // Room for what the stream says it holds (one read more to see its
    // end), growing by doubling when it says nothing or holds more.
    uint64_t capacity = BytesLeft(stream) + 1;
    if (capacity < kReadChunk) capacity = kReadChunk;
    if (capacity > SIZE_MAX) return WGX_TOO_LARGE;
    uint8_t *bytes = static_cast<uint8_t *>(malloc(static_cast<size_t>(capacity)));
    if (!bytes) return WGX_NO_MEMORY;
    uint64_t done = 0;
    for (;;) {
        if (done == capacity) {
            const uint64_t grown = capacity * 2;
            uint8_t *larger = grown <= SIZE_MAX ? static_cast<uint8_t *>(realloc(bytes, static_cast<size_t>(grown))) : nullptr;
            if (!larger) {
                free(bytes);
                return grown <= SIZE_MAX ? WGX_NO_MEMORY : WGX_TOO_LARGE;
            }
            bytes = larger;
            capacity = grown;
        }
        const uint64_t room = capacity - done;
        const ULONG ask = room < kReadChunk ? static_cast<ULONG>(room) : kReadChunk;
        ULONG got = 0;
        const HRESULT hr = stream->Read(bytes + done, ask, &got);
        if (FAILED(hr)) {
            free(bytes);
            *error = hr;
            return WGX_IO_ERROR;
        }
        done += got;
        if (got == 0 || hr == S_FALSE) break;
    }
    ByteBlock block;
    block.Adopt(bytes, static_cast<size_t>(done));
    return wingif::animation::OpenOwned(&block, budget, document);
}

extern "C" WgxStatus WGX_API WgxOpenStream(IStream *stream, WgxDocument **document, HRESULT *streamError) {
    return WgxOpenStreamEx(stream, nullptr, document, streamError);
}
