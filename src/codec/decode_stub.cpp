// Entry points that are not built yet: each fails cleanly with code 10.
#include "frame/thread_state.h"
#include "wingif.h"


extern "C" BOOL WINAPI DecodeGifImage(HGLOBAL gif, int index, void *callbackContext, LineCallback callback, int showProgress) {
    SetThreadError(GIF_ERR_COLOR);
    return FALSE;
}
