// WgxOpenStream: an IStream's bytes from its position to its end, read in
// large reads, then indexed from memory. What the stream says of itself
// is never trusted with memory: Stat's size only hints at the buffer's
// first size, and a Read that reports more than it was asked for is a
// broken stream.
#include "wingifx.h"

#include "wingifx/budget.h"
#include "wingifx/document_open.h"

#include <string.h>

namespace {

using wingif::animation::ByteBlock;

constexpr ULONG kReadChunk = 1u << 20;
// The buffer's first size: what Stat says is left (and one byte more, to
// see the end), between these bounds; it doubles from there as the bytes
// come. The upper bound is what a stream may make the call allocate
// before it has given a byte.
constexpr uint64_t kFirstBufferMin = 1u << 16;
constexpr uint64_t kFirstBufferMax = 1u << 20;

// Bytes left in the stream when it can tell (Stat and Seek), else 0.
uint64_t BytesLeft(IStream *stream) {
    STATSTG stat = {};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return 0;
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER position = {};
    if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &position))) return 0;
    return stat.cbSize.QuadPart > position.QuadPart ? stat.cbSize.QuadPart - position.QuadPart : 0;
}

// The next size of a full buffer: twice its size, or what the hint says
// when that comes first (so an honest stream ends in a buffer of its size
// and one byte).
uint64_t Grown(uint64_t capacity, uint64_t hint) {
    const uint64_t doubled = capacity * 2;
    return hint > capacity && hint < doubled ? hint : doubled;
}

// Reads the stream to its end into *block (its size then the bytes read).
WgxStatus ReadToEnd(IStream *stream, ByteBlock *block, HRESULT *error) {
    const uint64_t hint = BytesLeft(stream) + 1;
    uint64_t capacity = hint < kFirstBufferMin ? kFirstBufferMin : hint > kFirstBufferMax ? kFirstBufferMax : hint;
    if (!block->Allocate(capacity)) return WGX_NO_MEMORY;
    uint64_t done = 0;
    for (;;) {
        if (done == capacity) {
            capacity = Grown(capacity, hint);
            if (capacity > SIZE_MAX) return WGX_TOO_LARGE;
            if (!block->Resize(capacity)) return WGX_NO_MEMORY;
        }
        const uint64_t room = capacity - done;
        const ULONG ask = room < kReadChunk ? static_cast<ULONG>(room) : kReadChunk;
        ULONG got = 0;
        const HRESULT hr = stream->Read(block->get() + done, ask, &got);
        if (FAILED(hr) || got > ask) {
            // More than was asked for: the bytes reported are not there.
            *error = FAILED(hr) ? hr : E_UNEXPECTED;
            return WGX_IO_ERROR;
        }
        done += got;
        if (got == 0 || hr == S_FALSE) break;
    }
    return block->Resize(done) ? WGX_OK : WGX_NO_MEMORY;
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
    ByteBlock block;
    const WgxStatus status = ReadToEnd(stream, &block, error);
    if (status != WGX_OK) return status;
    return wingif::animation::OpenOwned(&block, budget, document);
}

extern "C" WgxStatus WGX_API WgxOpenStream(IStream *stream, WgxDocument **document, HRESULT *streamError) {
    return WgxOpenStreamEx(stream, nullptr, document, streamError);
}
