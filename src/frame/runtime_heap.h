// The run-time heap: the ANSI forms' wide copies and the coder's scratch
// here, every block of the companion library (ByteBlock, PodArray). The
// C run-time's calloc, malloc, realloc and free in the DLLs; the native
// stand-in's versions count the blocks and can be made to fail.
#pragma once

#include <stddef.h>

// count * size zero-filled bytes, or null (also when the product overflows).
void *RuntimeCalloc(size_t count, size_t size);
// size bytes (uninitialised), or null.
void *RuntimeAlloc(size_t size);
// The block grown or shrunk to size bytes, its bytes kept up to there; null
// (the block as it was) when it cannot. A null block is a new one.
void *RuntimeRealloc(void *block, size_t size);
void RuntimeFree(void *block);
