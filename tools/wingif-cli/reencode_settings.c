/* The writer's settings of the re-encoding commands (optimize, crop,
 * resize) from their options: --quality, --colors, --threads,
 * --max-bytes, --dither. */
#include "cli.h"

void ApplyWriterOptions(const Options *options, WgxEditSettings *settings) {
    settings->quality = options->quality;
    settings->maximumColours = options->colours;
    settings->threads = options->threads;
    settings->maximumBytes = options->maxBytes;
    settings->flags |= options->ditherFlags;
}
