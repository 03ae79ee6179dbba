/*
 * make_movie: makes a short movie from memory: frames with a caption that counts them, and a
 * tone.
 *
 *   make_movie OUTPUT [SECONDS]
 *
 * The source callbacks hand the library one block at a time: a frame drawn in an image handle,
 * and the whole tone as samples. The library copies both, so the host may reuse its memory at
 * once. The output's format follows from its name's extension.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "kiv.h"

#define WIDTH 320
#define HEIGHT 240
#define FPS 25
#define RATE 22050
#define TONE_HZ 440.0

typedef struct Movie {
    int32_t frames;
    Qimg* frame;
    KivText* caption;
    int16_t* tone;
    int32_t toneFrames;
} Movie;

static Movie* movie_of(KivRec* mData) { return (Movie*)KivGetUserData(mData); }

/* Block n is frame n: a background that darkens over time and the caption "frame n of N". */
static void video_source(KivRec* mData, int32_t blockNumber) {
    Movie* movie = movie_of(mData);
    char text[64];
    int32_t shade;
    if (blockNumber >= movie->frames) return; /* nothing described: the video ends */
    shade = 200 - 150 * blockNumber / movie->frames;
    KivImgClear(movie->frame, KivRGB(40, shade / 2, shade));
    snprintf(text, sizeof text, "frame %d of %d", (int)blockNumber + 1, (int)movie->frames);
    KivTextOut(movie->frame, movie->caption, 20, HEIGHT / 2 - 20, text);
    KivSrcSetImg(mData, movie->frame);
}

static void audio_source(KivRec* mData, int32_t blockNumber) {
    const Movie* movie = movie_of(mData);
    if (blockNumber == 0) KivSrcSetSamples(mData, (const uint8_t*)movie->tone, movie->toneFrames, RATE, 1, 16);
}

static int failed(const char* what) {
    ApiResultRec rec;
    char text[KIV_MAX_TEXT];
    KivGetLastError(&rec);
    if (rec.result == KIV_RESULT_OK) return 0;
    KivMakeErrorStr(&rec, text);
    fprintf(stderr, "make_movie: %s: %s\n", what, text);
    return 1;
}

int main(int argc, char** argv) {
    Movie movie;
    KivRec* rec;
    int32_t i;
    int status;
    double seconds = argc > 2 ? atof(argv[2]) : 2.0;

    if (argc < 2 || seconds <= 0.0) {
        fprintf(stderr, "usage: make_movie OUTPUT [SECONDS]\n");
        return 2;
    }
    movie.frames = (int32_t)(seconds * FPS);
    movie.toneFrames = (int32_t)(seconds * RATE);
    movie.tone = malloc(sizeof(int16_t) * (size_t)movie.toneFrames);
    if (movie.tone == NULL) return 1;
    for (i = 0; i < movie.toneFrames; ++i)
        movie.tone[i] = (int16_t)(8000.0 * sin(2.0 * 3.14159265358979 * TONE_HZ * i / RATE));

    movie.frame = KivImgAlloc();
    KivImgRedim(movie.frame, WIDTH, HEIGHT, 24);
    movie.caption = KivTextAlloc();
    KivTextSetFont(movie.caption, "Liberation Sans", 36, KIV_TEXT_BOLD);
    KivTextSetColor(movie.caption, KivRGB(255, 255, 255), KivRGB(0, 0, 0), KivRGB(0, 0, 0), KIV_TRUE);
    KivTextShadow(movie.caption, KIV_TEXT_SHADOW, 2, 2);
    if (failed("preparing the frame")) return 1;

    rec = KivAlloc();
    KivSetUserData(rec, (intptr_t)&movie);
    KivAssignVideoSource(rec, video_source);
    KivAssignAudioSource(rec, audio_source);
    KivSetFrameRate(rec, FPS);
    KivSetOutputFile(rec, argv[1], argv[1]);
    status = KivConvert(rec) == KIV_RESULT_OK ? 0 : failed(argv[1]);
    KivFree(rec);
    KivTextFree(movie.caption);
    KivImgFree(movie.frame);
    free(movie.tone);
    if (status == 0)
        printf("make_movie: %s: %d frames of %dx%d at %d per second, %g s of a %g Hz tone\n", argv[1],
               (int)movie.frames, WIDTH, HEIGHT, FPS, seconds, TONE_HZ);
    return status;
}
