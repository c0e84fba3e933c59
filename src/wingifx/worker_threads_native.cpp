// RunTasks over std::thread for the native tree (tests, fuzzing,
// benchmarks); the DLL's is worker_threads_win32.cpp.
#include "wingifx/worker_threads.h"

#include <atomic>
#include <thread>
#include <vector>

namespace wingif::wingifx {

void RunTasks(int threads, int count, Task task, void *context) {
    std::atomic<int> next{0};
    auto run = [&] {
        for (int i; (i = next.fetch_add(1)) < count;) task(context, i);
    };
    std::vector<std::thread> workers;
    for (int i = 1; i < threads && i < count; ++i) workers.emplace_back(run);
    run();
    for (std::thread &w : workers) w.join();
}

int ProcessorCount() {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace wingif::wingifx
