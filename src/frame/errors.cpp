// The error exports: the calling thread's code and its messages.
#include "frame/thread_state.h"
#include "wingif.h"

#include <string.h>
#include <wchar.h>

namespace {

constexpr int kLastCode = GIF_ERR_FEW_COLORS;

// The rows' size makes every message fit GIF_ERROR_MESSAGE_SIZE bytes with
// its terminator, or the table does not compile.
const char kMessages[kLastCode + 1][GIF_ERROR_MESSAGE_SIZE] = {
    "Operation was successful.",
    "Not enough memory.",
    "Not G_READ or G_CREAT in OpenGifFile().",
    "Image data index is out of range.",
    "Strip index is out of range.",
    "Unexpected end of file in reading data.",
    "General I/O error in reading or writting.",
    "Pathname is longer than MAXPATH.",
    "File has not a valid GIF format.",
    "Error during compression or decompression.",
    "Color format is not supported.",
    "Too few color info.",
};

static_assert(sizeof(GIF_UNKNOWN_ERROR_MESSAGE) <= GIF_ERROR_MESSAGE_SIZE, "the unknown-code message fits the buffer");

bool IsKnown(int code) { return code >= 0 && code <= kLastCode; }

constexpr int kBoxChars = 128;
const WCHAR kCaption[] = {'G', 'I', 'F', ' ', 'e', 'r', 'r', 'o', 'r', 0};

// The message as wide characters, as "%S" formatting gives it.
void Widen(const char *message, WCHAR *out, int capacity) {
#ifdef _WIN32
    _snwprintf(out, capacity, L"%S", message);
    out[capacity - 1] = 0;
#else
    int i = 0;
    for (; message[i] && i < capacity - 1; ++i) out[i] = static_cast<unsigned char>(message[i]);
    out[i] = 0;
#endif
}

}  // namespace

// Without a record (no memory for it) the thread's code reads as 1, and
// nothing is stored.
extern "C" int WINAPI GifError(void) {
    ThreadState *state = GetThreadState();
    return state ? state->errorCode : GIF_ERR_NO_MEMORY;
}

extern "C" int WINAPI SetGifError(int code) {
    ThreadState *state = GetThreadState();
    if (!state) return GIF_ERR_NO_MEMORY;
    int previous = state->errorCode;
    if (IsKnown(code)) state->errorCode = code;
    return previous;
}

extern "C" char *WINAPI GifErrorString(char *buffer, int code) {
    const char *message = GIF_UNKNOWN_ERROR_MESSAGE;
    if (IsKnown(code)) {
        message = kMessages[code];
    } else {
        // Only an unknown code needs the thread's record. Without one there
        // is no message to give: null, buffer untouched, no box.
        ThreadState *state = GetThreadState();
        if (!state) return nullptr;
        if (IsKnown(state->errorCode)) message = kMessages[state->errorCode];
    }
    if (buffer) {
        memcpy(buffer, message, strlen(message) + 1);
        return buffer;
    }
    WCHAR text[kBoxChars];
    Widen(message, text, kBoxChars);
    MessageBoxW(nullptr, text, kCaption, MB_ICONWARNING | MB_OK);
    return nullptr;
}
