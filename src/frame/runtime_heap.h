// The run-time heap that holds the ANSI forms' wide copies: calloc and free
// in the DLL; the native stand-in's version can be made to fail.
#pragma once

#include <stddef.h>

// count * size zero-filled bytes, or null (also when the product overflows).
void *RuntimeCalloc(size_t count, size_t size);
void RuntimeFree(void *block);
