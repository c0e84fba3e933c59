// DecodeGifImage: decodes one indexed image of an opened file and hands it
// row by row to the caller's LineCallback, optionally with a progress bar.
#include "codec/coding_context.h"
#include "codec/coding_guards.h"
#include "codec/lzw_decoder.h"
#include "common/file_io.h"
#include "common/global_memory.h"
#include "container/gif_file.h"
#include "frame/thread_state.h"

#include <string.h>

namespace wingif {

namespace {

using codec::CodingBuffersGuard;
using codec::ProgressWindow;

// Sets the image fields of the context from the image's description and
// the record's global colour table, and reads where its data lies. The
// record and the descriptor are locked only for this.
int DescribeImage(HGLOBAL gif, int index, CodingContext *context, int32_t *dataOffset) {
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
    *dataOffset = record->dataOffset[index];
    return GIF_OK;
}

// Opens the record's file without sharing, for the duration of the call.
wingif::io::FileHandle OpenImageFile(HGLOBAL gif) {
    GlobalLockGuard<GifFileRecord> record = LockGifRecord(gif);
    if (!record) return wingif::io::FileHandle();
    return wingif::io::OpenForReading(record->global.fileName);
}

// Positions the file at the image's data and reads its LZW minimum code size.
bool ReadMinimumCodeSize(HANDLE file, int32_t dataOffset, int32_t *codeSize) {
    if (dataOffset < 0) return false;
    if (!wingif::io::Seek(file, dataOffset, FILE_BEGIN)) return false;
    uint8_t byte = 0;
    if (!wingif::io::ReadExact(file, &byte, 1)) return false;
    *codeSize = byte;
    return true;
}

int DecodeImage(HGLOBAL gif, int index, CodingContext *context) {
    int32_t dataOffset = 0;
    int status = DescribeImage(gif, index, context, &dataOffset);
    if (status != GIF_OK) return status;
    wingif::io::FileHandle file = OpenImageFile(gif);
    if (!file) return GIF_ERR_EOF;
    context->file = file.get();
    if (!ReadMinimumCodeSize(file.get(), dataOffset, &context->fileCodeSize)) return GIF_ERR_EOF;

    CodingBuffersGuard buffers(context);
    ProgressWindow progress(CreateProgressWindow(context->showProgress, 0, static_cast<uint16_t>(context->height)));
    context->progressWindow = progress.get();
    return wingif::RunDecoder(context);
}

}  // namespace

}  // namespace wingif

extern "C" BOOL WINAPI DecodeGifImage(HGLOBAL gif, int index, void *callbackContext, LineCallback callback, int showProgress) {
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
    state->errorCode = status;
    return status == GIF_OK;
}
