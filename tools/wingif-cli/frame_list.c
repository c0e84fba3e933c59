/* Frame lists as the editing commands take them: numbers and ranges
 * separated by commas, "0-9,20,30-" (a range without an end runs to the
 * last frame). */
#include <stdlib.h>
#include <wchar.h>

#include "cli.h"

/* The most frames a list may name, repeats included. */
#define MAX_LISTED 1000000u

/* Expands a list into single frame numbers in the order written, repeats kept: "0-2,5,1" gives 0,
   1, 2, 5, 1. ParseFrameList moves one pointer through the text, ReadNumber takes the digits and
   Append grows the array. The result is NULL on success or a message, and after a message the list
   may still hold frames, so FreeFrameList is due either way. */
static int ReadNumber(const WCHAR **text, unsigned long long *value) {
    const WCHAR *p = *text;
    unsigned long long n = 0;
    if (*p < L'0' || *p > L'9') return 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        n = n * 10 + (unsigned)(*p - L'0');
        /* Stopping at the first value past 32 bits keeps n from overflowing, however many digits
           follow. */
        if (n > 0xFFFFFFFFull) return 0;
    }
    *text = p;
    *value = n;
    return 1;
}

static int Append(FrameList *list, unsigned frame) {
    if (list->count == list->capacity) {
        unsigned capacity = list->capacity ? list->capacity * 2 : 64;
        /* The old array stays in the list if realloc fails, so it can still be freed. */
        unsigned *grown = (unsigned *)realloc(list->frames, capacity * sizeof *grown);
        if (!grown) return 0;
        list->frames = grown;
        list->capacity = capacity;
    }
    list->frames[list->count++] = frame;
    return 1;
}

const char *ParseFrameList(const WCHAR *text, unsigned frameCount, FrameList *list) {
    list->frames = NULL;
    list->count = list->capacity = 0;
    const WCHAR *p = text;
    for (;;) {
        unsigned long long first = 0, last = 0;
        if (!ReadNumber(&p, &first)) return "frames are numbers and ranges like 0-9,20,30-";
        last = first;
        if (*p == L'-') {
            ++p;
            /* With 40 frames "30-" ends at 39; with none, last is 0 and the range check below
               refuses it. */
            if (*p == 0 || *p == L',') last = frameCount ? frameCount - 1 : 0;
            else if (!ReadNumber(&p, &last)) return "frames are numbers and ranges like 0-9,20,30-";
            if (last < first) return "a range of frames runs upwards (3-5, not 5-3)";
        }
        if (first >= frameCount || last >= frameCount) return "a frame past the file's last";
        if (list->count + (last - first + 1) > MAX_LISTED) return "too many frames listed";
        for (unsigned long long f = first; f <= last; ++f)
            if (!Append(list, (unsigned)f)) return "not enough memory";
        if (*p == 0) return NULL;
        /* After a comma a number must follow, so "1," fails at the next ReadNumber. */
        if (*p++ != L',') return "frames are numbers and ranges like 0-9,20,30-";
    }
}

void FreeFrameList(FrameList *list) {
    free(list->frames);
    list->frames = NULL;
    list->count = list->capacity = 0;
}
