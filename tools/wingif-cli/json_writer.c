/* A JSON string for a UTF-8 text. Comments may hold any bytes: UTF-8 is
 * decoded strictly (no overlong forms, no surrogates, nothing past
 * U+10FFFF), and each maximal part of a sequence that is not UTF-8 becomes
 * one U+FFFD, as the Unicode standard recommends and Python, browsers and
 * ICU do. */
#include <stdio.h>

#include "cli.h"

/* The length of the valid UTF-8 sequence at text (1..4), or 0 with *bad
 * the number of bytes that one U+FFFD replaces. */
static size_t SequenceLength(const unsigned char *text, size_t available, size_t *bad) {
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

void PrintJsonString(const char *text, size_t length) {
    const unsigned char *bytes = (const unsigned char *)text;
    CliWrite(OUT_STDOUT, "\"", 1);
    size_t start = 0;
    for (size_t i = 0; i < length;) {
        unsigned char c = bytes[i];
        size_t bad = 0, n = SequenceLength(bytes + i, length - i, &bad);
        if (n && c >= 0x20 && c != '"' && c != '\\' && c != 0x7F) {
            i += n;
            continue;
        }
        CliWrite(OUT_STDOUT, text + start, i - start);
        char escape[8];
        if (!n) {
            CliWrite(OUT_STDOUT, "\\ufffd", 6);
        } else if (c == '"' || c == '\\') {
            escape[0] = '\\';
            escape[1] = (char)c;
            CliWrite(OUT_STDOUT, escape, 2);
        } else {
            snprintf(escape, sizeof escape, "\\u%04x", c);
            CliWrite(OUT_STDOUT, escape, 6);
        }
        i += n ? n : bad;
        start = i;
    }
    CliWrite(OUT_STDOUT, text + start, length - start);
    CliWrite(OUT_STDOUT, "\"", 1);
}
