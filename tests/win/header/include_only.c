/* The public header alone, as an old C or C++ client includes it. */
#include <wingif.h>

int main(void) { return (int)sizeof(GifGlobalInfo) == 1083 ? 0 : 1; }
