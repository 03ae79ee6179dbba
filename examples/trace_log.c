/*
 * trace_log: writes a trace of the library's calls and shows it, as a host does when it reports
 * a fault.
 *
 *   trace_log FILE
 *
 * The trace opens with the library's banner and the machine's memory and disk figures. With the
 * argument trace on, every call adds its name and one line per argument; every error and warning
 * adds the routines that led to it. Starting a trace never fails the host: a file that cannot be
 * created leaves the trace off, and the host finds no file afterwards.
 */
#include <stdio.h>

#include "kiv.h"

/* After any call the last-error record says how it went; 0 is success. */
static int failed(void) {
    ApiResultRec rec;
    KivGetLastError(&rec);
    if (rec.result == KIV_RESULT_ERROR)
        fprintf(stderr, "trace_log: error %d, %d\n", (int)rec.errorGroup, (int)rec.errorCode);
    else if (rec.result != KIV_RESULT_OK)
        fprintf(stderr, "trace_log: result %d\n", (int)rec.result);
    return rec.result != KIV_RESULT_OK;
}

int main(int argc, char** argv) {
    char line[KIV_MAX_TEXT];
    FILE* trace;

    if (argc != 2) {
        fprintf(stderr, "usage: trace_log FILE\n");
        return 2;
    }
    /* A name without a folder puts the file beside the host program. */
    KivLogStart(argv[1]);
    KivLogExtra(KIV_TRUE);
    if (failed()) return 1;
    KivLogStop(); /* adds the memory status and closes the file */

    trace = fopen(argv[1], "r");
    if (trace == NULL) {
        fprintf(stderr, "trace_log: no trace was written to %s\n", argv[1]);
        return 1;
    }
    while (fgets(line, sizeof line, trace) != NULL) fputs(line, stdout);
    fclose(trace);
    return 0;
}
