// The writing exports: the C face of AnimationWriter. Statuses of the
// writer map to WgxStatus here and nowhere else.
#include "wingifx/api_writer.h"

#include <new>

#include "wingifx/animation_writer.h"

using namespace wingif::wingifx;

// Wraps an AnimationWriter in a handle for C callers. Creation checks the settings, gets a sink
// and ends in Create, which passes the sink on to the new writer. The frame and finish calls
// refuse a busy handle, hold a BusyWriter while they run, and turn the writer's answer into a
// WgxStatus through StatusOf. Closing deletes the handle and the writer with it.
struct WgxWriter {
    std::unique_ptr<AnimationWriter> writer;
    bool busy = false;   // inside a call: the write callback may not call in again
};

namespace {

// Marks the writer busy for one call.
class BusyWriter {
public:
    // The caller must have checked that writer is not NULL and not busy: the destructor clears the
    // flag unconditionally, so a nested mark would free the handle while the outer call still
    // runs.
    explicit BusyWriter(WgxWriter *writer) : writer_(writer) { writer_->busy = true; }
    ~BusyWriter() { writer_->busy = false; }
    // A copy would clear the flag when it went, before the call was over.
    BusyWriter(const BusyWriter &) = delete;
    BusyWriter &operator=(const BusyWriter &) = delete;

private:
    WgxWriter *writer_;
};

// One above the greatest 8-bit alpha, so the threshold needs more than a byte.
constexpr unsigned kMaxAlphaThreshold = 256;
constexpr unsigned kMaxBackground = 255;
constexpr unsigned kMaxDelay = 65535;
constexpr unsigned kKnownFlags = WGX_WRITE_REPLACE | WGX_WRITE_DITHER | WGX_WRITE_ORDERED_DITHER;
constexpr unsigned kMaxQuality = 100;
constexpr unsigned kMinColours = 2;
constexpr unsigned kMaxColours = 256;
constexpr unsigned kMaxThreads = 64;

WgxStatus StatusOf(WriteStatus status) {
    // kBadArgument, kFinished and any value not listed leave the switch for the return below.
    switch (status) {
    case WriteStatus::kOk: return WGX_OK;
    case WriteStatus::kBadFrame: return WGX_BAD_FRAME;
    case WriteStatus::kNoMemory: return WGX_NO_MEMORY;
    case WriteStatus::kIoError: return WGX_IO_ERROR;
    case WriteStatus::kFailedEarlier: return WGX_WRITER_FAILED;
    case WriteStatus::kOverBudget: return WGX_OVER_BUDGET;
    case WriteStatus::kBadArgument:
    case WriteStatus::kFinished: break;
    }
    return WGX_BAD_ARGUMENT;
}

// The core's settings from the caller's; false when they are out of range.
// A struct of the first version's size ends at flags: the later fields
// take their defaults.
bool SettingsOf(const WgxWriterSettings *in, WriterSettings *out) {
    // Stops the build if a field is put in before quality, which would change what a first-version
    // caller's size covers.
    static_assert(WGX_WRITER_SETTINGS_SIZE_1 == offsetof(WgxWriterSettings, quality), "the first version ends at flags");
    // Sizes between the two versions are no version: refused.
    if (!in || (in->structSize != WGX_WRITER_SETTINGS_SIZE_1 && in->structSize < sizeof(WgxWriterSettings)) ||
        in->width < 1 || in->height < 1 ||
        in->width > static_cast<unsigned>(kMaxScreenSide) || in->height > static_cast<unsigned>(kMaxScreenSide) ||
        in->backgroundIndex > kMaxBackground || in->alphaThreshold > kMaxAlphaThreshold || (in->flags & ~kKnownFlags) ||
        in->repetitionCount < WGX_LOOP_FOREVER || in->repetitionCount > wingif::kMaxRepetitions)
        return false;
    // The limits checked above make these narrowing casts keep their values.
    out->width = static_cast<int32_t>(in->width);
    out->height = static_cast<int32_t>(in->height);
    static_assert(WGX_LOOP_FOREVER == wingif::kRepeatForever, "one loop convention");
    out->repetitions = in->repetitionCount;
    out->background = static_cast<uint8_t>(in->backgroundIndex);
    out->alphaThreshold = static_cast<uint16_t>(in->alphaThreshold);
    out->dither = (in->flags & WGX_WRITE_DITHER) != 0;
    // As in the editing exports, plain dithering wins over ordered when both are asked for.
    out->orderedDither = !out->dither && (in->flags & WGX_WRITE_ORDERED_DITHER) != 0;
    // Must stay ahead of every read of quality and the fields after it: a first-version struct
    // ends before them.
    if (in->structSize < sizeof(WgxWriterSettings)) return true;
    // maximumColours may be 0 (not set) or 2 to 256; 1 is refused. reserved must be 0.
    if (in->quality > kMaxQuality || (in->maximumColours && (in->maximumColours < kMinColours ||
                                                             in->maximumColours > kMaxColours)) ||
        in->reserved)
        return false;
    // Zero keeps the default that WriterSettings starts with, here and for the colours.
    if (in->quality) out->quality = static_cast<int>(in->quality);
    if (in->maximumColours) out->maximumColours = static_cast<int>(in->maximumColours);
    // The file is the same for any count: more than the most the writer
    // runs (a caller's count of processors on a large machine) takes that.
    out->threads = static_cast<int>(in->threads > kMaxThreads ? kMaxThreads : in->threads);
    out->maximumBytes = in->maximumBytes;
    return true;
}

bool FrameOf(const WgxFrameSettings *in, FrameSettings *out) {
    // NULL settings are valid and leave *out as the caller initialised it.
    if (!in) return true;
    if (in->structSize < sizeof(WgxFrameSettings) || in->delayCs > kMaxDelay || in->disposal < WGX_DISPOSE_AUTO ||
        in->disposal > WGX_DISPOSE_PREVIOUS)
        return false;
    out->delay = static_cast<uint16_t>(in->delayCs);
    out->disposal = in->disposal;
    return true;
}

// Owns the sink from entry, so it is destroyed even when the handle cannot be allocated. *writer
// is set only on success.
WgxStatus Create(std::unique_ptr<ByteSink> sink, const WriterSettings &settings, WgxWriter **writer) {
    WgxWriter *made = new (std::nothrow) WgxWriter();
    if (!made) return WGX_NO_MEMORY;
    const WgxStatus status = StatusOf(AnimationWriter::Create(std::move(sink), settings, &made->writer));
    // The handle is deleted here because the caller never sees it.
    if (status != WGX_OK) {
        delete made;
        return status;
    }
    *writer = made;
    return WGX_OK;
}

}  // namespace

WgxStatus WgxCreateWriterOnSink(ByteSink *sink, const WgxWriterSettings *settings, WgxWriter **writer) {
    // Owned before the settings are checked, so a refusal still frees the sink. *writer is not
    // cleared here on failure; the callback export does that before calling.
    std::unique_ptr<ByteSink> owned(sink);
    WriterSettings core;
    if (!SettingsOf(settings, &core)) return WGX_BAD_ARGUMENT;
    return Create(std::move(owned), core, writer);
}

#ifdef _WIN32
extern "C" WgxStatus WGX_API WgxCreateWriterW(const WCHAR *path, const WgxWriterSettings *settings, WgxWriter **writer,
                                              DWORD *systemError) {
    if (systemError) *systemError = 0;
    if (!writer) return WGX_BAD_ARGUMENT;
    *writer = nullptr;
    WriterSettings core;
    // All settings are checked before the file is opened, so a refused call neither creates nor
    // replaces one. SettingsOf also refuses NULL, which the read of settings->flags below relies
    // on.
    if (!path || !*path || !SettingsOf(settings, &core)) return WGX_BAD_ARGUMENT;
    std::unique_ptr<FileSink> sink;
    const WgxStatus opened = OpenFileSink(path, (settings->flags & WGX_WRITE_REPLACE) != 0, &sink, systemError);
    if (opened != WGX_OK) return opened;
    return Create(std::move(sink), core, writer);
}

WgxStatus OpenFileSink(const WCHAR *path, bool replace, std::unique_ptr<FileSink> *sink, DWORD *systemError) {
    // The sink stays in *sink even when Open fails; both callers hold it in a local unique_ptr
    // that drops it on return.
    sink->reset(new (std::nothrow) FileSink());
    if (!*sink) return WGX_NO_MEMORY;
    const WriteStatus opened = (*sink)->Open(path, replace ? FileCreate::kReplace : FileCreate::kNew);
    // Written only for an I/O error; after other failures the caller still sees the 0 its export
    // stored at the start.
    if (opened == WriteStatus::kIoError && systemError) *systemError = (*sink)->error();
    return StatusOf(opened);
}
#endif

extern "C" WgxStatus WGX_API WgxCreateWriterOnCallback(WgxWriteCallback write, void *context,
                                                       const WgxWriterSettings *settings, WgxWriter **writer) {
    if (!writer) return WGX_BAD_ARGUMENT;
    *writer = nullptr;
    if (!write) return WGX_BAD_ARGUMENT;
    ByteSink *sink = new (std::nothrow) CallbackSink(write, context);
    if (!sink) return WGX_NO_MEMORY;
    // Passes ownership along with the pointer, so nothing is left to free here whatever the
    // result.
    return WgxCreateWriterOnSink(sink, settings, writer);
}

extern "C" WgxStatus WGX_API WgxAddFrameBgra(WgxWriter *writer, const void *pixels, unsigned width, unsigned height,
                                             ptrdiff_t stride, const WgxFrameSettings *frame) {
    // busy has to be tested before the BusyWriter below sets it. A write callback that calls back
    // in with the same handle ends here.
    if (!writer || writer->busy) return WGX_BAD_ARGUMENT;
    BusyWriter busy(writer);
    FrameSettings settings;
    // Sizes are limited while still unsigned, so the casts to int32_t below cannot turn negative.
    // Frame settings out of range also give WGX_BAD_FRAME, not WGX_BAD_ARGUMENT.
    if (!FrameOf(frame, &settings) || width > static_cast<unsigned>(kMaxScreenSide) ||
        height > static_cast<unsigned>(kMaxScreenSide))
        return WGX_BAD_FRAME;
    return StatusOf(writer->writer->AddBgra(static_cast<const uint8_t *>(pixels), static_cast<int32_t>(width),
                                            static_cast<int32_t>(height), stride, settings));
}

extern "C" WgxStatus WGX_API WgxAddFrameIndexed(WgxWriter *writer, const unsigned char *indices, unsigned width,
                                                unsigned height, ptrdiff_t stride, const unsigned char *bgrxTable,
                                                unsigned tableEntries, int transparentIndex,
                                                const WgxFrameSettings *frame) {
    if (!writer || writer->busy) return WGX_BAD_ARGUMENT;
    BusyWriter busy(writer);
    FrameSettings settings;
    // A table holds at most 256 entries, the most a byte index can reach. transparentIndex is
    // passed on to AddIndexed unchecked.
    if (!FrameOf(frame, &settings) || width > static_cast<unsigned>(kMaxScreenSide) ||
        height > static_cast<unsigned>(kMaxScreenSide) || tableEntries > 256)
        return WGX_BAD_FRAME;
    return StatusOf(writer->writer->AddIndexed(indices, static_cast<int32_t>(width), static_cast<int32_t>(height),
                                               stride, bgrxTable, static_cast<int>(tableEntries), transparentIndex,
                                               settings));
}

extern "C" WgxStatus WGX_API WgxFinishWriter(WgxWriter *writer) {
    if (!writer || writer->busy) return WGX_BAD_ARGUMENT;
    // Finishing may write to the sink too, so it holds the mark like the frame calls.
    BusyWriter busy(writer);
    return StatusOf(writer->writer->Finish());
}

extern "C" unsigned long WGX_API WgxWriterSystemError(const WgxWriter *writer) {
    // Does not look at busy, so a write callback may ask for the error in the middle of a call. A
    // NULL writer gives 0.
    return writer ? writer->writer->systemError() : 0;
}

// NULL is allowed; otherwise the handle's unique_ptr destroys the AnimationWriter.
extern "C" void WGX_API WgxCloseWriter(WgxWriter *writer) { delete writer; }
