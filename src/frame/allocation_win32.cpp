// The DLL's own non-throwing operator new and delete, over the run-time
// heap. The library is built without exceptions; libstdc++'s versions would
// bring in the unwinder and, through its locks, winpthreads, whose state
// for the loading thread (a thread slot, a thread handle, an event) outlives
// every unload, and whose shortage of thread slots at load aborts the
// process instead of failing the load.
#include <new>
#include <stdlib.h>

void *operator new(size_t size, const std::nothrow_t &) noexcept { return malloc(size ? size : 1); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return malloc(size ? size : 1); }

void operator delete(void *block) noexcept { free(block); }
void operator delete[](void *block) noexcept { free(block); }
void operator delete(void *block, size_t) noexcept { free(block); }
void operator delete[](void *block, size_t) noexcept { free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { free(block); }
