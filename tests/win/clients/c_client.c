/* A C client of wingif.dll linked with the MinGW import library
 * libwingif.dll.a. */
#include <stdio.h>
#include <windows.h>

#include "client_checks.h"

static void Print(const char *text) { fputs(text, stdout); }

int main(void) {
    char folder[MAX_PATH];
    char tag[16];
    if (!GetTempPathA(MAX_PATH, folder)) return 2;
    snprintf(tag, sizeof tag, "c-%lu", (unsigned long)GetCurrentProcessId());
    return RunClientChecks(folder, tag, Print) ? 1 : 0;
}
