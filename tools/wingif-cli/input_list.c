/* Input names with @LISTFILE: a file of names, one a line, for lists
 * longer than a command line takes (a 32767-character line holds a few
 * hundred names). */
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "cli.h"

/* A list file larger than this is not a list of names. */
#define LIST_MAX_BYTES (64u << 20)

static int IsList(const WCHAR *operand) { return operand[0] == L'@' && operand[1] != 0; }

/* The text of a list: UTF-16 after its byte-order mark (PowerShell's
 * Out-File), else UTF-8 (a mark skipped), else the ANSI code page (cmd's
 * redirections). malloc'd, terminated. */
static WCHAR *ListText(const BYTE *bytes, DWORD size) {
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        size_t chars = (size - 2) / 2;
        WCHAR *text = (WCHAR *)malloc((chars + 1) * sizeof(WCHAR));
        if (text) {
            memcpy(text, bytes + 2, chars * sizeof(WCHAR));
            text[chars] = 0;
        }
        return text;
    }
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        bytes += 3;
        size -= 3;
    }
    UINT codePage = CP_UTF8;
    int chars = size ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, (const char *)bytes, (int)size, NULL, 0) : 0;
    if (size && chars <= 0) {
        codePage = CP_ACP;
        chars = MultiByteToWideChar(CP_ACP, 0, (const char *)bytes, (int)size, NULL, 0);
    }
    WCHAR *text = (WCHAR *)malloc(((size_t)chars + 1) * sizeof(WCHAR));
    if (text) {
        if (chars > 0) MultiByteToWideChar(codePage, 0, (const char *)bytes, (int)size, text, chars);
        text[chars > 0 ? chars : 0] = 0;
    }
    return text;
}

static int NoMemory(void) {
    CliError("not enough memory");
    return EXIT_FAILURE_OTHER;
}

static int Append(NameList *list, const WCHAR *name) {
    if (list->count == list->capacity) {
        int capacity = list->capacity ? list->capacity * 2 : 64;
        const WCHAR **names = (const WCHAR **)realloc(list->names, (size_t)capacity * sizeof *names);
        if (!names) return 0;
        list->names = names;
        list->capacity = capacity;
    }
    list->names[list->count++] = name;
    return 1;
}

/* Adds the lines of the list file (blank lines skipped, CR LF or LF). */
static int AppendList(NameList *list, const WCHAR *file) {
    HGLOBAL block = NULL;
    DWORD size = 0;
    DWORD error = ReadWholeFile(file, LIST_MAX_BYTES, &block, &size);
    if (error) return FileError(file, FileCause(file, error));
    WCHAR *text = ListText((const BYTE *)GlobalLock(block), size);
    GlobalUnlock(block);
    GlobalFree(block);
    WCHAR **texts = text ? (WCHAR **)realloc(list->texts, ((size_t)list->textCount + 1) * sizeof *texts) : NULL;
    if (!texts) {
        free(text);
        return NoMemory();
    }
    list->texts = texts;
    list->texts[list->textCount++] = text;
    int before = list->count;
    for (WCHAR *line = text; *line;) {
        WCHAR *end = line + wcscspn(line, L"\n");
        WCHAR *next = *end ? end + 1 : end;
        *end = 0;
        if (end > line && end[-1] == L'\r') end[-1] = 0;
        if (*line && !Append(list, line)) return NoMemory();
        line = next;
    }
    if (list->count == before) return FileError(file, "the list names no files");
    return EXIT_OK;
}

int ExpandInputList(const WCHAR *const *operands, int count, NameList *list) {
    memset(list, 0, sizeof *list);
    for (int i = 0; i < count; ++i) {
        int rc = EXIT_OK;
        if (IsList(operands[i])) rc = AppendList(list, operands[i] + 1);
        else if (!Append(list, operands[i])) rc = NoMemory();
        if (rc) {
            FreeNameList(list);
            return rc;
        }
    }
    return EXIT_OK;
}

void FreeNameList(NameList *list) {
    for (int i = 0; i < list->textCount; ++i) free(list->texts[i]);
    free(list->texts);
    free(list->names);
    memset(list, 0, sizeof *list);
}
