// Work shared out to threads: tasks 0..count-1 run on up to `threads`
// threads, the calling one among them, each task claimed once; the call
// returns when every task is done. Tasks write only their own results,
// so what they give does not depend on which thread ran them or when.
#pragma once

namespace wingif::wingifx {

using Task = void (*)(void *context, int task);

// threads < 2 runs every task on the calling thread. A thread that cannot
// start leaves its tasks to the others.
void RunTasks(int threads, int count, Task task, void *context);

// The machine's processors (at least 1).
int ProcessorCount();

}  // namespace wingif::wingifx
