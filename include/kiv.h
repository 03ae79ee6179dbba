/*
 * kiv.h - the interface of libkiv, a media conversion library.
 *
 * The library is used through handles and plain functions. All functions run on the calling
 * thread; the library starts no thread and keeps its state per process, so a host calls it from
 * one thread at a time. Texts are zero-terminated byte strings; file names are the system's byte
 * strings with "/" as the separator.
 *
 * Failure: functions report through a last-error record that the host copies out with
 * KivGetLastError after a call (result code, error group, error code). A function that fails
 * returns 0 (0.0, NULL, false) and leaves the record at 1000 with the error pair, or at 999 when
 * something unexpected happened without an error pair. The record is set again by every function
 * that does not say otherwise; a function that runs no checked work of its own reports an earlier,
 * still recorded error again (result 1000) until checked work succeeds.
 */
#ifndef KIV_H
#define KIV_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(KIV_BUILDING_LIBRARY)
#define KIV_API __attribute__((visibility("default")))
#else
#define KIV_API
#endif

/* ---------------------------------------------------------------------------------------------
 * Plain types
 * ------------------------------------------------------------------------------------------- */

/* A 32-bit Boolean: true is -1 (any non-zero value is accepted as true), false is 0. */
typedef int32_t KivBool;
#define KIV_TRUE ((KivBool)-1)
#define KIV_FALSE ((KivBool)0)

/* "Automatic": not set, take it from the source, or not found. Double settings within 0.0001 of
 * K_AUTO_F count as K_AUTO. */
#define K_AUTO ((int32_t)-1357902468)
#define K_AUTO_F (-1357902468.0)

/* Room for any path or error text; the size of the text buffers that a host passes. */
#define KIV_MAX_TEXT 4352

/* Pixels of any toolkit, wrapped without a copy. A device context and a bitmap are both a
 * pointer to a KivSurface. */
typedef struct KivSurface {
    void* pixels; /* first byte of the top row */
    int32_t width, height;
    int32_t stride;   /* bytes from a row to the one below it; negative for bottom-up memory */
    int32_t bpp;      /* 8, 15, 16, 24 or 32, pixels laid out as in Qimg */
    uint8_t* palette; /* 8 bits only: 256 x B, G, R; drawing sets it, as on a palette device */
} KivSurface;

/* An image. Rows run from the top down, each exactly width * bypp bytes. Pixels by bpp:
 * 8 an index into pal; 15 a little-endian word, blue bits 0-4, green 5-9, red 10-14;
 * 16 a little-endian word, blue 0-4, green 5-10, red 11-15; 24 blue, green, red bytes;
 * 32 blue, green, red and a fourth byte (alpha where one is attached). pal holds 256 entries of
 * blue, green, red and counts only at 8 bits. */
typedef struct Qimg {
    uint8_t* data; /* NULL when the record holds no image */
    int32_t size;  /* width * height * bypp */
    int32_t width;
    int32_t height;
    int32_t bypp; /* (bpp + 7) / 8 */
    int32_t bpp;
    uint8_t pal[768];
    KivBool userOwned; /* data is memory that the library did not allocate */
} Qimg;

/* An audio format, laid out as the 18 bytes of a WAVE file's format chunk. */
#pragma pack(push, 1)
typedef struct KivWaveFormat {
    uint16_t formatTag; /* 1 PCM */
    uint16_t channels;
    uint32_t samplesPerSec; /* sample frames per second */
    uint32_t avgBytesPerSec;
    uint16_t blockAlign; /* bytes per sample frame */
    uint16_t bitsPerSample;
    uint16_t extraSize; /* bytes of format data after these fields */
} KivWaveFormat;
#pragma pack(pop)

/* A sound: sample frames (one sample of every channel) interleaved in the format that format
 * names, always PCM. 8-bit samples are unsigned with silence at 128, wider ones signed
 * little-endian with silence at 0. */
typedef struct SndRec {
    uint8_t* SndData;  /* frames * format.blockAlign bytes; NULL when the record holds no sound */
    int32_t allocated; /* bytes last requested for SndData */
    int32_t frames;
    KivWaveFormat format;
} SndRec;

/* The last result of the interface. */
typedef struct ApiResultRec {
    int32_t result;     /* one of the KIV_RESULT_ codes */
    int32_t errorGroup; /* the error pair when the result is KIV_RESULT_ERROR */
    int32_t errorCode;
} ApiResultRec;

#define KIV_RESULT_OK 0
#define KIV_RESULT_INVALID_OUTPUT 1
#define KIV_RESULT_ABORTED 2
#define KIV_RESULT_QUICK_SOURCE 3 /* a source of a quick conversion failed, or no file matched */
#define KIV_RESULT_UNEXPECTED 999 /* something unexpected happened, no error pair was recorded */
#define KIV_RESULT_ERROR 1000     /* an error pair is recorded: see errorGroup and errorCode */

/* What a file-scan callback receives while a file or a numbered image sequence is examined. */
typedef struct UniProgressRec {
    const char* fileName; /* the file being examined */
    int32_t index;        /* of that file in the sequence, from 0 */
    int32_t total;        /* -1 when the scan has no total */
    double progress;      /* -1.0 when the scan reports none */
    KivBool done;         /* true in the last call of a scan */
    KivBool abort;        /* the callback sets it to true to stop the scan */
    int32_t kind;         /* 1 for the sequence scan */
    intptr_t userData;    /* as the host gave it with the callback */
} UniProgressRec;

/* A file-scan callback: called on the caller's thread while a file is examined. */
typedef void (*KivFileScanProc)(UniProgressRec* progress);

/* ---------------------------------------------------------------------------------------------
 * Status, errors and the trace log
 * ------------------------------------------------------------------------------------------- */

/* Copies the last result into *rec. Leaves the record unchanged. */
KIV_API void KivGetLastError(ApiResultRec* rec);

/* Starts the trace log: a text file that records every error and warning with the routines that
 * led to it, the memory and disk state, and, after KivLogExtra(true), every call with its
 * arguments. A name without a folder goes into the folder of the host program. An existing file
 * is replaced; a file that cannot be created leaves the trace off. An empty name does nothing.
 * Switches the argument trace off. Leaves the last-error record unchanged. */
KIV_API void KivLogStart(const char* fileName);

/* Switches the tracing of every call's name and arguments on (non-zero) or off. Lines are written
 * only while a trace file is open. Leaves the last-error record unchanged. */
KIV_API void KivLogExtra(KivBool on);

/* Writes the memory status and ends the trace. Leaves the last-error record unchanged. */
KIV_API void KivLogStop(void);

/* ---------------------------------------------------------------------------------------------
 * MPEG
 * ------------------------------------------------------------------------------------------- */

/* MPEG type codes: the codec value of an MPEG output, and the type argument below. As output
 * codecs, KIV_MPEG_2, KIV_MPEG_SVCD and KIV_MPEG_DVD need KivEnableMPEG2. */
#define KIV_MPEG_1 0
#define KIV_MPEG_VCD 1
#define KIV_MPEG_2 2
#define KIV_MPEG_SVCD 3
#define KIV_MPEG_DVD 4

/* Joins an MPEG video stream file (MPEG-1 or MPEG-2 video) and an MPEG audio stream file (Layer
 * II or III) into the system stream output, with the system-stream profile of the type (one of the
 * KIV_MPEG_ codes). The two stream files stay as they are. An existing output is replaced only
 * when the new one is complete; on failure it stays as it was and no other file is left behind.
 * Returns non-zero on success, 0 on failure (also for a NULL name). Leaves the last-error record
 * unchanged. */
KIV_API int32_t KivMpegMultiplex(const char* output, const char* video, const char* audio, int32_t type);

/* Makes MPEG-2, SVCD and DVD output and MPEG-2 input available for the rest of the process;
 * without it those outputs are written as MPEG-1 (SVCD as VCD) and MPEG-2 files are described but
 * not decoded. Nothing switches it off. Leaves the last-error record unchanged. */
KIV_API void KivEnableMPEG2(void);

#ifdef __cplusplus
}
#endif

#endif /* KIV_H */
