/* copy and paste through wingif.dll's clipboard exports. */
#include "cli.h"
#include "wingif.h"

/* Copies a GIF image to the clipboard and saves the clipboard's image as a GIF, both through
   wingif.dll. In both directions a failed call's code comes here first: GIF_ERR_COLOR is reported
   and becomes EXIT_CLIPBOARD, while EXIT_OK means the code is not the clipboard's and the caller
   must report it. For those codes nothing is called here, so the thread's last error is still
   there for LibraryFailure or SaveFailure to read. */
static int ClipboardFailure(const char *what, int code) {
    if (code == GIF_ERR_COLOR) {
        CliError("%s: the clipboard could not be used (no display, held by another program, or no image on it)", what);
        return EXIT_CLIPBOARD;
    }
    return EXIT_OK;
}

static int CommandCopy(const Options *options) {
    InputFile input;
    int rc = OpenInput(options->operands[0], &input);
    if (rc) return rc;
    int index = 0;
    if (options->operandCount == 2) rc = LegacyImageIndex(options->operands[1], &input, &index);
    if (!rc) {
        int error = 0;
        if (!PutGIFToClipboardW(NULL, 0, input.path, &error, index)) {
            rc = ClipboardFailure("copy", error);
            if (!rc) rc = LibraryFailure(input.name, error);
        }
    }
    /* The library reads input.path, which may be a temporary copy of standard input, so it is
       released only after the call and its error report. */
    CloseInput(&input);
    return rc;
}

/* Saves the clipboard's image at path (a SaveFunction). */
static int SaveClipboard(const WCHAR *path, const OutputFile *output, void *context) {
    (void)context;
    int error = 0;
    if (SaveGIFFileFromClipboardW(path, &error, 0)) return EXIT_OK;
    int rc = ClipboardFailure("paste", error);
    if (!rc) rc = SaveFailure(output, path, error);
    return rc;
}

static int CommandPaste(const Options *options) {
    OutputFile output;
    int rc = BeginOutput(options->operands[0], options->force, FORMAT_GIF, &output);
    if (rc) return rc;
    /* The bare name keeps a deep folder from using up the 149 characters wingif.dll takes. */
    rc = SaveOutput(&output, SAVE_BARE_NAME, SaveClipboard, NULL);
    return rc ? (AbandonOutput(&output), rc) : CommitOutput(&output);
}

const Command kCopyCommand = {"copy", CommandCopy, 1, 2, "", "copy FILE [INDEX]",
                              "Puts image INDEX (default 0) of FILE onto the clipboard as a bitmap.\n"};

const Command kPasteCommand = {"paste", CommandPaste, 1, 1, "f", "paste [--force] OUT.gif",
                               "Writes the clipboard's bitmap or DIB as a GIF file.\n"
                               "\n"
                               "  -f, --force  replace OUT.gif if it exists\n"};
