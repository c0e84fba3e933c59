/*
 * Forwards both calls to the C run-time.
 */
#include "frame/runtime_heap.h"

#include <stdlib.h>

// WidePath's terminator depends on this zero fill.
void *RuntimeCalloc(size_t count, size_t size) { return calloc(count, size); }

void RuntimeFree(void *block) { free(block); }
