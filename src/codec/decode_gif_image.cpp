// DecodeGifImage: decodes one indexed image of an opened file and hands it
// row by row to the caller's LineCallback, optionally with a progress bar.
#include "codec/coding_context.h"
#include "codec/coding_guards.h"
#include "codec/lzw_decoder.h"
#include "common/file_io.h"
#include "common/global_memory.h"
#include "container/gif_file.h"
#include "frame/thread_scratch.h"
#include "frame/thread_state.h"

#include <string.h>

namespace wingif {

namespace {

using codec::CodingBuffersGuard;
using codec::ProgressWindow;

// Where the image's data comes from: the bytes the open kept, when the
// file is still the one it read, else the file of that name.
struct ImageSource {
    int32_t dataOffset;
    const uint8_t *kept;     // the kept bytes from dataOffset on, or null
    size_t keptBytes;
    WCHAR fileName[wingif::kMaxPathChars];
};

// Sets the image fields of the context from the image's description and
// the record's global colour table, and finds where its data lies. The
// record and the descriptor are locked only for this.
int DescribeImage(HGLOBAL gif, int index, CodingContext *context, ImageSource *source) {
    if (index < 0 || index >= wingif::kMaxImages) return GIF_ERR_INDEX;
    GlobalLockGuard<GifFileRecord> record = LockGifRecord(gif);
    if (!record) return GIF_ERR_INDEX;
    // A slot whose description was dropped cannot be decoded.
    if (index >= record->global.imageCount || !record->imageInfo[index]) return GIF_ERR_INDEX;
    GlobalLockGuard<GifLocalInfo> image(record->imageInfo[index]);
    if (!image) return GIF_ERR_INDEX;

    SetImageShape(context, record->global, *image);
    context->pass = 0;
    context->requestedSize = record->dataLength[index];
    source->dataOffset = record->dataOffset[index];
    source->kept = nullptr;
    if (source->dataOffset >= 0) {
        // Fixed memory that stays until the handle is closed or renamed.
        source->kept = KeptBytesAt(&record->kept, record->global.fileName,
                                   static_cast<uint32_t>(source->dataOffset), &source->keptBytes);
    }
    if (!source->kept) {
        memcpy(source->fileName, record->global.fileName, sizeof record->global.fileName);
        source->fileName[wingif::kMaxPathChars - 1] = 0;
    }
    return GIF_OK;
}

// The image's LZW minimum code size from kept bytes; the data sub-blocks
// behind it are read from there as from a file that ends where they end.
void TakeCodeSizeFromMemory(const ImageSource &source, CodingContext *context) {
    context->fileCodeSize = source.kept[0];
    context->memoryData = source.kept + 1;
    context->memoryLeft = source.keptBytes - 1;
}

// Reads the image's LZW minimum code size and, in the same read from its
// offset (no seek before it), as much of its data as the data area holds,
// which the first fill then takes. False when not even the code size byte
// is there.
bool ReadCodeSizeAndFirstData(HANDLE file, int32_t dataOffset, CodingContext *context) {
    if (dataOffset < 0) return false;
    // The code size byte, the data as indexed with a length byte per 255
    // bytes and the terminator, at most what the area and its tail hold.
    const uint64_t indexed = context->requestedSize;
    const uint64_t stream = 1 + indexed + (indexed + wingif::kMaxSubBlockBytes - 1) / wingif::kMaxSubBlockBytes + 1;
    const uint64_t capacity = static_cast<uint64_t>(context->dataSize) + wingif::kDataSpare;
    const DWORD want = static_cast<DWORD>(stream < capacity ? stream : capacity);
    uint8_t *const area = context->dataArea;
    const int64_t got = wingif::io::ReadUpToAt(file, static_cast<uint64_t>(dataOffset), area, want);
    if (got < 1) return false;
    context->fileCodeSize = area[0];
    context->dataPos = area + 1;
    context->dataCount = static_cast<int32_t>(got - 1);
    return true;
}

// Everything of the call but the reading is reused from call to call: the
// tables and the coding block lie in the thread's buffer, and the file's
// bytes are those its open kept unless the file changed since.
int DecodeImage(HGLOBAL gif, int index, CodingContext *context) {
    ImageSource source;
    const int described = DescribeImage(gif, index, context, &source);
    if (described != GIF_OK) return described;
    wingif::io::FileHandle file;
    if (!source.kept) {
        file = wingif::io::OpenForReading(source.fileName);
        if (!file) return GIF_ERR_EOF;
        context->file = file.get();
    }

    const uint64_t workspaceBytes = DecodeWorkspaceBytesFor(context);
    if (workspaceBytes == 0) return GIF_ERR_NO_MEMORY;
    ScratchBuffer workspace(GetThreadState(), workspaceBytes);
    if (!workspace.get()) return GIF_ERR_NO_MEMORY;
    PlaceDecodeWorkspace(context, workspace.get());
    CodingBuffersGuard buffers(context);
    if (source.kept) {
        TakeCodeSizeFromMemory(source, context);
    } else if (!ReadCodeSizeAndFirstData(file.get(), source.dataOffset, context)) {
        return GIF_ERR_EOF;
    }

    ProgressWindow progress(CreateProgressWindow(context->showProgress, 0, static_cast<uint16_t>(context->height)));
    context->progressWindow = progress.get();
    const int status = RunDecoderIn(context, workspace.get());
    return GifErrorOf(status, context->callbackResult);
}

}  // namespace

}  // namespace wingif

extern "C" BOOL WINAPI DecodeGifImage(HGLOBAL gif, int index, void *callbackContext, LineCallback callback, int showProgress) {
    SystemErrorReport report;
    ThreadState *state = GetThreadState();
    if (!state) return FALSE;
    wingif::CodingContext context;
    memset(&context, 0, sizeof context);
    context.callbackContext = callbackContext;
    context.callback = callback;
    context.showProgress = showProgress;
    context.progressWindow = nullptr;
    context.progressPos = 1;
    context.row = 0;

    int status = (gif && callback) ? wingif::DecodeImage(gif, index, &context) : GIF_ERR_INDEX;
    // A failed read was kept by the read; what is left is data cut short.
    if (status == GIF_ERR_EOF) KeepSystemError(ERROR_HANDLE_EOF);
    state->errorCode = status;
    return status == GIF_OK;
}
