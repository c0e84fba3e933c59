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

/* ---- the command line (options.c) ---------------------------------------- */
#define LOOP_NOT_GIVEN -2 /* Options.loop when --loop is absent */
typedef struct Options {
    int help;
    int force;
    int json;
    int composite;
    int delayCs;      /* -1 when not given */
    int loop;         /* LOOP_NOT_GIVEN, else the writer's repetitionCount (-1 forever, 0 no loop) */
    const WCHAR **operands; /* the arguments that are not options, in order */
    int operandCount;
} Options;

#define ANY_NUMBER -1
/* A command: what it takes and what runs it. Each lives in the file of
 * the command; main.c lists them. */
typedef struct Command {
    const char *name;
    int (*run)(const Options *options);
    int minOperands, maxOperands; /* maxOperands ANY_NUMBER: no limit */
    const char *options;          /* the letters of the options it takes (options.c's table) */
    const char *usage;
    const char *help;
} Command;

extern const Command kInfoCommand;     /* info_command.c */
extern const Command kToBmpCommand;    /* image_commands.c */
extern const Command kFramesCommand;   /* frames_command.c */
extern const Command kFromBmpCommand;  /* from_bmp_command.c */
extern const Command kCopyCommand;     /* clipboard_commands.c */
extern const Command kPasteCommand;    /* clipboard_commands.c */

void InitOptions(Options *options);
/* Reads count arguments into options; EXIT_OK (options->help set when
 * --help came), else reports the problem and returns EXIT_USAGE. */
int ParseOptions(const Command *command, int count, WCHAR **arguments, Options *options);
void FreeOptions(Options *options);
/* Reports a usage problem (of command, or of the command line when NULL)
 * and returns EXIT_USAGE. */
int Usage(const Command *command, const char *problem);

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
/* Opens input with a renderer of its frames; reports failures. */
int OpenRendering(const InputFile *input, WgxDocument **document, WgxDocumentInfo *info, WgxRenderer **renderer);
/* Renders frame of the document named name and writes it as a BMP with
 * alpha into output; reports failures. */
int WriteCompositeFrame(WgxRenderer *renderer, const WgxDocumentInfo *info, unsigned frame, const WCHAR *name,
                        OutputFile *output);
/* The image number operand, checked against count images of the file
 * name (legacy: counted by wingif.dll, which reaches 1000). */
int ImageIndex(const WCHAR *text, const WCHAR *name, unsigned count, int legacy, int *index);
int LegacyImageIndex(const WCHAR *text, const InputFile *input, int *index);
/* Opens input through wingifx.dll; reports failures (info_command.c). */
int OpenDocument(const InputFile *input, WgxDocument **document, WgxDocumentInfo *info);

/* Parses a number 0..max; 0 on a bad number (options.c). */
int ParseNumber(const WCHAR *text, long max, long *value);

#endif
