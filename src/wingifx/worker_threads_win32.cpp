// RunTasks over CreateThread: each thread claims the next task with an
// interlocked increment.
#include "wingifx/worker_threads.h"

#include <windows.h>

namespace wingif::wingifx {
namespace {

// WaitForMultipleObjects accepts at most 64 handles; with more, the wait in RunTasks would fail
// while workers still run.
constexpr int kMaxWorkers = 64;

struct Shared {
    Task task;
    void *context;
    LONG count;
    volatile LONG next;
};

void RunClaimed(Shared *shared) {
    // The increment returns the new value, so minus 1 is the claimed index: next at 0 gives task
    // 0.
    for (LONG i; (i = InterlockedIncrement(&shared->next) - 1) < shared->count;) shared->task(shared->context, i);
}

DWORD WINAPI Worker(void *parameter) {
    RunClaimed(static_cast<Shared *>(parameter));
    return 0;
}

}  // namespace

void RunTasks(int threads, int count, Task task, void *context) {
    Shared shared{task, context, count, 0};
    HANDLE workers[kMaxWorkers];
    int started = 0;
    // The calling thread takes a share: 4 threads and 3 tasks start 2 workers, and a count of 0
    // gives -1, so none.
    const int wanted = (threads < count ? threads : count) - 1;
    for (int i = 0; i < wanted && i < kMaxWorkers; ++i) {
        workers[started] = CreateThread(nullptr, 0, Worker, &shared, 0, nullptr);
        if (!workers[started]) break;
        ++started;
    }
    RunClaimed(&shared);
    // Workers use shared on this stack frame, so all must end before the return.
    if (started) WaitForMultipleObjects(static_cast<DWORD>(started), workers, TRUE, INFINITE);
    for (int i = 0; i < started; ++i) CloseHandle(workers[i]);
}

int ProcessorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

}  // namespace wingif::wingifx
