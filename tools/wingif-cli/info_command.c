/* info: the file as wingifx reads it (every frame, however many), as text
 * in the manner of giftext and gifsicle --info, or as JSON. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli.h"
#include "document_cause.h"
#include "wingif.h"
#include "wingifx.h"

/* Describes one GIF as wingifx reads it, either as lines and a table to read or as one JSON
   object. CommandInfo opens the input, OpenDocument turns it into a document with a filled
   WgxDocumentInfo, and one of the two printers walks comments and frames by index up to the counts
   in that struct. Comments and frame details are fetched from the document during printing, so it
   has to stay open until the printer returns. It is then closed before the input, whose temporary
   file may be deleted at that point. */
static const char *DisposalName(unsigned disposal) {
    static const char *const names[] = {"none", "keep", "background", "previous"};
    /* A disposal of 4 or more has no entry in names and is shown as "keep"; the JSON output gives
       the number itself. */
    return disposal < 4 ? names[disposal] : "keep";
}

static const char *TailName(WgxStatus status) {
    return status == WGX_OK ? "trailer" : status == WGX_TRUNCATED ? "cut short" : "unknown block";
}

/* Comment index as a malloc'd buffer (its bytes as written). */
static char *Comment(const WgxDocument *document, unsigned index, size_t *length) {
    char probe[1];
    *length = 0;
    /* A call with room for 0 bytes asks for the length. It may report an error for a comment that
       does exist, so it counts as failed only when the length is also still 0. */
    if (WgxGetComment(document, index, probe, 0, length) != WGX_OK && *length == 0) return NULL;
    /* One byte more than the comment, for the closing zero. An empty comment therefore comes back
       as an empty string and not as NULL, and callers go by *length, since a comment may contain
       zero bytes. */
    char *text = (char *)malloc(*length + 1);
    if (!text) return NULL;
    if (WgxGetComment(document, index, text, *length + 1, length) != WGX_OK) {
        free(text);
        return NULL;
    }
    text[*length] = 0;
    return text;
}

/* Prints the file's own facts first, leaving out those that say nothing unusual, and then one
   table row for each frame. */
static void PrintText(const WCHAR *name, const WgxDocument *document, const WgxDocumentInfo *info) {
    CliPrint(OUT_STDOUT, "%s: GIF%s, %u image%s, logical screen %ux%u", Utf8(name), info->version, info->frameCount,
             info->frameCount == 1 ? "" : "s", info->screenWidth, info->screenHeight);
    if (info->canvasWidth != info->screenWidth || info->canvasHeight != info->screenHeight)
        CliPrint(OUT_STDOUT, " (shown as %ux%u)", info->canvasWidth, info->canvasHeight);
    CliPrint(OUT_STDOUT, "\n");
    if (info->globalTableSize)
        CliPrint(OUT_STDOUT, "global colour table: %u colours, background %u\n", info->globalTableSize,
                 info->backgroundIndex);
    else
        CliPrint(OUT_STDOUT, "global colour table: none\n");
    /* Zero means no ratio is given and prints nothing. Otherwise 49 gives (49 + 15) / 64 = 1.000,
       square pixels. */
    if (info->pixelAspect) CliPrint(OUT_STDOUT, "pixel aspect: %u (%.3f)\n", info->pixelAspect, (info->pixelAspect + 15) / 64.0);
    /* The count in the file is the number of repeats after the first play, so a written 2 is shown
       as "count 2 (plays 3 times)". */
    if (!info->hasLoopExtension)
        CliPrint(OUT_STDOUT, "loop: none (plays once)\n");
    else if (info->repetitionCount == WGX_LOOP_FOREVER)
        CliPrint(OUT_STDOUT, "loop: forever (count 0)\n");
    else
        CliPrint(OUT_STDOUT, "loop: count %u (plays %u times)\n", info->loopCountAsWritten, info->loopCountAsWritten + 1);
    for (unsigned i = 0; i < info->commentCount; ++i) {
        size_t length = 0;
        char *text = Comment(document, i, &length);
        /* One line a comment: its line breaks, control bytes and bytes that
         * are not UTF-8 as escapes, so the text stays UTF-8. */
        CliPrint(OUT_STDOUT, "comment %u: ", i);
        /* If the comment could not be fetched, text is NULL and the line stays empty after its
           number. */
        for (size_t k = 0; text && k < length;) {
            unsigned char c = (unsigned char)text[k];
            /* n is the length of the valid UTF-8 sequence at k, or 0 when the bytes there do not
               form one. */
            size_t bad = 0, n = Utf8Sequence((const unsigned char *)text + k, length - k, &bad);
            /* Line breaks are tested before the control range, which would otherwise print them as
               \x0a. Backslashes are doubled so that a real one cannot be mistaken for the start of
               an escape. */
            if (c == '\n') CliPrint(OUT_STDOUT, "\\n");
            else if (c == '\\') CliPrint(OUT_STDOUT, "\\\\");
            else if (c < 0x20 || c == 0x7F || !n) CliPrint(OUT_STDOUT, "\\x%02x", c);
            else CliWrite(OUT_STDOUT, text + k, n);
            /* A byte that is not valid UTF-8 moves on by one, so the loop always advances: the
               bytes 41 FF 42 print as A\xffB. */
            k += n ? n : 1;
        }
        CliPrint(OUT_STDOUT, "\n");
        free(text);
    }
    /* A file that ends in a proper trailer with its last image whole gets no line here. */
    if (info->tailStatus != WGX_OK || info->lastFrameCut)
        CliPrint(OUT_STDOUT, "end: %s at byte %llu, %llu bytes unused%s\n", TailName(info->tailStatus),
                 (unsigned long long)info->tailOffset, (unsigned long long)info->bytesCut,
                 info->lastFrameCut ? ", the last image cut" : "");
    if (info->frameCount > GIF_MAX_IMAGES)
        CliPrint(OUT_STDOUT, "note: %u images; wingif.dll's image functions (to-bmp, copy) reach the first %u\n",
                 info->frameCount, GIF_MAX_IMAGES);
    /* Without frames the table's heading is left out as well. */
    if (!info->frameCount) return;
    CliPrint(OUT_STDOUT, "%5s  %-9s  %-9s  %-9s  %-10s  %6s  %-10s  %s\n", "image", "size", "position", "colours",
             "rows", "delay", "disposal", "transparent");
    for (unsigned i = 0; i < info->frameCount; ++i) {
        WgxFrameInfo frame;
        memset(&frame, 0, sizeof frame);
        /* The size must be set after the memset, which would clear it, and before the call that
           reads it. */
        frame.structSize = sizeof frame;
        WgxGetFrameInfo(document, i, &frame);
        char size[32], position[32], table[32], delay[32], transparent[16];
        snprintf(size, sizeof size, "%ux%u", frame.width, frame.height);
        snprintf(position, sizeof position, "%d,%d", frame.left, frame.top);
        /* A frame's own table takes the place of the global one, so "global" appears only for
           frames without a local table. */
        if (frame.hasLocalTable) snprintf(table, sizeof table, "local %u", frame.localTableSize);
        else snprintf(table, sizeof table, "%s", info->globalTableSize ? "global" : "none");
        /* Hundredths are padded to two digits: 7 prints as 0.07s and 125 as 1.25s. */
        snprintf(delay, sizeof delay, "%u.%02us", frame.delayCs / 100, frame.delayCs % 100);
        if (frame.transparentIndex == WGX_NO_TRANSPARENCY) snprintf(transparent, sizeof transparent, "-");
        else snprintf(transparent, sizeof transparent, "%d", frame.transparentIndex);
        CliPrint(OUT_STDOUT, "%5u  %-9s  %-9s  %-9s  %-10s  %6s  %-10s  %s%s\n", i, size, position, table,
                 frame.interlaced ? "interlaced" : "sequential", delay, DisposalName(frame.disposal), transparent,
                 frame.complete ? "" : "  (cut)");
    }
}

/* Writes the object piece by piece in a fixed order. The file name and the comments go through
   PrintJsonString because their text is arbitrary; the remaining values are printed directly. */
static void PrintJson(const WCHAR *name, const WgxDocument *document, const WgxDocumentInfo *info) {
    const char *utf8 = Utf8(name);
    CliPrint(OUT_STDOUT, "{\n  \"file\": ");
    PrintJsonString(utf8, strlen(utf8));
    CliPrint(OUT_STDOUT,
             ",\n  \"version\": \"%s\",\n  \"screen\": {\"width\": %u, \"height\": %u},\n"
             "  \"canvas\": {\"width\": %u, \"height\": %u},\n  \"backgroundIndex\": %u,\n  \"pixelAspect\": %u,\n"
             "  \"globalColorTable\": %u,\n",
             info->version, info->screenWidth, info->screenHeight, info->canvasWidth, info->canvasHeight,
             info->backgroundIndex, info->pixelAspect, info->globalTableSize);
    /* loopCount as written (null without a loop extension, as Pillow's
     * info["loop"] is absent); repetitionCount what plays: -1 forever. */
    if (info->hasLoopExtension) CliPrint(OUT_STDOUT, "  \"loopCount\": %u,\n", info->loopCountAsWritten);
    else CliPrint(OUT_STDOUT, "  \"loopCount\": null,\n");
    /* Printed signed, because forever is -1, and present even when loopCount is null. */
    CliPrint(OUT_STDOUT, "  \"repetitionCount\": %d,\n", info->repetitionCount);
    CliPrint(OUT_STDOUT, "  \"comments\": [");
    for (unsigned i = 0; i < info->commentCount; ++i) {
        size_t length = 0;
        char *text = Comment(document, i, &length);
        /* The comma goes before each item but the first, so none is left hanging at the end. */
        if (i) CliPrint(OUT_STDOUT, ", ");
        /* A comment that cannot be fetched becomes an empty string, which keeps the later ones at
           their own index. */
        PrintJsonString(text ? text : "", text ? length : 0);
        free(text);
    }
    CliPrint(OUT_STDOUT, "],\n  \"end\": {\"status\": \"%s\", \"offset\": %llu, \"bytesUnused\": %llu, \"lastImageCut\": %s},\n",
             TailName(info->tailStatus), (unsigned long long)info->tailOffset, (unsigned long long)info->bytesCut,
             info->lastFrameCut ? "true" : "false");
    CliPrint(OUT_STDOUT, "  \"imageCount\": %u,\n  \"images\": [", info->frameCount);
    for (unsigned i = 0; i < info->frameCount; ++i) {
        WgxFrameInfo frame;
        memset(&frame, 0, sizeof frame);
        frame.structSize = sizeof frame;
        WgxGetFrameInfo(document, i, &frame);
        char transparent[16];
        /* Formatted as text first, so that one %s below can print either a bare null or a number. */
        if (frame.transparentIndex == WGX_NO_TRANSPARENCY) snprintf(transparent, sizeof transparent, "null");
        else snprintf(transparent, sizeof transparent, "%d", frame.transparentIndex);
        CliPrint(OUT_STDOUT,
                 "%s\n    {\"left\": %d, \"top\": %d, \"width\": %u, \"height\": %u, \"localColorTable\": %u, "
                 "\"interlaced\": %s, \"delayCs\": %u, \"playbackDelayMs\": %u, \"disposal\": %u, "
                 "\"transparentIndex\": %s, \"userInput\": %s, \"graphicControl\": %s, \"complete\": %s}",
                 i ? "," : "", frame.left, frame.top, frame.width, frame.height, frame.localTableSize,
                 frame.interlaced ? "true" : "false", frame.delayCs, frame.playbackDelayMs, frame.disposal, transparent,
                 frame.userInput ? "true" : "false", frame.hasGraphicControl ? "true" : "false",
                 frame.complete ? "true" : "false");
    }
    /* With no frames the array closes at once as [], otherwise the bracket goes on a line of its
       own. */
    CliPrint(OUT_STDOUT, "%s]\n}\n", info->frameCount ? "\n  " : "");
}

/* On success the caller owns *document and must close it. On failure the message has been printed
   and the exit code is returned, so the caller only passes it on. */
int OpenDocument(const InputFile *input, WgxDocument **document, WgxDocumentInfo *info) {
    DWORD systemError = 0;
    WgxStatus status = WgxOpenFileW(input->path, document, &systemError);
    if (status == WGX_OK) {
        memset(info, 0, sizeof *info);
        info->structSize = sizeof *info;
        status = WgxGetDocumentInfo(*document, info);
        if (status != WGX_OK) {
            /* The file opened but could not be described, so the document is closed here; the
               caller would not do it after an error. */
            WgxCloseDocument(*document);
            *document = NULL;
        }
    }
    if (status == WGX_OK) return EXIT_OK;
    const char *cause = DocumentCause(input->path, status, systemError);
    /* Running out of memory says nothing about the file, so it gets a different exit code from a
       file that cannot be opened or read. */
    if (status == WGX_NO_MEMORY) {
        CliError("%s: %s", Utf8(input->name), cause);
        return EXIT_FAILURE_OTHER;
    }
    return FileError(input->name, cause);
}

static int CommandInfo(const Options *options) {
    InputFile input;
    int rc = OpenInput(options->operands[0], &input);
    if (rc) return rc;
    WgxDocument *document = NULL;
    WgxDocumentInfo info;
    rc = OpenDocument(&input, &document, &info);
    if (!rc) {
        /* The printers get input.name and not the path, so piped input shows as "(standard input)"
           and not as the temporary file. */
        if (options->json) PrintJson(input.name, document, &info);
        else PrintText(input.name, document, &info);
        WgxCloseDocument(document);
    }
    CloseInput(&input);
    return rc;
}

const Command kInfoCommand = {
    "info", CommandInfo, 1, 1, "j", "info [--json] FILE",
    "Describes FILE: the logical screen, the loop count, the comments and every\n"
    "image (size, position, colour table, interlacing, delay, disposal,\n"
    "transparent index). A file of more than 1000 images says how many it holds.\n"
    "\n"
    "  --json   the same as one JSON object, for scripts\n"};
