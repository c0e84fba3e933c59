/* The companion library's header alone, as an old C or C++ client includes it. */
#include <wingifx.h>

int main(void) { return WgxStatusMessage(WGX_OK) ? 0 : 1; }
