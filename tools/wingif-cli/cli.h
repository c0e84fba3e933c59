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

/* The length of the valid UTF-8 sequence at text (1..4), or 0 with *bad
 * the number of bytes (1..3) that one U+FFFD replaces (utf8.c). */
size_t Utf8Sequence(const unsigned char *text, size_t available, size_t *bad);
/* A JSON string of length bytes of text on stdout (json_writer.c). */
void PrintJsonString(const char *text, size_t length);

/* ---- file errors (file_errors.c) ---------------------------------------- */
/* FileCause (../common/file_cause.h) gives the system's reason in words. */
/* Reports "wingif-cli: PATH: CAUSE" and returns EXIT_FILE. */
int FileError(const WCHAR *path, const char *cause);
/* Checks that path can be opened for reading; on failure reports why and
 * returns EXIT_FILE, else EXIT_OK. */
int CheckReadable(const WCHAR *path);
/* A save by wingif.dll into path for output that failed with code,
 * reported with the system's reason when there is one. */
struct OutputFile;
int SaveFailure(const struct OutputFile *output, const WCHAR *path, int code);
/* The message of a failure of wingif.dll on path, with its exit code. */
int LibraryFailure(const WCHAR *path, int code);

/* ---- input files (files.c) ----------------------------------------------
 * "-" names standard input, which is copied to a temporary file first (the
 * libraries read by path). */
typedef struct InputFile {
    const WCHAR *name; /* as given, for messages */
    WCHAR *path;       /* what to read */
    int temporary;
} InputFile;
int OpenInput(const WCHAR *name, InputFile *input);
void CloseInput(InputFile *input);
/* Reads all of path into a new movable block of at most limit bytes; 0 or
 * the system's error (ERROR_FILE_TOO_LARGE past limit). */
DWORD ReadWholeFile(const WCHAR *path, DWORD limit, HGLOBAL *block, DWORD *size);
/* A path joined from a folder and a name, malloc'd. */
WCHAR *JoinPath(const WCHAR *folder, const WCHAR *name);

/* Input names where an operand @LIST stands for the lines of the file LIST
 * (input_list.c). */
typedef struct NameList {
    const WCHAR **names;
    int count, capacity;
    WCHAR **texts; /* the lists' texts, which names point into */
    int textCount;
} NameList;
/* Reports failures. */
int ExpandInputList(const WCHAR *const *operands, int count, NameList *list);
void FreeNameList(NameList *list);

/* ---- output files (output_file.c, output_format.c) ------------------------
 * "-" names standard output. An output is written under a temporary name
 * beside it, marked for deletion until it is renamed when complete: a
 * failure never leaves a partial file under the name nor a temporary
 * beside it, and neither does a killed process, except while a library
 * writes the temporary itself (SaveOutput), before it can be marked. */
typedef enum OutputFormat { FORMAT_BMP, FORMAT_GIF, FORMAT_PNG, FORMAT_JPEG, FORMAT_TIFF, FORMAT_WEBP, FORMAT_TEXT } OutputFormat;
/* Refuses (EXIT_USAGE, reported) a name whose extension is another
 * format's than written. */
int CheckOutputFormat(const WCHAR *name, OutputFormat written);

typedef struct OutputFile {
    const WCHAR *name; /* as given, for messages */
    WCHAR *folder;     /* where the temporary goes */
    WCHAR *path;       /* the temporary, once there is one */
    HANDLE file;       /* the temporary, open and marked for deletion */
    int toStdout;
    int force;
    int renamed;
} OutputFile;
/* Checks the name (its format, folder exists, not a directory, absent
 * unless force); creates nothing. */
int BeginOutput(const WCHAR *name, int force, OutputFormat format, OutputFile *output);
/* Writes count parts after what was written before (the first call creates
 * the temporary); reports failures. */
int WriteOutput(OutputFile *output, const void *const *parts, const DWORD *sizes, int count);
/* A library writes the output itself: save creates the file at path (which
 * does not exist) and reports its own failures, returning an exit code.
 * With SAVE_BARE_NAME, path is the file's bare name in its folder made
 * current for the call (for wingif.dll, which takes paths of up to 149
 * characters; save must then open nothing else by a relative name). */
typedef int (*SaveFunction)(const WCHAR *path, const OutputFile *output, void *context);
enum { SAVE_FULL_PATH, SAVE_BARE_NAME };
int SaveOutput(OutputFile *output, int pathForm, SaveFunction save, void *context);
/* Gives the temporary its name (or copies it to standard output), then
 * releases it as AbandonOutput does. */
int CommitOutput(OutputFile *output);
/* Closes and deletes the temporary. */
void AbandonOutput(OutputFile *output);

/* ---- the command line (options.c) ---------------------------------------- */
#define LOOP_NOT_GIVEN -2 /* Options.loop when --loop is absent */
typedef struct Options {
    int help;
    int force;
    int json;
    int composite;
    int delayCs;      /* -1 when not given */
    int loop;         /* LOOP_NOT_GIVEN, else the writer's repetitionCount (-1 forever, 0 no loop) */
    int remove;       /* comment --remove */
    int png;          /* frames --png */
    const WCHAR *delays; /* from-images --delays FILE, or NULL */
    /* The animation writer's settings (0: its defaults) */
    unsigned quality;        /* --quality 1..100 */
    unsigned colours;        /* --colors 2..256 */
    unsigned threads;        /* --threads, 0 the machine's processors */
    unsigned long long maxBytes; /* --max-bytes */
    unsigned ditherFlags;    /* --dither: WGX_WRITE_DITHER, WGX_WRITE_ORDERED_DITHER or 0 */
    int writerOptions;       /* any of those given: the animation writer writes */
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
extern const Command kSetLoopCommand;  /* loop_command.c */
extern const Command kSetDelayCommand; /* delay_command.c */
extern const Command kCommentCommand;  /* comment_command.c */
extern const Command kPickCommand;     /* pick_command.c */
extern const Command kDeleteCommand;   /* pick_command.c */
extern const Command kToPngCommand;    /* to_png_command.c */
extern const Command kOptimizeCommand; /* optimize_command.c */
extern const Command kCropCommand;     /* crop_command.c */
extern const Command kResizeCommand;   /* resize_command.c */
extern const Command kFromImagesCommand; /* from_images_command.c */

void InitOptions(Options *options);
/* Reads count arguments into options; EXIT_OK (options->help set when
 * --help came), else reports the problem and returns EXIT_USAGE. */
int ParseOptions(const Command *command, int count, WCHAR **arguments, Options *options);
void FreeOptions(Options *options);
/* Reports a usage problem (of command, or of the command line when NULL)
 * and returns EXIT_USAGE. */
int Usage(const Command *command, const char *problem);

/* ---- editing (edit_command.c) --------------------------------------------
 * The editing commands take IN OUT first. RunEdit opens IN, has the
 * command make its settings (frames: a malloc'd array it points settings
 * at, freed by RunEdit; a non-zero result has reported its error), and
 * writes the edit to OUT. */
typedef int (*EditSettingsMaker)(const Options *options, const WgxDocument *document, const WgxDocumentInfo *info,
                                 WgxEditSettings *settings, WgxEditFrame **frames);
int RunEdit(const Options *options, EditSettingsMaker make);
/* The writer's options (--quality, --colors, --threads, --max-bytes,
 * --dither) into settings (reencode_settings.c). */
void ApplyWriterOptions(const Options *options, WgxEditSettings *settings);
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

/* ---- pictures through Windows' codecs (wic_codecs.c) ----------------------
 * Any picture Windows reads (PNG, JPEG, BMP, GIF's first frame, TIFF, ...)
 * as top-down BGRA with straight alpha (malloc'd), and BGRA as a PNG file's
 * bytes in a movable block of the caller's. Both report failures. */
int DecodePicture(const InputFile *input, BYTE **pixels, unsigned *width, unsigned *height);
int EncodePng(const BYTE *pixels, ptrdiff_t stride, unsigned width, unsigned height, HGLOBAL *png, DWORD *size);
/* A read-only view of frame rendered (WgxRenderFrameView); reports
 * failures (animation_commands.c). */
int RenderView(WgxRenderer *renderer, unsigned frame, const WCHAR *name, const void **pixels, ptrdiff_t *stride);
/* Renders frame as WriteCompositeFrame does, as a PNG (to_png_command.c). */
int WriteCompositePng(WgxRenderer *renderer, const WgxDocumentInfo *info, unsigned frame, const WCHAR *name,
                      OutputFile *output);

/* ---- BMP files (bmp_file.c) ---------------------------------------------- */
/* The largest BMP file read or written. */
#define BMP_MAX_BYTES 0x40000000u
/* Writes a packed DIB (the library's or the renderer's) as a BMP file
 * into the output's file; reports failures. */
int WriteBmp(OutputFile *output, HGLOBAL dib);
/* Reads a BMP file into a packed DIB in movable memory; reports failures. */
int ReadBmp(const InputFile *input, HGLOBAL *dib);

/* The animation side, through wingifx.dll (animation_commands.c):
 * to-bmp --composite and frames. */
int CompositeToBmp(const Options *options, const InputFile *input);
/* count BMPs (the first read already when firstDib is not NULL) as the
 * frames of an animation into output (animation_writer_command.c). */
int BmpsToAnimation(const Options *options, const WCHAR *const *inputs, int count, HGLOBAL firstDib, OutputFile *output);
/* count pictures of any format Windows reads, with their delays (or
 * NULL: --delay's), as the frames of an animation into output. */
int PicturesToAnimation(const Options *options, const WCHAR *const *inputs, int count, const unsigned *delays,
                        OutputFile *output);
/* A 32-bit DIB with an alpha mask and a pixel the writer makes transparent. */
int DibHasTransparency(HGLOBAL dib);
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
