/*
 * wingif-cli: a command-line tool over wingif.dll and wingifx.dll.
 *
 *   wingif-cli COMMAND [OPTIONS] ARGUMENTS
 *   wingif-cli version | --version | -V
 *   wingif-cli help [COMMAND] | COMMAND --help
 *
 * Each command lives in a file of its own with its Command record (name,
 * operands, options, usage, help); this file lists them and dispatches.
 */
#include "cli.h"

#include <shellapi.h>
#include <string.h>
#include <wchar.h>

#include "wingif.h"

/* Turns a command line into the run of one command: main fetches it as UTF-16, Run picks a Command
   record from kCommands, ParseOptions checks the remaining arguments against that record, and the
   record's run function does the work. Its result travels back unchanged as the process's exit
   code, with the meanings this text prints. Help is built from the same records, so an entry in
   kCommands is enough for a command to be found, listed and explained. */
static const char kExitCodes[] =
    "Exit codes:\n"
    "  0  done\n"
    "  1  a file could not be read or written (missing, not a GIF, damaged,\n"
    "     exists already, in use, ...)\n"
    "  2  bad usage (command, option, argument or image number)\n"
    "  3  the clipboard could not be used or holds no image\n"
    "  4  not enough memory, or another failure\n";

/* Declared early because of a cycle: RunHelp reads kCommands, which points at the record that
   holds RunHelp. */
static int RunVersion(const Options *options);
static int RunHelp(const Options *options);

static const Command kVersionCommand = {"version", RunVersion, 0, 0, "", "version",
                                        "Prints the library's version (also: --version, -V).\n"};
static const Command kHelpCommand = {"help", RunHelp, 0, 1, "", "help [COMMAND]",
                                     "Prints the list of commands, or the help of one (also: COMMAND --help).\n"};

/* The commands, in the order --help lists them: one line each. */
static const Command *const kCommands[] = {
    &kInfoCommand,
    &kToBmpCommand,
    &kFramesCommand,
    &kFromBmpCommand,
    &kFromImagesCommand,
    &kToPngCommand,
    &kSetLoopCommand,
    &kSetDelayCommand,
    &kCommentCommand,
    &kPickCommand,
    &kDeleteCommand,
    &kOptimizeCommand,
    &kCropCommand,
    &kResizeCommand,
    &kCopyCommand,
    &kPasteCommand,
    &kVersionCommand,
    &kHelpCommand,
};
#define COMMAND_COUNT (int)(sizeof kCommands / sizeof kCommands[0])

static void PrintOverview(void) {
    CliPrint(OUT_STDOUT, "usage: wingif-cli COMMAND [OPTIONS] ARGUMENTS\n\nCommands:\n");
    for (int i = 0; i < COMMAND_COUNT; ++i) CliPrint(OUT_STDOUT, "  %s\n", kCommands[i]->usage);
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

/* Matches the exact name, case included, and reports an unknown one itself, so callers only have
   to return EXIT_USAGE. */
static const Command *FindCommand(const WCHAR *name) {
    for (int i = 0; i < COMMAND_COUNT; ++i)
        if (!strcmp(Utf8(name), kCommands[i]->name)) return kCommands[i];
    CliError("unknown command '%s' (see wingif-cli --help)", Utf8(name));
    return NULL;
}

static int RunVersion(const Options *options) {
    (void)options;
    char version[32];
    GetToviGIFFVersion(version, sizeof version);
    CliPrint(OUT_STDOUT, "wingif %s\n", version);
    return EXIT_OK;
}

static int RunHelp(const Options *options) {
    if (options->operandCount == 0) {
        PrintOverview();
        return EXIT_OK;
    }
    const Command *about = FindCommand(options->operands[0]);
    if (!about) return EXIT_USAGE;
    PrintCommandHelp(about);
    return EXIT_OK;
}

static int Run(int argc, WCHAR **argv) {
    if (argc < 2) return Usage(NULL, "no command given");
    const WCHAR *first = argv[1];
    /* These spellings are not names in kCommands, so they are answered before FindCommand would
       refuse them. RunVersion can be given NULL because it ignores its options. */
    if (!wcscmp(first, L"--version") || !wcscmp(first, L"-V"))
        return argc == 2 ? RunVersion(NULL) : Usage(NULL, "--version takes no arguments");
    if (!wcscmp(first, L"--help") || !wcscmp(first, L"-h")) {
        PrintOverview();
        return EXIT_OK;
    }
    const Command *command = FindCommand(first);
    if (!command) return EXIT_USAGE;
    Options options;
    InitOptions(&options);
    /* Leaves out the program's and the command's names: for 'wingif-cli help optimize' argc is 3
       and one argument is parsed. FreeOptions runs even when parsing fails, which works because
       InitOptions has cleared the operand pointer. */
    int rc = ParseOptions(command, argc - 2, argv + 2, &options);
    if (!rc && options.help) PrintCommandHelp(command);
    else if (!rc) rc = command->run(&options);
    FreeOptions(&options);
    return rc;
}

/* Takes the arguments from GetCommandLineW because main's own would come in the ANSI code page,
   which cannot hold every file name. Options keep pointers into argv, so it is freed only after
   Run returns. */
int main(void) {
    int argc = 0;
    WCHAR **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return EXIT_FAILURE_OTHER;
    int rc = Run(argc, argv);
    LocalFree(argv);
    return rc;
}
