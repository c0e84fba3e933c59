// The run-time heap over the stand-in, whose allocations a test can fail.
#include "frame/runtime_heap.h"
#include "wingif_host.h"

void *RuntimeCalloc(size_t count, size_t size) { return host::RuntimeCalloc(count, size); }

void *RuntimeAlloc(size_t size) { return host::RuntimeAlloc(size); }

void *RuntimeRealloc(void *block, size_t size) { return host::RuntimeRealloc(block, size); }

void RuntimeFree(void *block) { host::RuntimeFree(block); }
