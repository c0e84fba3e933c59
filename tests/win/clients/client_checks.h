/* The checks that the C clients of wingif.dll run (client_checks.c). */
#ifndef WINGIF_CLIENT_CHECKS_H
#define WINGIF_CLIENT_CHECKS_H

/* Receives each line of the report. */
typedef void (*ClientReport)(const char *text);

/* Runs the checks with a scratch file in folder (ASCII, ending in a
 * backslash) named after tag; the number of failed checks. */
int RunClientChecks(const char *folder, const char *tag, ClientReport report);

#endif
