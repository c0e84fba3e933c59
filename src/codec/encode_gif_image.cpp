// EncodeGifImage: writes a complete single-image GIF87a file from rows that
// the caller's LineCallback supplies. An existing file is never touched.
#include "codec/coding_context.h"
#include "codec/coding_guards.h"
#include "codec/lzw_encoder.h"
#include "common/file_io.h"
#include "common/global_memory.h"
#include "container/gif_file.h"
#include "frame/thread_scratch.h"
#include "frame/thread_state.h"

#include <string.h>

namespace wingif {

namespace {

constexpr int kMinTableBits = 1;
constexpr int kMaxTableBits = 8;
constexpr int kMaxColorResolution = 8;
constexpr uint64_t kDescriptorHeightAt = 7;  // separator, left, top, width, then height

bool TableBitsValid(int bitsPerPixel) { return bitsPerPixel >= kMinTableBits && bitsPerPixel <= kMaxTableBits; }

// A table of 2^bitsPerPixel entries that holds colorCount colours; the
// count means nothing for a table that is not written.
bool TableWritable(uint32_t hasColorMap, int bitsPerPixel, int colorCount) {
    if (!TableBitsValid(bitsPerPixel) || colorCount > wingif::kMaxColorEntries) return false;
    return !hasColorMap || colorCount <= (1 << bitsPerPixel);
}

/**
 * Whether the writers can put these descriptions into a file as they are:
 * table sizes of 1..8 bits, a written table with no more colours than its
 * 2^bitsPerPixel entries (fewer are padded with black), a colour
 * resolution of at most 8 bits (0 is written as 1). Anything else cannot
 * be expressed in the packed bytes, or lies beyond the colour table.
 */
bool RecordWritable(const GifGlobalInfo &global, const GifLocalInfo &local) {
    return TableWritable(global.hasColorMap, global.bitsPerPixel, global.colorCount) &&
           global.colorResolution <= kMaxColorResolution &&
           TableWritable(local.hasColorMap, local.bitsPerPixel, local.colorCount);
}

using codec::CodingBuffersGuard;
using codec::ProgressWindow;

/**
 * Creates the file and writes it whole: header, image descriptor, code
 * stream, block terminator and trailer. A file that cannot be finished is
 * deleted: nothing partial stays under the caller's name.
 *
 * \return the encode's error code.
 */
int WriteGifFile(HGLOBAL gif, int index, CodingContext *context, const WCHAR *fileName, DWORD accessMode) {
    wingif::io::NewFile file = wingif::io::CreateNew(fileName, accessMode);
    if (!file) return GIF_ERR_EOF;
    context->file = file.get();
    if (!WriteGifHeader(gif, file.get())) return GIF_ERR_EOF;
    uint64_t descriptorAt = 0;
    if (!wingif::io::Seek(file.get(), 0, FILE_CURRENT, &descriptorAt) || !WriteImageDescriptor(gif, file.get(), index))
        return GIF_ERR_EOF;
    const int32_t describedHeight = context->height;

    // The coder's memory is the thread's, reused from call to call.
    const uint64_t workspaceBytes = EncodeWorkspaceBytesFor(context);
    if (workspaceBytes == 0) return GIF_ERR_NO_MEMORY;
    ScratchBuffer workspace(GetThreadState(), workspaceBytes);
    if (!workspace.get()) return GIF_ERR_NO_MEMORY;
    CodingBuffersGuard buffers(context);
    ProgressWindow progress(CreateProgressWindow(context->showProgress, 0, static_cast<uint16_t>(context->height)));
    context->progressWindow = progress.get();
    int status = wingif::RunEncoderIn(context, workspace.get());
    // The window is gone before the rest of the file is written.
    progress.reset();
    context->progressWindow = nullptr;
    if (status == wingif::kStatusOk) status = wingif::FlushDataAreaAtOnce(context);
    if (status != wingif::kStatusOk) return GifErrorOf(status, context->callbackResult);
    const uint8_t ending[2] = {wingif::kBlockTerminator, wingif::kTrailer};
    // A file without its terminator and trailer is incomplete: the same
    // failure as a last sub-block that could not be written.
    if (!wingif::io::WriteAll(file.get(), ending, sizeof ending)) return GIF_ERR_EOF;
    // A callback ended a sequential image early: the descriptor's height
    // becomes the rows written, so that readers find every row they expect.
    if (context->height != describedHeight) {
        const uint8_t height[2] = {static_cast<uint8_t>(context->height & 0xFF), static_cast<uint8_t>(context->height >> 8)};
        if (!wingif::io::Seek(file.get(), static_cast<int64_t>(descriptorAt + kDescriptorHeightAt), FILE_BEGIN) ||
            !wingif::io::WriteAll(file.get(), height, sizeof height))
            return GIF_ERR_EOF;
    }
    file.Keep();
    return GIF_OK;
}

}  // namespace

}  // namespace wingif

/**
 * Writes image slot index of gif as a new single-image GIF87a file named by
 * the record, with rows from callback (rows 0 to height - 1, or the
 * interlaced order when the image is interlaced).
 *
 * \return TRUE when the file was written completely. The thread's code is
 *         set on every path except a null gif or an empty slot.
 */
extern "C" BOOL WINAPI EncodeGifImage(HGLOBAL gif, int index, void *callbackContext, LineCallback callback,
                                      int showProgress) {
    SystemErrorReport report;
    ThreadState *state = GetThreadState();
    if (!state) return FALSE;
    if (!gif) return FALSE;
    if (!callback || index < 0 || index >= wingif::kMaxImages) {
        state->errorCode = GIF_ERR_INDEX;
        return FALSE;
    }

    wingif::CodingContext context;
    memset(&context, 0, sizeof context);
    context.callbackContext = callbackContext;
    context.callback = callback;
    context.showProgress = showProgress;
    context.progressPos = 1;

    WCHAR fileName[wingif::kMaxPathChars];
    DWORD accessMode = 0;
    {
        GlobalLockGuard<GifFileRecord> record = LockGifRecord(gif);
        if (!record || !record->imageInfo[index]) return FALSE;
        GlobalLockGuard<GifLocalInfo> local(record->imageInfo[index]);
        if (!local) return FALSE;
        if (!wingif::RecordWritable(record->global, *local)) {
            state->errorCode = GIF_ERR_COLOR;
            return FALSE;
        }
        wingif::SetImageShape(&context, record->global, *local);
        memcpy(fileName, record->global.fileName, sizeof fileName);
        fileName[wingif::kMaxPathChars - 1] = 0;
        accessMode = record->accessMode;
    }

    int result = wingif::WriteGifFile(gif, index, &context, fileName, accessMode);
    state->errorCode = result;
    return result == GIF_OK;
}
