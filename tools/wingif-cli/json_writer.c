/* A JSON string for a UTF-8 text (comments may hold any bytes: those that
 * are not UTF-8 become U+FFFD). */
#include <stdio.h>

#include "cli.h"

/* Writes the text to standard output as a quoted JSON string, sending unchanged stretches in one
   piece and breaking off only for bytes that need an escape. */
void PrintJsonString(const char *text, size_t length) {
    CliWrite(OUT_STDOUT, "\"", 1);
    size_t start = 0;
    for (size_t i = 0; i < length;) {
        unsigned char c = (unsigned char)text[i];
        /* The lead byte gives the sequence length: 0xE2 >> 4 is 14, so 3 bytes. A stray
           continuation byte gives 0 and is invalid. */
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        int valid = n > 0 && i + n <= length;
        for (size_t k = 1; valid && k < n; ++k) valid = ((unsigned char)text[i + k] >> 6) == 2;
        if (valid && c >= 0x20 && c != '"' && c != '\\' && c != 0x7F) {
            i += n;
            continue;
        }
        CliWrite(OUT_STDOUT, text + start, i - start);
        char escape[8];
        if (!valid) {
            CliWrite(OUT_STDOUT, "\\ufffd", 6);
        } else if (c == '"' || c == '\\') {
            escape[0] = '\\';
            escape[1] = (char)c;
            CliWrite(OUT_STDOUT, escape, 2);
        } else {
            snprintf(escape, sizeof escape, "\\u%04x", c);
            CliWrite(OUT_STDOUT, escape, 6);
        }
        i += valid ? n : 1;
        start = i;
    }
    CliWrite(OUT_STDOUT, text + start, length - start);
    CliWrite(OUT_STDOUT, "\"", 1);
}
