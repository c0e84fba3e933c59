// The editing exports: the caller's settings checked and turned into an
// edit plan, and the edit written through a writer's sink.
#include "wingifx.h"

#include "common/loop_count.h"
#include "wingifx/api_writer.h"
#include "wingifx/caller_rows.h"
#include "wingifx/document_editor.h"
#include "wingifx/document_optimizer.h"
#include "wingifx/document_rewriter.h"

#include <memory>
#include <new>

using wingif::animation::Document;
using wingif::animation::EditFrame;
using wingif::animation::EditPlan;

namespace {

// Turns a caller's edit settings into an EditPlan for one document and writes the result through a
// byte sink. Each export makes its own kind of sink and hands it to Edit, which owns it from then
// on. Edit has PlanOf check the settings and list the frames, with ReencodingOf handling crop,
// size and writer settings, then picks one of three writers from the plan's optimize and reencode
// flags. The plan only points at the frame array and the caller's comment, so both must last until
// the write returns.
constexpr unsigned kKnownFlags = WGX_WRITE_REPLACE | WGX_WRITE_DITHER | WGX_WRITE_ORDERED_DITHER | WGX_EDIT_SET_LOOP |
                                 WGX_EDIT_REMOVE_COMMENTS | WGX_EDIT_DROP_APPLICATIONS | WGX_EDIT_OPTIMIZE;
constexpr unsigned kMaxThreads = 64;
constexpr unsigned kMaxSide = 65535;

// The re-encoding settings: crop, size and the writer's; false when out of
// range.
bool ReencodingOf(const Document &doc, const WgxEditSettings &in, EditPlan *plan) {
    // cropWidth alone says whether there is a crop; with it zero, a nonzero value in any other
    // crop field is refused rather than ignored.
    if (in.cropWidth) {
        // The offsets are tested first so that the subtractions cannot wrap, and subtracting
        // avoids a sum that could. On a canvas 100 wide, a crop of 20 at left 90 fails because 20
        // > 10.
        if (in.cropHeight == 0 || in.cropLeft >= doc.canvasWidth || in.cropTop >= doc.canvasHeight ||
            in.cropWidth > doc.canvasWidth - in.cropLeft || in.cropHeight > doc.canvasHeight - in.cropTop)
            return false;
        plan->cropLeft = in.cropLeft, plan->cropTop = in.cropTop;
        plan->cropWidth = in.cropWidth, plan->cropHeight = in.cropHeight;
    } else if (in.cropLeft || in.cropTop || in.cropHeight) {
        return false;
    }
    // The size is worked out from the crop when there is one. 64 bits hold the product of two
    // 32-bit sides in the lines below.
    const uint64_t fromWidth = in.cropWidth ? in.cropWidth : doc.canvasWidth;
    const uint64_t fromHeight = in.cropWidth ? in.cropHeight : doc.canvasHeight;
    uint64_t width = in.width, height = in.height;
    // A single given side sets the other by the aspect ratio, rounded to nearest: 320x200 at width
    // 100 gives (20000 + 160) / 320 = 63.
    if (width && !height) height = (width * fromHeight + fromWidth / 2) / fromWidth;
    if (height && !width) width = (height * fromWidth + fromHeight / 2) / fromHeight;
    // A derived side can round to nothing and is refused here: 1000x1 at width 100 gives (100 +
    // 500) / 1000 = 0.
    if (width > kMaxSide || height > kMaxSide || (in.width && !height) || (in.height && !width)) return false;
    if ((width || height) && (width < 1 || height < 1)) return false;
    // A re-encoding at a size no screen descriptor says (an edit that
    // only copies and moves frames answers WGX_TOO_LARGE where it must).
    const bool writerSettings = in.quality || in.maximumColours || in.maximumBytes || (in.flags & WGX_EDIT_OPTIMIZE);
    if (!width && (in.cropWidth || writerSettings) && (fromWidth > kMaxSide || fromHeight > kMaxSide)) return false;
    // Both stay 0 when the caller asked for no size, even if there is a crop.
    plan->width = static_cast<uint32_t>(width);
    plan->height = static_cast<uint32_t>(height);
    // Zero means not set for both fields, so it passes here and leaves the writer's default below;
    // one colour is refused.
    if (in.quality > static_cast<unsigned>(wingif::wingifx::kExactQuality) || in.maximumColours == 1 ||
        in.maximumColours > 256)
        return false;
    wingif::wingifx::WriterSettings &w = plan->writer;
    if (in.quality) w.quality = static_cast<int>(in.quality);
    if (in.maximumColours) w.maximumColours = static_cast<int>(in.maximumColours);
    w.threads = static_cast<int>(in.threads > kMaxThreads ? kMaxThreads : in.threads);   // as a writer takes it
    w.maximumBytes = in.maximumBytes;
    w.dither = (in.flags & WGX_WRITE_DITHER) != 0;
    // Plain dithering wins when both flags are set.
    w.orderedDither = !w.dither && (in.flags & WGX_WRITE_ORDERED_DITHER) != 0;
    plan->optimize = (in.flags & WGX_EDIT_OPTIMIZE) != 0;
    // Quality, colour and byte limits force a re-encoding only without WGX_EDIT_OPTIMIZE; with it
    // they go along in plan->writer. Threads and dithering never force one by themselves.
    plan->reencode = in.cropWidth || width || (!plan->optimize && (in.quality || in.maximumColours || in.maximumBytes));
    // A crop or a new size is a re-encoding: optimising has nothing to copy.
    if (plan->reencode) plan->optimize = false;
    return true;
}
constexpr unsigned kKnownFrameFlags = WGX_EDIT_SET_DELAY | WGX_EDIT_SET_DISPOSAL;
constexpr unsigned kMaxDelay = 65535;

// The plan of settings (NULL: a copy), its frames in frames; a status
// other than WGX_OK for settings out of range.
WgxStatus PlanOf(const Document &doc, const WgxEditSettings *settings, EditPlan *plan,
                 wingif::animation::PodArray<EditFrame> *frames) {
    // Comes before the settings checks, so a document without frames gives WGX_NO_FRAMES whatever
    // the settings hold.
    if (doc.frameCount() == 0) return WGX_NO_FRAMES;
    if (settings) {
        // A larger structSize is accepted, a smaller one is not. The frame list and its count must
        // be both present or both absent, and a NULL comment must have length 0.
        if (settings->structSize < sizeof *settings || (settings->flags & ~kKnownFlags) ||
            (settings->frames == nullptr) != (settings->frameCount == 0) ||
            (settings->comment == nullptr && settings->commentLength) ||
            !wingif::animation::BytesAddressable(settings->comment, settings->commentLength))
            return WGX_BAD_ARGUMENT;
        // repetitionCount is looked at only under this flag, so a stray value without it does no
        // harm.
        if (settings->flags & WGX_EDIT_SET_LOOP) {
            const int count = settings->repetitionCount;
            if (count < wingif::kRepeatForever || count > wingif::kMaxRepetitions) return WGX_BAD_ARGUMENT;
            plan->setLoop = true;
            plan->repetitions = count;
        }
        plan->removeComments = (settings->flags & WGX_EDIT_REMOVE_COMMENTS) != 0;
        plan->dropApplications = (settings->flags & WGX_EDIT_DROP_APPLICATIONS) != 0;
        plan->dither = (settings->flags & WGX_WRITE_DITHER) != 0;
        // The text is borrowed, not copied.
        plan->comment = reinterpret_cast<const uint8_t *>(settings->comment);
        plan->commentLength = settings->comment ? settings->commentLength : 0;
        if (!ReencodingOf(doc, *settings, plan)) return WGX_BAD_ARGUMENT;
    }
    // A given list replaces the document's own order: it may reorder, repeat or leave out frames.
    // Without one, every frame is listed once in order.
    const bool given = settings && settings->frames;
    const size_t count = given ? settings->frameCount : doc.frameCount();
    for (size_t k = 0; k < count; ++k) {
        EditFrame frame;
        frame.source = static_cast<uint32_t>(k);
        if (given) {
            const WgxEditFrame &in = settings->frames[k];
            // Delay and disposal are checked only when their flag is set; otherwise EditFrame's
            // initial values stand.
            if ((in.flags & ~kKnownFrameFlags) || ((in.flags & WGX_EDIT_SET_DELAY) && in.delayCs > kMaxDelay) ||
                ((in.flags & WGX_EDIT_SET_DISPOSAL) && in.disposal > WGX_DISPOSE_PREVIOUS))
                return WGX_BAD_ARGUMENT;
            if (in.sourceFrame >= doc.frameCount()) return WGX_FRAME_OUT_OF_RANGE;
            frame.source = in.sourceFrame;
            if (in.flags & WGX_EDIT_SET_DELAY) frame.delay = static_cast<int32_t>(in.delayCs);
            if (in.flags & WGX_EDIT_SET_DISPOSAL) frame.disposal = static_cast<int32_t>(in.disposal);
        }
        if (!frames->Push(frame)) return WGX_NO_MEMORY;
    }
    // Taken after the last Push, so the pointer holds even if a Push moved the storage.
    plan->frames = frames->data();
    plan->frameCount = frames->size();
    return WGX_OK;
}

// The edit into sink (owned from here on).
WgxStatus Edit(const WgxDocument *document, const WgxEditSettings *settings, wingif::wingifx::ByteSink *sink,
               uint32_t *systemError) {
    // Takes the sink before any check, so every early return below destroys it.
    std::unique_ptr<wingif::wingifx::ByteSink> owned(sink);
    *systemError = 0;
    if (!document) return WGX_BAD_ARGUMENT;
    // The exports pass the result of their allocation unchecked; a failed one is reported here.
    if (!sink) return WGX_NO_MEMORY;
    EditPlan plan;
    wingif::animation::PodArray<EditFrame> frames;
    const WgxStatus status = PlanOf(document->document, settings, &plan, &frames);
    if (status != WGX_OK) return status;
    // At most one of the two flags is set, since ReencodingOf clears optimize for a re-encoding.
    if (plan.optimize) return wingif::animation::WriteOptimized(document->document, plan, sink, systemError);
    if (plan.reencode) {
        const WgxStatus reencoded = wingif::animation::WriteReencoded(document->document, plan, sink);
        // WriteReencoded has no error parameter, so the code is read from the sink, before owned
        // destroys it on return.
        if (reencoded == WGX_IO_ERROR) *systemError = sink->error();
        return reencoded;
    }
    return wingif::animation::WriteEdited(document->document, plan, sink, systemError);
}

}  // namespace

extern "C" WgxStatus WGX_API WgxEditToCallback(const WgxDocument *document, const WgxEditSettings *settings,
                                               WgxWriteCallback write, void *context, unsigned long *callbackError) {
    if (callbackError) *callbackError = 0;
    if (!write) return WGX_BAD_ARGUMENT;
    uint32_t error = 0;
    const WgxStatus status =
        Edit(document, settings, new (std::nothrow) wingif::wingifx::CallbackSink(write, context), &error);
    if (callbackError) *callbackError = error;
    return status;
}

#ifdef _WIN32
extern "C" WgxStatus WGX_API WgxEditToFileW(const WgxDocument *document, const WgxEditSettings *settings,
                                            const WCHAR *path, DWORD *systemError) {
    if (systemError) *systemError = 0;
    // structSize is checked here as well as in PlanOf because flags is read below to open the
    // file, before PlanOf runs.
    if (!document || !path || !*path || (settings && settings->structSize < sizeof *settings)) return WGX_BAD_ARGUMENT;
    std::unique_ptr<wingif::wingifx::FileSink> sink;
    const bool replace = settings && (settings->flags & WGX_WRITE_REPLACE);
    const WgxStatus opened = OpenFileSink(path, replace, &sink, systemError);
    if (opened != WGX_OK) return opened;
    uint32_t error = 0;
    // release hands the open file to Edit, which destroys the sink on every path.
    const WgxStatus status = Edit(document, settings, sink.release(), &error);
    if (systemError) *systemError = error;
    return status;
}

extern "C" WgxStatus WGX_API WgxEditToStream(const WgxDocument *document, const WgxEditSettings *settings,
                                             IStream *stream, HRESULT *streamError) {
    if (streamError) *streamError = S_OK;
    if (!stream) return WGX_BAD_ARGUMENT;
    uint32_t error = 0;
    const WgxStatus status = Edit(document, settings, NewStreamSink(stream), &error);
    // Turns the 32-bit error back into an HRESULT; it is 0, S_OK, when Edit refused the call
    // before writing.
    if (streamError) *streamError = static_cast<HRESULT>(error);
    return status;
}
#endif
