/* One conversion of a movie file through the exported interface, for the benchmarks:
 *   convert_bench SOURCE OUTPUT FPS [bpp=N] [dither=N] [size=WxH] [codec=FOURCC] [hav=N]
 * The output takes the source's pictures at FPS frames per second; the options set its depth,
 * dithering, size, AVI codec and HAV codec (1 FAST, 0 BEST). Exits non-zero with the library's
 * error text on failure. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kiv.h"

static const char* source;

static void VideoSource(KivRec* mData, int32_t blockNumber) {
    if (blockNumber == 0)
        KivSrcSetFile(mData, source);
    else
        KivSrcFinished(mData);
}

static void Apply(KivRec* rec, const char* option) {
    int32_t width = 0, height = 0;
    if (strncmp(option, "bpp=", 4) == 0)
        KivSetBpp(rec, atoi(option + 4));
    else if (strncmp(option, "dither=", 7) == 0)
        KivSetDithering(rec, atoi(option + 7));
    else if (sscanf(option, "size=%dx%d", &width, &height) == 2)
        KivSetResolution(rec, width, height);
    else if (strncmp(option, "codec=", 6) == 0)
        KivSetCodec(rec, KivGetFileFmtID("x.avi"), (int32_t)KivMakeFourCC(option + 6));
    else if (strncmp(option, "hav=", 4) == 0)
        KivSetCodec(rec, KIV_FORMAT_HAV, atoi(option + 4));
    else
        fprintf(stderr, "convert_bench: unknown option %s\n", option);
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr,
                "usage: convert_bench SOURCE OUTPUT FPS [bpp=N] [dither=N] [size=WxH] [codec=FOURCC] [hav=N]\n");
        return 2;
    }
    source = argv[1];
    KivRec* rec = KivAlloc();
    KivSetOutputFile(rec, argv[2], "");
    KivSetFrameRate(rec, atof(argv[3]));
    for (int i = 4; i < argc; ++i) Apply(rec, argv[i]);
    KivAssignVideoSource(rec, VideoSource);
    const int32_t result = KivConvert(rec);
    KivFree(rec);
    if (result == KIV_RESULT_OK) return 0;
    ApiResultRec last;
    char text[KIV_MAX_TEXT];
    KivGetLastError(&last);
    KivMakeErrorStr(&last, text);
    fprintf(stderr, "convert_bench: %s\n", text);
    return 1;
}
