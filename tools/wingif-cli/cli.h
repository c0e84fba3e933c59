/* What the parts of wingif-cli share: exit codes, output, file errors,
 * output files and the commands. */
#ifndef WINGIF_CLI_H
#define WINGIF_CLI_H

#include <windows.h>
#include <stddef.h>

#include "file_cause.h"
#include "wingifx.h"

/* Exit codes, the same for every command (listed by --help and the docs). */
enum {
    EXIT_OK = 0,        /* done */
    EXIT_FILE = 1,      /* a file could not be read or written */
    EXIT_USAGE = 2,     /* bad usage: command, option, argument or image number */
    EXIT_CLIPBOARD = 3, /* the clipboard could not be used or holds no image */
    EXIT_FAILURE_OTHER = 4 /* not enough memory, or another failure */
};

/* ---- output (console_output.c) ----------------------------------------
 * Text is UTF-8 inside the tool. A console gets it as UTF-16 through
 * WriteConsoleW; a pipe or file gets the UTF-8 bytes, lines ending in LF. */
enum { OUT_STDOUT = 1, OUT_STDERR = 2 };
void CliPrint(int stream, const char *format, ...) __attribute__((format(gnu_printf, 2, 3)));
void CliWrite(int stream, const char *utf8, size_t length);
/* A wide string as UTF-8, valid until the eighth call after this one. */
const char *Utf8(const WCHAR *text);
/* "wingif-cli: " + the message + a newline, on stderr. */
void CliError(const char *format, ...) __attribute__((format(gnu_printf, 1, 2)));

/* A JSON string of length bytes of text on stdout (json_writer.c). */
void PrintJsonString(const char *text, size_t length);

/* ---- file errors (file_errors.c) ---------------------------------------- */
/* FileCause (../common/file_cause.h) gives the system's reason in words. */
/* Reports "wingif-cli: PATH: CAUSE" and returns EXIT_FILE. */
int FileError(const WCHAR *path, const char *cause);
/* Checks that path can be opened for reading; on failure reports why and
 * returns EXIT_FILE, else EXIT_OK. */
int CheckReadable(const WCHAR *path);
/* A write by wingif.dll into output that failed (its code 5), reported
 * with the system's reason when there is one. */
struct OutputFile;
int WriteFailure(const struct OutputFile *output);
/* The message of a failure of wingif.dll on path, with its exit code. */
int LibraryFailure(const WCHAR *path, int code);

/* ---- input and output files (files.c) ----------------------------------
 * "-" names standard input or output. An input "-" is copied to a
 * temporary file first (the library reads by path). An output is written
 * under a temporary name beside it and renamed when complete, so a
 * failure never leaves a partial file under the name. */
typedef struct InputFile {
    const WCHAR *name; /* as given, for messages */
    WCHAR *path;       /* what to read */
    int temporary;
} InputFile;
int OpenInput(const WCHAR *name, InputFile *input);
void CloseInput(InputFile *input);

typedef struct OutputFile {
    const WCHAR *name; /* as given, for messages */
    WCHAR *path;       /* the temporary file to write */
    int toStdout;
    int force;
} OutputFile;
/* Checks the name (folder exists, not a directory, absent unless force)
 * and reserves the temporary file (created empty). */
int BeginOutput(const WCHAR *name, int force, OutputFile *output);
/* Gives the temporary file its name (or copies it to standard output). */
int CommitOutput(OutputFile *output);
/* Deletes the temporary file. */
void AbandonOutput(OutputFile *output);
/* Writes count parts one after another to path (an existing file, which
 * is truncated); 0 or the system's error. */
DWORD WriteWholeFile(const WCHAR *path, const void *const *parts, const DWORD *sizes, int count);
/* Reads all of path into a new movable block of at most limit bytes; 0 or
 * the system's error (ERROR_FILE_TOO_LARGE past limit). */
DWORD ReadWholeFile(const WCHAR *path, DWORD limit, HGLOBAL *block, DWORD *size);
/* A path joined from a folder and a name, malloc'd. */
WCHAR *JoinPath(const WCHAR *folder, const WCHAR *name);

/* ---- the commands -------------------------------------------------------- */
typedef struct Options {
    int force;
    int json;
    int composite;
    int delayCs;      /* -1 when not given */
    int loop;         /* -2 when not given, else the writer's repetitionCount (-1 forever) */
    int remove;       /* comment --remove */
    const WCHAR *operands[64];
    int operandCount;
} Options;

int CommandInfo(const Options *options);
int CommandToBmp(const Options *options);
int CommandFrames(const Options *options);
int CommandFromBmp(const Options *options);
int CommandCopy(const Options *options);
int CommandPaste(const Options *options);
int CommandSetLoop(const Options *options);
int CommandSetDelay(const Options *options);
int CommandComment(const Options *options);
int CommandPick(const Options *options);
int CommandDelete(const Options *options);

/* ---- editing (edit_command.c) --------------------------------------------
 * The editing commands take IN OUT first. RunEdit opens IN, has the
 * command make its settings (frames: a malloc'd array it points settings
 * at, freed by RunEdit; a non-zero result has reported its error), and
 * writes the edit to OUT. */
typedef int (*EditSettingsMaker)(const Options *options, const WgxDocument *document, const WgxDocumentInfo *info,
                                 WgxEditSettings *settings, WgxEditFrame **frames);
int RunEdit(const Options *options, EditSettingsMaker make);
/* Every frame of count in order, values as written (calloc'd; NULL
 * without memory). */
WgxEditFrame *EveryFrame(unsigned count);

/* Frame lists "0-9,20,30-" (frame_list.c): the frames in the order given,
 * repeats kept. NULL, or what is wrong with text. */
typedef struct FrameList {
    unsigned *frames;
    unsigned count, capacity;
} FrameList;
const char *ParseFrameList(const WCHAR *text, unsigned frameCount, FrameList *list);
void FreeFrameList(FrameList *list);

/* ---- BMP files (bmp_file.c) ---------------------------------------------- */
/* Writes a packed DIB (the library's or the renderer's) as a BMP file
 * into the output's file; reports failures. */
int WriteBmp(OutputFile *output, HGLOBAL dib);
/* Reads a BMP file into a packed DIB in movable memory; reports failures. */
int ReadBmp(const InputFile *input, HGLOBAL *dib);

/* The animation side, through wingifx.dll (animation_commands.c):
 * to-bmp --composite, and from-bmp of several BMPs or with --delay/--loop. */
int CompositeToBmp(const Options *options, const InputFile *input);
int BmpsToAnimation(const Options *options);
/* The image number operand, checked against count images of the file
 * name (legacy: counted by wingif.dll, which reaches 1000). */
int ImageIndex(const WCHAR *text, const WCHAR *name, unsigned count, int legacy, int *index);
int LegacyImageIndex(const WCHAR *text, const InputFile *input, int *index);
/* Opens input through wingifx.dll; reports failures (info_command.c). */
int OpenDocument(const InputFile *input, WgxDocument **document, WgxDocumentInfo *info);

/* Parses an image number 0..max; 0 on a bad number. */
int ParseNumber(const WCHAR *text, long max, long *value);

#endif
