/* A host in plain C: it links the library, writes a trace and reads it back. */
#include <stdio.h>
#include <string.h>

#include "kiv.h"

int main(int argc, char** argv) {
    ApiResultRec rec;
    FILE* trace;
    char line[KIV_MAX_TEXT];
    int sawBanner = 0, sawCall = 0;

    if (argc != 2) return 2;
    KivLogStart(argv[1]);
    KivLogExtra(KIV_TRUE);
    KivGetLastError(&rec);
    KivLogStop();
    if (rec.result != KIV_RESULT_OK) return 1;

    trace = fopen(argv[1], "r");
    if (trace == NULL) return 1;
    while (fgets(line, sizeof line, trace) != NULL) {
        if (strcmp(line, "KIV 3.0.0b1\n") == 0) sawBanner = 1;
        if (strcmp(line, "#KivGetLastError\n") == 0) sawCall = 1;
    }
    fclose(trace);
    return sawBanner && sawCall ? 0 : 1;
}
