/* What an output's name says it holds: the extensions of the image
 * formats, so that a name of one format is not given another's bytes. */
#include <wchar.h>

#include "cli.h"

typedef struct FormatName {
    OutputFormat format;
    const char *name;
    const WCHAR *extension; /* the first of a format is the one suggested */
} FormatName;

/* Formats that are not written are listed too: a .png name for a BMP
 * file is a mistake, a name without these extensions is the caller's. */
static const FormatName kFormatNames[] = {
    {FORMAT_BMP, "BMP", L".bmp"},   {FORMAT_BMP, "BMP", L".dib"},     {FORMAT_GIF, "GIF", L".gif"},
    {FORMAT_PNG, "PNG", L".png"},   {FORMAT_JPEG, "JPEG", L".jpg"},   {FORMAT_JPEG, "JPEG", L".jpeg"},
    {FORMAT_TIFF, "TIFF", L".tif"}, {FORMAT_TIFF, "TIFF", L".tiff"},  {FORMAT_WEBP, "WebP", L".webp"},
};
#define FORMAT_NAME_COUNT (sizeof kFormatNames / sizeof kFormatNames[0])

static const FormatName *FirstOf(OutputFormat format) {
    for (size_t i = 0; i < FORMAT_NAME_COUNT; ++i)
        if (kFormatNames[i].format == format) return &kFormatNames[i];
    return NULL;
}

int CheckOutputFormat(const WCHAR *name, OutputFormat written) {
    size_t length = wcslen(name);
    for (size_t i = 0; i < FORMAT_NAME_COUNT; ++i) {
        const FormatName *entry = &kFormatNames[i];
        size_t n = wcslen(entry->extension);
        if (entry->format == written || length <= n || _wcsicmp(name + length - n, entry->extension)) continue;
        const FormatName *wanted = FirstOf(written);
        CliError("%s: the name says %s, but the output is a %s file (name it %s)", Utf8(name), entry->name,
                 wanted->name, Utf8(wanted->extension));
        return EXIT_USAGE;
    }
    return EXIT_OK;
}
