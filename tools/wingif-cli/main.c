/*
 * wingif-cli: a command-line tool over wingif.dll and wingifx.dll.
 *
 *   wingif-cli info [--json] FILE
 *   wingif-cli to-bmp [--composite] FILE [INDEX] OUT.bmp
 *   wingif-cli frames FILE OUTDIR
 *   wingif-cli from-bmp [--delay CS] [--loop N] IN.bmp... OUT.gif
 *   wingif-cli set-loop IN OUT N|forever|none
 *   wingif-cli set-delay IN OUT CS [FRAMES]
 *   wingif-cli comment IN OUT TEXT|--remove
 *   wingif-cli pick IN OUT FRAMES / delete IN OUT FRAMES
 *   wingif-cli copy FILE [INDEX]
 *   wingif-cli paste OUT.gif
 *   wingif-cli version | --version | -V
 *   wingif-cli help [COMMAND] | COMMAND --help
 */
#include "cli.h"

#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "wingif.h"

static const char kExitCodes[] =
    "Exit codes:\n"
    "  0  done\n"
    "  1  a file could not be read or written (missing, not a GIF, damaged,\n"
    "     exists already, in use, ...)\n"
    "  2  bad usage (command, option, argument or image number)\n"
    "  3  the clipboard could not be used or holds no image\n"
    "  4  not enough memory, or another failure\n";

typedef struct Command {
    const char *name;
    int (*run)(const Options *options);
    int minOperands, maxOperands;
    const char *options; /* the options it takes, as letters: f force, j json, c composite, d delay, l loop, r remove */
    const char *usage;
    const char *help;
} Command;

static const Command kCommands[] = {
    {"info", CommandInfo, 1, 1, "j", "info [--json] FILE",
     "Describes FILE: the logical screen, the loop count, the comments and every\n"
     "image (size, position, colour table, interlacing, delay, disposal,\n"
     "transparent index). A file of more than 1000 images says how many it holds.\n"
     "\n"
     "  --json   the same as one JSON object, for scripts\n"},
    {"to-bmp", CommandToBmp, 2, 3, "fc", "to-bmp [--composite] [--force] FILE [INDEX] OUT.bmp",
     "Writes image INDEX (default 0) of FILE as a BMP file: the image itself with\n"
     "its colour table, as wingif.dll loads it.\n"
     "\n"
     "  --composite  the frame as a web browser shows it instead: the whole\n"
     "               canvas after frames 0..INDEX, as a 32-bit BMP with alpha\n"
     "  -f, --force  replace OUT.bmp if it exists\n"},
    {"frames", CommandFrames, 2, 2, "f", "frames [--force] FILE OUTDIR",
     "Writes every frame of FILE as a web browser shows it (composited, 32-bit\n"
     "BMP with alpha) into OUTDIR, which must exist: frame-0000.bmp,\n"
     "frame-0001.bmp, ...\n"
     "\n"
     "  -f, --force  replace frame files that exist\n"},
    {"from-bmp", CommandFromBmp, 2, 63, "fdl", "from-bmp [--delay CS] [--loop N] [--force] IN.bmp... OUT.gif",
     "Writes one BMP file (1 to 32 bits a pixel) as a GIF file, or several BMP\n"
     "files of one size as the frames of an animated GIF.\n"
     "\n"
     "  --delay CS   each frame's delay in hundredths of a second (default 10)\n"
     "  --loop N     the loop count: N plays N + 1 times, 0 or 'forever' (the\n"
     "               default) loops forever, 'none' writes no loop (one play)\n"
     "  -f, --force  replace OUT.gif if it exists\n"},
    {"set-loop", CommandSetLoop, 3, 3, "f", "set-loop [--force] IN OUT N|forever|none",
     "Writes IN with another loop count as OUT, every other byte as it is: N\n"
     "plays N + 1 times, 0 or 'forever' loops forever, 'none' removes the loop\n"
     "extension (one play).\n"
     "\n"
     "  -f, --force  replace OUT if it exists\n"},
    {"set-delay", CommandSetDelay, 3, 4, "f", "set-delay [--force] IN OUT CS [FRAMES]",
     "Writes IN with the delay of every frame, or of FRAMES (like 0-9,20,30-),\n"
     "set to CS hundredths of a second as OUT; only those bytes change.\n"
     "\n"
     "  -f, --force  replace OUT if it exists\n"},
    {"comment", CommandComment, 2, 3, "fr", "comment [--force] IN OUT TEXT|--remove",
     "Writes IN as OUT with the comment TEXT added after the colour table, or\n"
     "with its comments removed (--remove).\n"
     "\n"
     "  -f, --force  replace OUT if it exists\n"},
    {"pick", CommandPick, 3, 3, "f", "pick [--force] IN OUT FRAMES",
     "Writes the frames FRAMES of IN (like 0-9,20,30-; in the order given,\n"
     "repeats allowed) as OUT. Frames that show as they did keep their image\n"
     "data byte for byte; a frame now drawn over something else is re-encoded.\n"
     "\n"
     "  -f, --force  replace OUT if it exists\n"},
    {"delete", CommandDelete, 3, 3, "f", "delete [--force] IN OUT FRAMES",
     "Writes IN without the frames FRAMES (like 0-9,20,30-) as OUT, as pick does.\n"
     "\n"
     "  -f, --force  replace OUT if it exists\n"},
    {"copy", CommandCopy, 1, 2, "", "copy FILE [INDEX]",
     "Puts image INDEX (default 0) of FILE onto the clipboard as a bitmap.\n"},
    {"paste", CommandPaste, 1, 1, "f", "paste [--force] OUT.gif",
     "Writes the clipboard's bitmap or DIB as a GIF file.\n"
     "\n"
     "  -f, --force  replace OUT.gif if it exists\n"},
    {"version", NULL, 0, 0, "", "version",
     "Prints the library's version (also: --version, -V).\n"},
    {"help", NULL, 0, 1, "", "help [COMMAND]",
     "Prints the list of commands, or the help of one (also: COMMAND --help).\n"},
};
#define COMMAND_COUNT (int)(sizeof kCommands / sizeof kCommands[0])

static void PrintOverview(void) {
    CliPrint(OUT_STDOUT, "usage: wingif-cli COMMAND [OPTIONS] ARGUMENTS\n\nCommands:\n");
    for (int i = 0; i < COMMAND_COUNT; ++i) CliPrint(OUT_STDOUT, "  %s\n", kCommands[i].usage);
    CliPrint(OUT_STDOUT,
             "\n"
             "FILE or IN.bmp '-' reads standard input; OUT '-' writes standard output.\n"
             "Outputs are never overwritten without --force, and a failed command\n"
             "leaves no partial file. 'wingif-cli help COMMAND' explains one command.\n"
             "\n%s",
             kExitCodes);
}

static void PrintCommandHelp(const Command *command) {
    CliPrint(OUT_STDOUT, "usage: wingif-cli %s\n\n%s\n%s", command->usage, command->help, kExitCodes);
}

static const Command *FindCommand(const WCHAR *name) {
    for (int i = 0; i < COMMAND_COUNT; ++i)
        if (!strcmp(Utf8(name), kCommands[i].name)) return &kCommands[i];
    return NULL;
}

static int Usage(const Command *command, const char *problem) {
    if (command)
        CliError("%s: %s (usage: wingif-cli %s)", command->name, problem, command->usage);
    else
        CliError("%s (see wingif-cli --help)", problem);
    return EXIT_USAGE;
}

static int PrintVersion(void) {
    char version[32];
    GetToviGIFFVersion(version, sizeof version);
    CliPrint(OUT_STDOUT, "wingif %s\n", version);
    return EXIT_OK;
}

int ParseNumber(const WCHAR *text, long max, long *value) {
    WCHAR *end = NULL;
    if (!*text || *text == L'-' || *text == L'+' || *text == L' ') return 0;
    long n = wcstol(text, &end, 10);
    if (*end || n < 0 || n > max) return 0;
    *value = n;
    return 1;
}

static int Takes(const Command *command, char option) { return strchr(command->options, option) != NULL; }

static int Run(int argc, WCHAR **argv) {
    if (argc < 2) return Usage(NULL, "no command given");
    const WCHAR *first = argv[1];
    if (!wcscmp(first, L"--version") || !wcscmp(first, L"-V")) return argc == 2 ? PrintVersion() : Usage(NULL, "--version takes no arguments");
    if (!wcscmp(first, L"--help") || !wcscmp(first, L"-h")) {
        PrintOverview();
        return EXIT_OK;
    }
    const Command *command = FindCommand(first);
    if (!command) {
        CliError("unknown command '%s' (see wingif-cli --help)", Utf8(first));
        return EXIT_USAGE;
    }

    Options options;
    memset(&options, 0, sizeof options);
    options.delayCs = -1;
    options.loop = -2;
    int operandsOnly = 0;
    for (int i = 2; i < argc; ++i) {
        const WCHAR *a = argv[i];
        if (operandsOnly || a[0] != L'-' || a[1] == 0) {
            if (options.operandCount == (int)(sizeof options.operands / sizeof options.operands[0]))
                return Usage(command, "too many arguments");
            options.operands[options.operandCount++] = a;
            continue;
        }
        if (!wcscmp(a, L"--")) {
            operandsOnly = 1;
        } else if (!wcscmp(a, L"--help") || !wcscmp(a, L"-h")) {
            PrintCommandHelp(command);
            return EXIT_OK;
        } else if ((!wcscmp(a, L"--force") || !wcscmp(a, L"-f")) && Takes(command, 'f')) {
            options.force = 1;
        } else if (!wcscmp(a, L"--remove") && Takes(command, 'r')) {
            options.remove = 1;
        } else if (!wcscmp(a, L"--json") && Takes(command, 'j')) {
            options.json = 1;
        } else if (!wcscmp(a, L"--composite") && Takes(command, 'c')) {
            options.composite = 1;
        } else if (!wcscmp(a, L"--delay") && Takes(command, 'd')) {
            long value;
            if (i + 1 >= argc || !ParseNumber(argv[++i], 65535, &value))
                return Usage(command, "--delay takes hundredths of a second, 0 to 65535");
            options.delayCs = (int)value;
        } else if (!wcscmp(a, L"--loop") && Takes(command, 'l')) {
            long value;
            /* The loop extension's count, as gifsicle and ImageMagick take
             * it: 0 (or "forever") loops forever, N plays N + 1 times;
             * "none" writes no extension (one play). */
            if (i + 1 < argc && !wcscmp(argv[i + 1], L"forever")) {
                options.loop = WGX_LOOP_FOREVER;
                ++i;
            } else if (i + 1 < argc && !wcscmp(argv[i + 1], L"none")) {
                options.loop = 0;
                ++i;
            } else if (i + 1 >= argc || !ParseNumber(argv[++i], 65535, &value)) {
                return Usage(command, "--loop takes a loop count 0 to 65535 (0: forever), 'forever' or 'none'");
            } else {
                options.loop = value == 0 ? WGX_LOOP_FOREVER : (int)value;
            }
        } else {
            char problem[300];
            snprintf(problem, sizeof problem, "unknown option '%s'", Utf8(a));
            return Usage(command, problem);
        }
    }
    if (options.operandCount < command->minOperands) return Usage(command, "missing arguments");
    if (options.operandCount > command->maxOperands) return Usage(command, "too many arguments");

    if (!strcmp(command->name, "version")) return PrintVersion();
    if (!strcmp(command->name, "help")) {
        if (options.operandCount == 0) {
            PrintOverview();
            return EXIT_OK;
        }
        const Command *about = FindCommand(options.operands[0]);
        if (!about) {
            CliError("unknown command '%s' (see wingif-cli --help)", Utf8(options.operands[0]));
            return EXIT_USAGE;
        }
        PrintCommandHelp(about);
        return EXIT_OK;
    }
    return command->run(&options);
}

int main(void) {
    int argc = 0;
    WCHAR **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return EXIT_FAILURE_OTHER;
    int rc = Run(argc, argv);
    LocalFree(argv);
    return rc;
}
