/* Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF;
 * a sequence that is not UTF-8 is cut at its maximal valid part, the unit
 * that the Unicode standard replaces with one U+FFFD. */
#include "cli.h"

size_t Utf8Sequence(const unsigned char *text, size_t available, size_t *bad) {
    unsigned char c = text[0];
    size_t n;
    unsigned char low = 0x80, high = 0xBF; /* the second byte's range */
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3;
    else if (c >= 0xF0 && c <= 0xF4) n = 4;
    else n = 0;
    if (c == 0xE0) low = 0xA0;       /* overlong below U+0800 */
    else if (c == 0xED) high = 0x9F; /* surrogates */
    else if (c == 0xF0) low = 0x90;  /* overlong below U+10000 */
    else if (c == 0xF4) high = 0x8F; /* past U+10FFFF */
    size_t k = 1;
    for (; n && k < n && k < available; ++k) {
        unsigned char b = text[k];
        if (k == 1 ? b < low || b > high : b < 0x80 || b > 0xBF) break;
    }
    if (n && k == n) return n;
    *bad = k;
    return 0;
}
