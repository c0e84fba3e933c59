/* Area-averaging downscale, separable: rows first into 32-bit sums of
 * whole source columns, then columns. */
#include <stdlib.h>
#include <string.h>

#include "scaling.h"

/* Builds each target row from a band of source rows: bytes are added per target column and channel
   in sums, cleared for every row, then divided by the pixels covered. Neighbouring spans meet
   without overlap, so a downscale counts each source pixel once. tw must not be zero, as the spans
   divide by it. */
void ScaleDown(const unsigned char *source, unsigned sw, unsigned sh, unsigned char *target, unsigned tw, unsigned th) {
    /* Column spans: target column x takes source columns [first[x], first[x + 1]). */
    unsigned *first = (unsigned *)malloc(((size_t)tw + 1) * sizeof(unsigned));
    unsigned *sums = (unsigned *)malloc((size_t)tw * 4 * sizeof(unsigned));
    if (!first || !sums) {
        free(first);
        free(sums);
        memset(target, 0, (size_t)tw * th * 4);
        return;
    }
    /* With sw 10 and tw 4 this gives 0, 2, 5, 7, 10: the extra entry ends the last span at sw. */
    for (unsigned x = 0; x <= tw; ++x) first[x] = (unsigned)((unsigned long long)x * sw / tw);
    for (unsigned y = 0; y < th; ++y) {
        unsigned y0 = (unsigned)((unsigned long long)y * sh / th), y1 = (unsigned)((unsigned long long)(y + 1) * sh / th);
        /* Keeps count above zero if th exceeds sh. */
        if (y1 == y0) y1 = y0 + 1;
        memset(sums, 0, (size_t)tw * 4 * sizeof(unsigned));
        for (unsigned sy = y0; sy < y1; ++sy) {
            const unsigned char *row = source + (size_t)sy * sw * 4;
            for (unsigned x = 0; x < tw; ++x) {
                unsigned *sum = sums + (size_t)x * 4;
                unsigned x1 = first[x + 1] > first[x] ? first[x + 1] : first[x] + 1;
                for (unsigned sx = first[x]; sx < x1; ++sx) {
                    const unsigned char *p = row + (size_t)sx * 4;
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                    sum[3] += p[3];
                }
            }
        }
        unsigned char *out = target + (size_t)y * tw * 4;
        for (unsigned x = 0; x < tw; ++x) {
            unsigned x1 = first[x + 1] > first[x] ? first[x + 1] : first[x] + 1;
            unsigned count = (x1 - first[x]) * (y1 - y0);
            /* Half of count rounds to nearest: 11 over 4 pixels gives 13 / 4 = 3. */
            for (int c = 0; c < 4; ++c) out[(size_t)x * 4 + c] = (unsigned char)((sums[(size_t)x * 4 + c] + count / 2) / count);
        }
    }
    free(first);
    free(sums);
}
