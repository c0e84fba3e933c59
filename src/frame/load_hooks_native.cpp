// Native stand-in for the entry point: the process notifications run
// before main and at exit, and each thread's end runs the thread detach.
#include "frame/thread_state.h"
#include "wingif_host.h"

namespace host {

bool LibraryLoad() {
    if (!FrameProcessAttach()) return false;
    SetThreadExitHook(&FrameThreadDetach);
    return true;
}

void LibraryUnload() {
    SetThreadExitHook(nullptr);
    FrameProcessDetach(false);
}

}  // namespace host

int gWingifNativeLoadAnchor = 0;

namespace {
struct AutoLoad {
    AutoLoad() { host::LibraryLoad(); }
    ~AutoLoad() { host::LibraryUnload(); }
} gAutoLoad;
}  // namespace
