/* from-bmp of several BMPs before wingifx.dll has its animation writer. */
#include "../cli.h"

int BmpsToAnimation(const Options *options) {
    (void)options;
    CliError("from-bmp: several BMPs, --delay and --loop need wingifx.dll's animation writer");
    return EXIT_FAILURE_OTHER;
}
