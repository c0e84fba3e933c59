/*
 * Serves the run-time heap from the C library's allocator.
 */
#include "frame/runtime_heap.h"

#include <stdlib.h>

void *RuntimeCalloc(size_t count, size_t size) { return calloc(count, size); }

void *RuntimeAlloc(size_t size) { return malloc(size ? size : 1); }

// realloc to 0 bytes may free the block, while null here promises it is intact.
void *RuntimeRealloc(void *block, size_t size) { return realloc(block, size ? size : 1); }

void RuntimeFree(void *block) { free(block); }
