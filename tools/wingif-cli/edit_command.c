/* What the editing commands share: IN opened through wingifx.dll, the
 * command's settings made from the document, and the edit written to
 * OUT under a temporary name (wingifx.dll's own, then the output's). */
#include <stdlib.h>
#include <string.h>

#include "cli.h"
#include "document_cause.h"

/* Runs an editing command from start to finish: RunEdit opens IN, lets the command's callback fill
   the settings, and writes the result through SaveOutput, which calls SaveEdit with the path to
   create. rc carries the first failure, and the steps before the clean-up go on only while it is
   0. A failed edit is reported here, where only WGX_IO_ERROR uses the system's error; its cause is
   looked up on the path written, but the message names the output as given. */
static int EditFailure(const OutputFile *output, const WCHAR *path, WgxStatus status, DWORD systemError) {
    if (status == WGX_IO_ERROR) return FileError(output->name, FileCause(path, systemError));
    CliError("%s: %s", Utf8(output->name), WgxStatusMessage(status));
    return status == WGX_NO_MEMORY ? EXIT_FAILURE_OTHER : EXIT_FILE;
}

/* Carries SaveEdit's arguments through SaveOutput's untyped context; both pointers are borrowed
   from RunEdit, which keeps them alive until the save is over. */
typedef struct Edit {
    const WgxDocument *document;
    const WgxEditSettings *settings;
} Edit;

static int SaveEdit(const WCHAR *path, const OutputFile *output, void *context) {
    const Edit *edit = (const Edit *)context;
    DWORD systemError = 0;
    WgxStatus status = WgxEditToFileW(edit->document, edit->settings, path, &systemError);
    return status == WGX_OK ? EXIT_OK : EditFailure(output, path, status, systemError);
}

int RunEdit(const Options *options, EditSettingsMaker make) {
    InputFile input;
    int rc = OpenInput(options->operands[0], &input);
    if (rc) return rc;
    WgxDocument *document = NULL;
    WgxDocumentInfo info;
    rc = OpenDocument(&input, &document, &info);
    WgxEditSettings settings;
    memset(&settings, 0, sizeof settings);
    settings.structSize = sizeof settings;
    WgxEditFrame *frames = NULL;
    if (!rc && info.frameCount == 0) {
        CliError("%s: %s", Utf8(input.name), WgxStatusMessage(WGX_NO_FRAMES));
        rc = EXIT_FILE;
    }
    /* Comes before BeginOutput, so a bad argument is reported before OUT is even checked. */
    if (!rc) rc = make(options, document, &info, &settings, &frames);
    if (!rc) {
        OutputFile output;
        rc = BeginOutput(options->operands[1], options->force, FORMAT_GIF, &output);
        Edit edit = {document, &settings};
        if (!rc) rc = SaveOutput(&output, SAVE_FULL_PATH, SaveEdit, &edit);
        if (!rc) rc = CommitOutput(&output);
        else AbandonOutput(&output);
    }
    /* settings.frames may point at this array, so it is freed only after the save; it is still
       NULL when the command made none. */
    free(frames);
    WgxCloseDocument(document);
    CloseInput(&input);
    return rc;
}

WgxEditFrame *EveryFrame(unsigned count) {
    /* calloc of zero items may return NULL, so at least one is asked for and NULL can only mean a
       failed allocation. */
    WgxEditFrame *frames = (WgxEditFrame *)calloc(count ? count : 1, sizeof *frames);
    if (!frames) return NULL;
    for (unsigned f = 0; f < count; ++f) frames[f].sourceFrame = f;
    return frames;
}
