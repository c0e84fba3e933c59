/* to-png: one frame as a browser shows it, as a PNG file with alpha
 * written by Windows' own encoder. */
#include "cli.h"

/* Renders one composited frame, encodes it as PNG in memory and writes it to an output that is
   already begun. CommandToPng prepares the way: input, document and renderer, frame index, then
   output, each step run only while rc is zero. WriteCompositePng neither commits nor abandons the
   output; that stays with its caller. */
int WriteCompositePng(WgxRenderer *renderer, const WgxDocumentInfo *info, unsigned frame, const WCHAR *name,
                      OutputFile *output) {
    const void *pixels = NULL;
    ptrdiff_t stride = 0;
    int rc = RenderView(renderer, frame, name, &pixels, &stride);
    if (rc) return rc;
    HGLOBAL png = NULL;
    DWORD size = 0;
    rc = EncodePng((const BYTE *)pixels, stride, info->canvasWidth, info->canvasHeight, &png, &size);
    if (rc) return rc;
    const void *parts[1] = {GlobalLock(png)};
    /* The block belongs to this function after EncodePng succeeds, so it is unlocked and freed
       whatever WriteOutput returns. */
    rc = WriteOutput(output, parts, &size, 1);
    GlobalUnlock(png);
    GlobalFree(png);
    return rc;
}

static int CommandToPng(const Options *options) {
    InputFile input;
    int rc = OpenInput(options->operands[0], &input);
    if (rc) return rc;
    WgxDocument *document = NULL;
    WgxRenderer *renderer = NULL;
    WgxDocumentInfo info;
    int index = 0;
    rc = OpenRendering(&input, &document, &info, &renderer);
    if (!rc) rc = ImageIndex(options->operands[1], input.name, info.frameCount, 0, &index);
    OutputFile output;
    /* The output comes last, so an unreadable input or a bad index ends the command before OUT is
       begun. */
    if (!rc) rc = BeginOutput(options->operands[2], options->force, FORMAT_PNG, &output);
    if (!rc) {
        rc = WriteCompositePng(renderer, &info, (unsigned)index, input.name, &output);
        /* The comma expression abandons the output yet keeps the first error as the result;
           otherwise the commit's own result decides. */
        rc = rc ? (AbandonOutput(&output), rc) : CommitOutput(&output);
    }
    /* Released in reverse order of creation: the renderer works on the document, and the document
       on the input. */
    WgxDestroyRenderer(renderer);
    WgxCloseDocument(document);
    CloseInput(&input);
    return rc;
}

const Command kToPngCommand = {
    "to-png", CommandToPng, 3, 3, "f", "to-png [--force] FILE INDEX OUT.png",
    "Writes frame INDEX of FILE as a web browser shows it (the whole canvas\n"
    "after frames 0..INDEX) as a PNG file with alpha, through Windows' PNG\n"
    "encoder.\n"
    "\n"
    "  -f, --force  replace OUT.png if it exists\n"};
