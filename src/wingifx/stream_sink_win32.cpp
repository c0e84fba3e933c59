// Writing to a caller's IStream: bytes from the stream's position at the
// start; a stream that can seek has the global table rewritten at the end.
#include <windows.h>
#include <objidl.h>

#include <new>

#include "wingifx/api_writer.h"
#include "wingifx/com_reference.h"

namespace {

using wingif::wingifx::ByteSink;
using wingif::wingifx::ComReference;
using wingif::wingifx::WriteStatus;

class StreamSink : public ByteSink {
public:
    explicit StreamSink(IStream *stream) : stream_(stream) {
        LARGE_INTEGER zero{};
        ULARGE_INTEGER at{};
        seekable_ = SUCCEEDED(stream_->Seek(zero, STREAM_SEEK_CUR, &at));
        start_ = at.QuadPart;
    }
    WriteStatus Write(const void *bytes, uint32_t size) override {
        if (status() != WriteStatus::kOk) return status();
        ULONG written = 0;
        HRESULT result = stream_->Write(bytes, size, &written);
        if (SUCCEEDED(result) && written != size) result = STG_E_MEDIUMFULL;
        return SUCCEEDED(result) ? WriteStatus::kOk : Failed(result);
    }

    bool CanRewrite() const override { return seekable_; }

    WriteStatus Rewrite(uint64_t offset, const void *bytes, uint32_t size) override {
        if (status() != WriteStatus::kOk) return status();
        if (!seekable_) return WriteStatus::kBadArgument;
        LARGE_INTEGER to{}, zero{};
        to.QuadPart = static_cast<LONGLONG>(start_ + offset);
        HRESULT result = stream_->Seek(to, STREAM_SEEK_SET, nullptr);
        ULONG written = 0;
        if (SUCCEEDED(result)) result = stream_->Write(bytes, size, &written);
        if (SUCCEEDED(result) && written != size) result = STG_E_MEDIUMFULL;
        if (SUCCEEDED(result)) result = stream_->Seek(zero, STREAM_SEEK_END, nullptr);
        return SUCCEEDED(result) ? WriteStatus::kOk : Failed(result);
    }

private:
    // Every failing HRESULT is the stream's I/O error, E_OUTOFMEMORY too:
    // the code is what the caller gets back.
    WriteStatus Failed(HRESULT result) { return Fail(WriteStatus::kIoError, static_cast<uint32_t>(result)); }

    ComReference<IStream> stream_;   // kept until the writer closes
    bool seekable_ = false;
    uint64_t start_ = 0;
};

}  // namespace

ByteSink *NewStreamSink(IStream *stream) { return new (std::nothrow) StreamSink(stream); }

extern "C" WgxStatus WGX_API WgxCreateWriterOnStream(IStream *stream, const WgxWriterSettings *settings,
                                                     WgxWriter **writer) {
    if (!writer) return WGX_BAD_ARGUMENT;
    *writer = nullptr;
    if (!stream) return WGX_BAD_ARGUMENT;
    ByteSink *sink = NewStreamSink(stream);
    if (!sink) return WGX_NO_MEMORY;
    return WgxCreateWriterOnSink(sink, settings, writer);
}
