/* A JSON string for a UTF-8 text. Comments may hold any bytes: what is not
 * strict UTF-8 (utf8.c) becomes U+FFFD, one for each maximal bad part, as
 * the Unicode standard recommends and Python, browsers and ICU do. */
#include <stdio.h>

#include "cli.h"

void PrintJsonString(const char *text, size_t length) {
    const unsigned char *bytes = (const unsigned char *)text;
    CliWrite(OUT_STDOUT, "\"", 1);
    size_t start = 0;
    for (size_t i = 0; i < length;) {
        unsigned char c = bytes[i];
        size_t bad = 0, n = Utf8Sequence(bytes + i, length - i, &bad);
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
