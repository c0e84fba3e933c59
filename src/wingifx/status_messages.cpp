// The message of each status.
#include "wingifx.h"

// Maps each status to a fixed English text; the texts are string literals, so the pointer stays
// valid while the module is loaded and the caller must not free it.
extern "C" const char *WGX_API WgxStatusMessage(WgxStatus status) {
    switch (status) {
    case WGX_OK: return "Success.";
    case WGX_NOT_GIF: return "The data is not a GIF image.";
    case WGX_TRUNCATED: return "The data ends before the GIF does.";
    case WGX_BAD_DATA: return "The GIF holds a block it cannot hold.";
    case WGX_BAD_LZW: return "The frame's compressed data is broken.";
    case WGX_NO_MEMORY: return "Not enough memory.";
    case WGX_IO_ERROR: return "The file or stream could not be read or written.";
    case WGX_BAD_ARGUMENT: return "An argument is invalid.";
    case WGX_FRAME_OUT_OF_RANGE: return "The frame number is out of range.";
    case WGX_NO_FRAMES: return "The GIF holds no frame.";
    case WGX_TOO_LARGE: return "The image is too large.";
    case WGX_BAD_FRAME: return "The frame cannot be added to the animation.";
    case WGX_WRITER_FAILED: return "The writer failed earlier; its first error says why.";
    case WGX_OVER_BUDGET: return "The work needs more than its limits allow.";
    case WGX_CANCELLED: return "The work was cancelled.";
    // Not a real status, so it shares the fallback text. With no default label, a compiler that
    // checks enum switches can report a status added without a message.
    case WGX_STATUS_FORCE_INT: break;
    }
    // A number outside the enum lands here too, so the result is never null.
    return "Unknown status.";
}
