// Writing to a caller's IStream: bytes from the stream's position at the
// start; a stream that can seek has the global table rewritten at the end.
#include <windows.h>
#include <objidl.h>

#include <new>

#include "wingifx/api_writer.h"

namespace {

using wingif::wingifx::ByteSink;

class StreamSink : public ByteSink {
public:
    explicit StreamSink(IStream *stream) : stream_(stream) {
        stream_->AddRef();
        LARGE_INTEGER zero{};
        ULARGE_INTEGER at{};
        seekable_ = SUCCEEDED(stream_->Seek(zero, STREAM_SEEK_CUR, &at));
        start_ = at.QuadPart;
    }
    ~StreamSink() override { stream_->Release(); }

    bool Write(const void *bytes, uint32_t size) override {
        if (error_) return false;
        ULONG written = 0;
        const HRESULT result = stream_->Write(bytes, size, &written);
        if (FAILED(result) || written != size) {
            error_ = static_cast<uint32_t>(FAILED(result) ? result : STG_E_MEDIUMFULL);
            return false;
        }
        return true;
    }

    bool CanRewrite() const override { return seekable_; }

    bool Rewrite(uint64_t offset, const void *bytes, uint32_t size) override {
        if (error_ || !seekable_) return false;
        LARGE_INTEGER to{}, zero{};
        to.QuadPart = static_cast<LONGLONG>(start_ + offset);
        HRESULT result = stream_->Seek(to, STREAM_SEEK_SET, nullptr);
        ULONG written = 0;
        if (SUCCEEDED(result)) result = stream_->Write(bytes, size, &written);
        if (SUCCEEDED(result) && written != size) result = STG_E_MEDIUMFULL;
        if (SUCCEEDED(result)) result = stream_->Seek(zero, STREAM_SEEK_END, nullptr);
        if (FAILED(result)) error_ = static_cast<uint32_t>(result);
        return SUCCEEDED(result);
    }

private:
    IStream *stream_;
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
