/* The command line after the command's name: options from one table, the
 * rest operands (any number of them). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "cli.h"

/* Sorts the arguments after a command's name into operands and options and stores both in one
   Options. InitOptions must come first and FreeOptions last; between them ParseOptions walks the
   arguments once, looks up each option with FindOption among those the command admits, and calls
   its setter. A setter returns 0 for a bad value, which ParseOptions turns into a Usage message
   and EXIT_USAGE. Only the operand array is allocated: the strings stay in the caller's arguments,
   which must outlive the Options. */
int ParseNumber(const WCHAR *text, long max, long *value) {
    WCHAR *end = NULL;
    /* wcstol would skip a leading space and accept a sign, and it would read an empty text as 0. */
    if (!*text || *text == L'-' || *text == L'+' || *text == L' ') return 0;
    long n = wcstol(text, &end, 10);
    /* The number must reach the end of the text: "12x" stops at the x and is refused. A number too
       large for a long comes back as LONG_MAX, which is above the limits passed here. On failure
       *value is left alone. */
    if (*end || n < 0 || n > max) return 0;
    *value = n;
    return 1;
}

static int SetForce(Options *options, const WCHAR *value) {
    (void)value;
    options->force = 1;
    return 1;
}

static int SetJson(Options *options, const WCHAR *value) {
    (void)value;
    options->json = 1;
    return 1;
}

static int SetComposite(Options *options, const WCHAR *value) {
    (void)value;
    options->composite = 1;
    return 1;
}

static int SetRemove(Options *options, const WCHAR *value) {
    (void)value;
    options->remove = 1;
    return 1;
}

static int SetPng(Options *options, const WCHAR *value) {
    (void)value;
    options->png = 1;
    return 1;
}

static int SetDelays(Options *options, const WCHAR *value) {
    /* Keeps the pointer into the arguments; nothing is opened or checked at this point. */
    options->delays = value;
    return 1;
}

static int SetDelay(Options *options, const WCHAR *value) {
    long n;
    if (!ParseNumber(value, 65535, &n)) return 0;
    options->delayCs = (int)n;
    return 1;
}

/* The loop extension's count, as gifsicle and ImageMagick take it: 0 (or
 * "forever") loops forever, N plays N + 1 times; "none" writes no
 * extension (one play). */
static int SetLoop(Options *options, const WCHAR *value) {
    long n;
    /* A stored 0 means one play, so a typed 0 has to be translated: "0" and "forever" both store
       WGX_LOOP_FOREVER, "none" stores 0 and "5" stores 5. */
    if (!wcscmp(value, L"forever")) options->loop = WGX_LOOP_FOREVER;
    else if (!wcscmp(value, L"none")) options->loop = 0;
    else if (ParseNumber(value, 65535, &n)) options->loop = n == 0 ? WGX_LOOP_FOREVER : (int)n;
    else return 0;
    return 1;
}

/* A number of 0..max for one of the animation writer's settings. */
static int SetWriterNumber(const WCHAR *value, long min, long max, unsigned *field, Options *options) {
    long n;
    /* ParseNumber knows only the upper limit, so the lower one is tested here: --quality 0 parses
       as a number and then fails against 1. */
    if (!ParseNumber(value, max, &n) || n < min) return 0;
    *field = (unsigned)n;
    /* Notes that a writer setting was given at all; the field alone cannot tell, since --threads 0
       leaves it as InitOptions did. */
    options->writerOptions = 1;
    return 1;
}

static int SetQuality(Options *options, const WCHAR *value) { return SetWriterNumber(value, 1, 100, &options->quality, options); }
static int SetColours(Options *options, const WCHAR *value) { return SetWriterNumber(value, 2, 256, &options->colours, options); }
static int SetThreads(Options *options, const WCHAR *value) { return SetWriterNumber(value, 0, 64, &options->threads, options); }

static int SetMaxBytes(Options *options, const WCHAR *value) {
    WCHAR *end = NULL;
    /* wcstoull accepts leading blanks and signs, even a minus, so the first character has to be a
       digit. */
    if (!*value || *value < L'0' || *value > L'9') return 0;
    unsigned long long n = wcstoull(value, &end, 10);
    /* One suffix is consumed, in steps of 1024: "2M" becomes 2097152. In "10KB" the B is left over
       and the test below refuses it, as it does a size of 0. */
    if (*end == L'k' || *end == L'K') n *= 1024, ++end;
    else if (*end == L'm' || *end == L'M') n *= 1024 * 1024, ++end;
    if (*end || n == 0) return 0;
    options->maxBytes = n;
    options->writerOptions = 1;
    return 1;
}

static int SetDither(Options *options, const WCHAR *value) {
    if (!wcscmp(value, L"none")) options->ditherFlags = 0;
    else if (!wcscmp(value, L"diffusion")) options->ditherFlags = WGX_WRITE_DITHER;
    else if (!wcscmp(value, L"ordered")) options->ditherFlags = WGX_WRITE_ORDERED_DITHER;
    else return 0;
    /* Set for "none" too, so that choosing no dithering still counts as a writer option. */
    options->writerOptions = 1;
    return 1;
}

typedef struct Option {
    char letter;            /* as Command.options lists it */
    const WCHAR *name;      /* --name */
    const WCHAR *shortName; /* -x, or NULL */
    int takesValue;
    int (*set)(Options *options, const WCHAR *value); /* 0: a bad value */
    const char *badValue;   /* the message for a missing or bad value */
} Option;

/* The letters are matched against Command.options and are never typed by the user, so they must be
   unique, case included: l is --loop, L is --delays. Entries without a value can have a NULL
   message because their setters always return 1. */
static const Option kOptions[] = {
    {'f', L"--force", L"-f", 0, SetForce, NULL},
    {'j', L"--json", NULL, 0, SetJson, NULL},
    {'c', L"--composite", NULL, 0, SetComposite, NULL},
    {'r', L"--remove", NULL, 0, SetRemove, NULL},
    {'p', L"--png", NULL, 0, SetPng, NULL},
    {'L', L"--delays", NULL, 1, SetDelays, "--delays takes the file of delays that frames writes"},
    {'d', L"--delay", NULL, 1, SetDelay, "--delay takes hundredths of a second, 0 to 65535"},
    {'l', L"--loop", NULL, 1, SetLoop, "--loop takes a loop count 0 to 65535 (0: forever), 'forever' or 'none'"},
    {'q', L"--quality", NULL, 1, SetQuality, "--quality takes 1 to 100"},
    {'n', L"--colors", NULL, 1, SetColours, "--colors takes 2 to 256"},
    {'t', L"--threads", NULL, 1, SetThreads, "--threads takes 0 (every processor) to 64"},
    {'b', L"--max-bytes", NULL, 1, SetMaxBytes, "--max-bytes takes a size in bytes (K and M suffixes)"},
    {'D', L"--dither", NULL, 1, SetDither, "--dither takes none, diffusion or ordered"},
};

/* Options the command does not list are passed over, so one that belongs to another command is
   reported as unknown. Names match whole: "--quality=80" is not found, since the value is a
   separate argument. */
static const Option *FindOption(const Command *command, const WCHAR *text) {
    for (size_t i = 0; i < sizeof kOptions / sizeof kOptions[0]; ++i) {
        const Option *option = &kOptions[i];
        if (!strchr(command->options, option->letter)) continue;
        if (!wcscmp(text, option->name) || (option->shortName && !wcscmp(text, option->shortName))) return option;
    }
    return NULL;
}

/* Returns EXIT_USAGE so that a caller can report and leave in one statement. With a command the
   message shows its usage line, with NULL it points to the general help. */
int Usage(const Command *command, const char *problem) {
    if (command)
        CliError("%s: %s (usage: wingif-cli %s)", command->name, problem, command->usage);
    else
        CliError("%s (see wingif-cli --help)", problem);
    return EXIT_USAGE;
}

void InitOptions(Options *options) {
    memset(options, 0, sizeof *options);
    /* Zero is a real choice for the delay and the loop count, so "not given" needs a value that no
       setter stores for them. */
    options->delayCs = -1;
    options->loop = LOOP_NOT_GIVEN;
}

int ParseOptions(const Command *command, int count, WCHAR **arguments, Options *options) {
    /* Every argument may be an operand: room for all of them. */
    options->operands = (const WCHAR **)malloc(((size_t)count + 1) * sizeof *options->operands);
    if (!options->operands) {
        CliError("not enough memory");
        return EXIT_FAILURE_OTHER;
    }
    int operandsOnly = 0;
    for (int i = 0; i < count; ++i) {
        const WCHAR *a = arguments[i];
        /* A lone "-" is an operand, as it names standard input or output, and after "--" so is
           everything else, which lets a file name begin with a dash. */
        if (operandsOnly || a[0] != L'-' || a[1] == 0) {
            options->operands[options->operandCount++] = a;
        } else if (!wcscmp(a, L"--")) {
            operandsOnly = 1;
        } else if (!wcscmp(a, L"--help") || !wcscmp(a, L"-h")) {
            options->help = 1;
            /* Returns before the operand counts are checked, so COMMAND --help works without
               operands. A bad option that stands before it is still reported. */
            return EXIT_OK;
        } else {
            const Option *option = FindOption(command, a);
            if (!option) {
                char problem[300];
                snprintf(problem, sizeof problem, "unknown option '%s'", Utf8(a));
                return Usage(command, problem);
            }
            const WCHAR *value = NULL;
            if (option->takesValue) {
                /* The next argument is taken as the value even if it begins with a dash. The index
                   moves past it, so it is not read again as an operand. */
                if (i + 1 >= count) return Usage(command, option->badValue);
                value = arguments[++i];
            }
            if (!option->set(options, value)) return Usage(command, option->badValue);
        }
    }
    /* Counted only after the loop, because options and operands may be mixed in any order. */
    if (options->operandCount < command->minOperands) return Usage(command, "missing arguments");
    if (command->maxOperands != ANY_NUMBER && options->operandCount > command->maxOperands)
        return Usage(command, "too many arguments");
    return EXIT_OK;
}

/* Frees the array but not the strings in it. Clearing the pointer makes a second call harmless. */
void FreeOptions(Options *options) {
    free(options->operands);
    options->operands = NULL;
}
