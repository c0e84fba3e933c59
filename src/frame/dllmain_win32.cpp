// The library's entry point: one thread slot for the process, one record
// per thread.
#include "frame/thread_state.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH: return FrameProcessAttach();
    case DLL_THREAD_ATTACH: FrameThreadAttach(); break;
    case DLL_THREAD_DETACH: FrameThreadDetach(); break;
    case DLL_PROCESS_DETACH: FrameProcessDetach(reserved != nullptr); break;
    }
    return TRUE;
}
