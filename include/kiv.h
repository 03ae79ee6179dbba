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

/* A file-scan callback: called on the caller's thread while a file is examined, only during the
 * call that was given it. It may call any function; the last-error record then tells of those
 * calls until the examining call returns with its own result. */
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
 * Formats
 * ------------------------------------------------------------------------------------------- */

/* Format ids. The output format of a conversion follows from the output name's extension. */
#define KIV_FORMAT_TGA 1         /* .tga */
#define KIV_FORMAT_PCX 2         /* .pcx */
#define KIV_FORMAT_BMP 3         /* .bmp .dib */
#define KIV_FORMAT_GIF 4         /* .gif, read only */
#define KIV_FORMAT_FLIC 5        /* .flc */
#define KIV_FORMAT_AVI 6         /* .avi */
#define KIV_FORMAT_HAV 7         /* .hav */
#define KIV_FORMAT_JPEG 8        /* .jpg .jpeg */
#define KIV_FORMAT_PNG 9         /* .png */
#define KIV_FORMAT_TIFF 10       /* .tif .tiff */
#define KIV_FORMAT_MPEG 11       /* .mpg .mpeg .m1v .m2v .dat */
#define KIV_FORMAT_WAV 12        /* .wav */
#define KIV_FORMAT_SGI 13        /* .rgb .sgi */
#define KIV_FORMAT_SUN 14        /* .ras .sun .im1 */
#define KIV_FORMAT_PNM 15        /* .ppm .pnm */
#define KIV_FORMAT_BAYER 16      /* .bay, read only */
#define KIV_FORMAT_XPM 17        /* .xpm */
#define KIV_FORMAT_MPEG_AUDIO 18 /* .mp2 */
#define KIV_FORMAT_OGG 19        /* .ogg */

/* ---------------------------------------------------------------------------------------------
 * Conversion record
 *
 * A conversion is described by a record (KivRec*, called mData below) that KivAlloc makes and
 * KivFree releases. A fresh record writes 24-bit frames at 30 frames per second, each frame in its
 * own size (a created file takes its first image's size), and sound in the format of the first
 * sound that arrives. Setters act at once, also from inside a callback; the size and the depth
 * cannot change while a conversion runs on the record.
 *
 * A handle that is NULL or not a live record does nothing: the function returns 0 and the
 * last-error record reports KIV_RESULT_ERROR with the pair (4, 1). Every function of this section
 * sets the last-error record unless it says otherwise.
 * ------------------------------------------------------------------------------------------- */

typedef struct KivRec KivRec;

/* The host's callbacks (see KivConvert). They run on the thread that called KivConvert, inside it.
 * A source callback describes the next block of its stream with the KivSrc functions; the image
 * and the sound handed to the function callbacks are handles of the library, valid during the
 * call; KivImgFree and KivSndFree of them are refused with (1000, 4, 1). */
typedef void (*KivSourceProc)(KivRec* mData, int32_t blockNumber);
typedef void (*KivVideoFuncProc)(KivRec* mData, Qimg* mImg, int32_t frameNumber);
typedef void (*KivAudioFuncProc)(KivRec* mData, SndRec* mSnd, int32_t sampleNumber);
typedef void (*KivProgressProc)(KivRec* mData, int32_t status, int32_t framesDone, int32_t samplesDone);
typedef void (*KivErrorProc)(KivRec* mData, const char* path, int32_t* action);

/* A new record with the defaults above; NULL on failure. Release it with KivFree. */
KIV_API KivRec* KivAlloc(void);

/* Releases the record. While a conversion runs on it (from inside a callback) it does nothing. */
KIV_API void KivFree(KivRec* mData);

/* The output files: vid receives the pictures, aud the sound. Two names of one file ("f.avi",
 * "./f.avi", its absolute path) are one output. When both name the same file it receives what its
 * format holds: a movie both, a still image the pictures, a sound file the sound; the stream that
 * it cannot hold is left out when the other stream has a source. NULL or "" means no such output.
 * The format follows from each name's extension; an extension that no writer knows drops that
 * output. A still image name ending in a
 * number (frame000.png) makes one file per frame; without a number the file keeps the last frame.
 * With MPEG-2 switched on (KivEnableMPEG2) a video name ending in ".m2v" (any letter case) writes
 * MPEG-2. */
KIV_API void KivSetOutputFile(KivRec* mData, const char* vid, const char* aud);

/* Output frames per second (default 30.0). For MPEG output the smallest standard MPEG rate not
 * below it is taken (at most 60; 25 below 23.976). A rate that is not above 0 fails an AVI, HAV or
 * FLIC video output with (4, 1). */
KIV_API void KivSetFrameRate(KivRec* mData, double fps);

/* With keepDuration true, frame rates are converted by repeating and dropping frames so that the
 * output lasts as long as the source; false (the default) writes every source frame once. */
KIV_API void KivSetKeepDuration(KivRec* mData, KivBool keepDuration);

/* Output size in pixels, each limited to 1..16000; frames are then resampled to it. Before the
 * first call every frame keeps its own size. Ignored while a conversion runs. */
KIV_API void KivSetResolution(KivRec* mData, int32_t resX, int32_t resY);

/* Output bits per pixel: 8, 15, 16, 24 (default) or 32; any other value is ignored without an
 * error, and so is a call while a conversion runs. 8 bits build one palette from all frames in a
 * first pass; widening to 32 bits gives alpha 0. */
KIV_API void KivSetBpp(KivRec* mData, int32_t bpp);

/* Dithering of 8-bit output. */
#define KIV_DITHER_NONE 0
#define KIV_DITHER_ORDERED 1   /* light: an ordered dither */
#define KIV_DITHER_DIFFUSION 2 /* heavy: error diffusion */
KIV_API void KivSetDithering(KivRec* mData, int32_t ditheringType);

/* With turnOn true the output size is rounded to multiples of 16 (at least 16) and a video codec
 * that accepts no depth is replaced by Cinepak; a conversion whose codec still refuses fails with
 * KIV_RESULT_INVALID_OUTPUT. */
KIV_API void KivForceCompatibility(KivRec* mData, KivBool turnOn);

/* The sound format of the output (PCM); without it the first sound fixes the format. MPEG output
 * takes 16 bits at 32000, 44100 or 48000 Hz, Ogg Vorbis 16 bits at 8000..48000 Hz, whatever is
 * set here. */
KIV_API void KivSetAudioFormat(KivRec* mData, int32_t sampleRate, int32_t channels, int32_t bits);

/* A value of the host's own. Neither function touches the last-error record, except that a handle
 * that is not live is refused as above; KivGetUserData then returns 0. */
KIV_API void KivSetUserData(KivRec* mData, intptr_t value);
KIV_API intptr_t KivGetUserData(KivRec* mData);

/* Information tags written into the outputs whose format carries them: up to 16, each a tag of 4
 * characters (longer tags are cut, a 17th tag is ignored) and a text of up to 255. */
KIV_API void KivAviClearCustomInfo(KivRec* mData);
KIV_API void KivAviAddCustomInfo(KivRec* mData, const char* tagID, const char* value);

/* The aspect-ratio code of MPEG video output. Leaves the last-error record unchanged, except that
 * a handle that is not live is refused as above. */
#define KIV_MPEG_ASPECT_SQUARE 1
#define KIV_MPEG_ASPECT_4_3 2
#define KIV_MPEG_ASPECT_16_9 3
#define KIV_MPEG_ASPECT_221_1 4
KIV_API void KivMpegSetAspectRatio(KivRec* mData, int32_t code);

/* ---------------------------------------------------------------------------------------------
 * Conversion
 *
 * KivConvert runs a conversion on a record: the video source callback describes one block of
 * pictures after the other, the audio source callback one block of sound after the other (see
 * Sources); a record without a video source has no video, one without an audio source no sound.
 * Every source frame passes the video function, every chunk of sound the audio function; what
 * they leave is written. The sound is written in step with the video: one chunk for each second of
 * video written, and one second per turn once the video has ended.
 *
 * For 8-bit output the sources are read twice: a first pass builds one palette from all frames
 * (status KIV_STATUS_PALETTE; nothing is written), the second writes. Block numbers start at 0 in
 * each pass.
 *
 * Callbacks run inside KivConvert, on its thread. They may call the KivSrc functions (source
 * callbacks only), KivAbort, KivGetLastError, the setters and the image and sound functions; a
 * second KivConvert, and KivFree of the running record, are refused. Inside a callback the
 * last-error record tells of the calls made there; KivConvert still returns, and leaves in the
 * record, the result and error of its own work.
 * ------------------------------------------------------------------------------------------- */

/* The status that the progress callback receives. */
#define KIV_STATUS_IDLE 0      /* the last call: the conversion has ended */
#define KIV_STATUS_PREPARING 1 /* the first call, before any output is created */
#define KIV_STATUS_PALETTE 2   /* the palette pass of 8-bit output */
#define KIV_STATUS_WRITING 3

/* The answers of the error callback, which is called when a frame or a chunk of sound cannot be
 * loaded; *action is KIV_ACTION_STOP_DELETE when it is called. KivGetLastError inside the callback
 * gives the failing error, and KivAbort inside it stops the conversion, also from a retry. Without
 * an error callback the conversion stops as with KIV_ACTION_STOP_DELETE. A chunk of sound used as
 * it was loaded keeps its length: silence stands for what was not loaded. */
#define KIV_ACTION_IGNORE 0 /* use the frame or chunk as it was loaded (also any value above 4) */
#define KIV_ACTION_STOP_DELETE                                                                        \
    1                           /* stop; delete the files that this conversion created; the result is \
                                   KIV_RESULT_ERROR with the load's error */
#define KIV_ACTION_STOP_KEEP 2  /* stop and keep what was written */
#define KIV_ACTION_RETRY 3      /* load the same frame or chunk again, from its start */
#define KIV_ACTION_SKIP_BLOCK 4 /* skip the rest of the source block */

/* Store a callback (NULL removes it). funcPtr and funcName name the same thing. */
KIV_API void KivAssignVideoSource(KivRec* mData, KivSourceProc funcPtr);
/* The video function receives every source frame after resampling to the output size and before
 * the depth conversion; it may change the image in place or replace it. An image left without
 * pixels drops the frame; with KivSetKeepDuration its time goes to the next frame. */
KIV_API void KivAssignVideoFunc(KivRec* mData, KivVideoFuncProc funcName);
KIV_API void KivAssignAudioSource(KivRec* mData, KivSourceProc funcName);
/* The audio function receives every chunk of sound in the output's format; emptying the sound
 * drops the chunk. sampleNumber counts the sample frames of the sources handed on before it. Each
 * call starts with the last-error record's result code cleared to KIV_RESULT_OK. Chunks converted
 * to another sample rate join without a seam: each holds back the few sample frames that need the
 * next one's sound, and the last chunk of a source block brings them. */
KIV_API void KivAssignAudioFunc(KivRec* mData, KivAudioFuncProc funcPtr);
/* The progress callback: at the start (KIV_STATUS_PREPARING), after every turn (one source frame,
 * or one chunk of sound once the video has ended) and at the end (KIV_STATUS_IDLE). framesDone
 * counts source frames of this pass, samplesDone sample frames taken from the audio sources. Each
 * call starts with the last-error record's result code cleared to KIV_RESULT_OK. */
KIV_API void KivAssignProgress(KivRec* mData, KivProgressProc funcPtr);
KIV_API void KivAssignError(KivRec* mData, KivErrorProc funcPtr);

/* With truncateAudio true the sound ends where the video ends. */
KIV_API void KivTruncateAudioToVideo(KivRec* mData, KivBool truncateAudio);

/* Asks the running conversion to stop at its next step; what was written stays. From any
 * callback. */
KIV_API void KivAbort(KivRec* mData);

/* Runs the conversion and returns its result, which KivGetLastError also reports:
 * KIV_RESULT_OK; KIV_RESULT_INVALID_OUTPUT when no output format is known (nothing is written) or
 * the video codec accepts no depth even under KivForceCompatibility; KIV_RESULT_ABORTED after
 * KivAbort; KIV_RESULT_ERROR with the error pair, e.g. (6, 9) when nothing was written because no
 * source file could be examined, (6, 2) when an output would overwrite a movie or sound file that
 * is being read, (4, 1) for a frame rate that is not above 0 with AVI, HAV or FLIC output. A
 * source file that cannot be examined is skipped. A stream with a source whose output cannot hold
 * it (pictures into a sound file, sound into a still image) fails the conversion with (12, 5)
 * before any source is read. An output that never received a whole frame or sample leaves no
 * file, also when the conversion fails; what a failing conversion wrote before its error stays,
 * finished as far as it could be. Writing a still image onto its own source is allowed. The record
 * can be converted again. */
KIV_API int32_t KivConvert(KivRec* mData);

/* ---------------------------------------------------------------------------------------------
 * Sources
 *
 * Called from inside a source callback of the running conversion, they describe the block that
 * the callback was asked for; elsewhere they are refused (the last-error record reports (4, 1))
 * and the conversion goes on. A callback that describes nothing ends its stream. Memory handed
 * over is copied: the host may reuse it as soon as the function returns. Frame numbers and sample
 * positions count from 0.
 * ------------------------------------------------------------------------------------------- */

/* The block comes from a file (any readable format). Its own frame rate counts: set a frame rate
 * after this call. */
KIV_API void KivSrcSetFile(KivRec* mData, const char* filename);
/* Video blocks only: one frame from an image handle, a surface, or packed pixels (rows top-down,
 * width * bytes per pixel each; palPtr 768 bytes B, G, R for 8 bits). pixPtr NULL gives a black
 * frame (with palPtr NULL an all-zero palette). */
KIV_API void KivSrcSetImg(KivRec* mData, const Qimg* mImg);
KIV_API void KivSrcSetDIB(KivRec* mData, const KivSurface* DIBhandle);
KIV_API void KivSrcSetPixels(KivRec* mData, const uint8_t* pixPtr, const uint8_t* palPtr, int32_t resX, int32_t resY,
                             int32_t bpp);
/* Audio blocks only: numOfSamples sample frames of PCM (8, 16, 24 or 32 bits, interleaved), or
 * with sndPtr NULL numOfSamples / sampleRate seconds of silence (one second when sampleRate is
 * below 1). */
KIV_API void KivSrcSetSamples(KivRec* mData, const uint8_t* sndPtr, int32_t numOfSamples, int32_t sampleRate,
                              int32_t channels, int32_t bits);
/* The block's frames per second; a memory frame takes the output's rate. */
KIV_API void KivSrcSetFrameRate(KivRec* mData, double fps);
/* -1 plays the block backwards. */
KIV_API void KivSrcSetDirection(KivRec* mData, int32_t direction);
/* The first frame (video) or sample frame (audio), from 0, and the count; they win over the
 * times below. Each frame of a block is written as often as the output's frame rate asks when
 * KivSetKeepDuration is on. */
KIV_API void KivSrcSetStart(KivRec* mData, int32_t quant);
KIV_API void KivSrcSetLen(KivRec* mData, int32_t quants);
/* Start and length in seconds. */
KIV_API void KivSrcSetStartTime(KivRec* mData, double sec);
KIV_API void KivSrcSetLenTime(KivRec* mData, double sec);
/* Nothing this turn: the same block number is asked for again. Returns the result code. */
KIV_API int32_t KivSrcSkip(KivRec* mData);
/* The stream has no more blocks. */
KIV_API void KivSrcFinished(KivRec* mData);

/* ---------------------------------------------------------------------------------------------
 * File information
 * ------------------------------------------------------------------------------------------- */

/* What a file holds, as KivFileOpen describes it. 756 bytes with fixed offsets (doubles on 4-byte
 * boundaries). Texts are zero-terminated and cut to their fields. A field that the file does not
 * have is 0, except the compression texts: they always hold one, "Uncompressed, full frames" for
 * pictures and "PCM, uncompressed" for sound where the reader names none, also for a part that the
 * file does not have. */
#pragma pack(push, 4)
typedef struct FileInfo {
    char fileName[264];         /* the file as examined (the first of a numbered sequence) */
    char formatName[128];       /* the format's short name, a comma and its long name */
    double fileSize;            /* bytes; for a numbered sequence the sum over its files */
    KivBool hasVideo;           /* 400 */
    KivBool videoReadable;      /* the library can decode the pictures */
    char videoCompression[128]; /* 408 */
    int32_t frames;             /* 536 */
    double videoSeconds;        /* 540 */
    double videoBytes;          /* the size of the pictures uncompressed */
    double fps;                 /* frames per second */
    int32_t width;              /* 564, pixels */
    int32_t height;
    int32_t bypp;               /* bytes per pixel */
    int32_t bpp;                /* bits per pixel */
    KivBool hasAudio;           /* 580 */
    KivBool audioReadable;      /* the library can decode the sound */
    char audioCompression[128]; /* 588 */
    int32_t sampleFrames;       /* 716; a sample frame holds one sample of every channel */
    double audioSeconds;        /* 720 */
    double audioBytes;          /* the size of the sound as PCM */
    double sampleRate;          /* Hz */
    int32_t channels;           /* 744 */
    int32_t bits;               /* bits per sample */
    int32_t blockAlign;         /* bytes per sample frame */
} FileInfo;
#pragma pack(pop)

/* How a file whose name ends in a number is taken (seqDetect). Any other value counts as
 * KIV_SEQ_DETECT. */
#define KIV_SEQ_NONE 0         /* the file alone */
#define KIV_SEQ_DETECT 1       /* with the files whose names differ only in that number */
#define KIV_SEQ_DETECT_MINUS 2 /* likewise, with a "-" before the number as its sign */

/* Fills *info with what the file holds, examined by the name's extension and by its content,
 * without opening it for reading. A file that no reader recognises still succeeds, with hasVideo
 * and hasAudio false. callback (may be NULL) hears of each file while a numbered sequence is
 * counted, receives userData and may stop the count. Returns KIV_RESULT_OK, or KIV_RESULT_ERROR
 * with the error pair in the last-error record; a NULL filename or info is refused as (4, 1). */
KIV_API int32_t KivGetFileInfo(const char* filename, int32_t seqDetect, FileInfo* info, KivFileScanProc callback,
                               intptr_t userData);

/* ---------------------------------------------------------------------------------------------
 * File handles
 * ------------------------------------------------------------------------------------------- */

/* A media file read or written frame by frame and block by block, without a conversion. The
 * image and sound functions read from and write to it. A handle lives from KivFileOpen or
 * KivFileCreate until KivFileClose. A handle that is NULL, already closed or not a file handle
 * makes a function do nothing, return 0 and report (1000, 4, 1); KivFileClose(NULL) does nothing. */
typedef struct KivFileRec KivFileRec;

/* Opens a movie, sound, still image or numbered image sequence for reading. seqDetect is one of
 * the KIV_SEQ_ values; callback (may be NULL) hears of each file while a sequence is counted, and
 * receives userData. *info (may be NULL) is filled in every case, also when the file is refused.
 * Returns NULL, with the last-error record telling why when something failed, when neither the
 * pictures nor the sound of the file can be read. A scan that the callback stopped opens nothing:
 * (1000, 12, 6). */
KIV_API KivFileRec* KivFileOpen(const char* filename, int32_t seqDetect, FileInfo* info, KivFileScanProc callback,
                                intptr_t userData);

/* Makes a handle for writing the file; the format follows the name's extension. Nothing is
 * written until the first image or sound is saved, so the format and codec can be set first;
 * until then the file is not touched. Video outputs start at 24 bits, 30 frames per second and a
 * codec prepared for 320 x 240, audio outputs at PCM 44100 Hz, 2 channels, 16 bits. A name that no
 * writer knows fails at the first save with (16, 1); an image saved to an output that holds no
 * pictures, or a sound to one that holds no sound, is (12, 5). A first save that fails leaves no
 * file. */
KIV_API KivFileRec* KivFileCreate(const char* filename);

/* Sets the depth (8, 15, 16, 24 or 32 bits per pixel) and the frame rate of the pictures that a
 * created handle will write, and the size that their codec is prepared for; K_AUTO (K_AUTO_F for
 * the rate) keeps a value. The pictures take the size of the first image saved, also for still
 * outputs: later images are resized to it. Only before the first save: once the file exists, the
 * call changes nothing and reports (1000, 4, 1). A size below 1, an unsupported depth or a rate
 * not above 0 is refused the same way. */
KIV_API void KivFileSetVideoFormat(KivFileRec* mFile, int32_t resX, int32_t resY, int32_t bpp, double frameRate);

/* Sets the video codec options of a created handle, before the first save; K_AUTO keeps a value.
 * codec, quality and aspectRatioCode as KivSetCodec, KivSetQuality and the MPEG aspect-ratio code
 * take them for the output's format. byteRate, maxRate and minRate are kilobytes per second; a
 * maxRate of K_AUTO means no upper bound and a minRate of K_AUTO no lower bound. isCBR asks for a
 * constant rate. */
KIV_API void KivFileSetVideoCodec(KivFileRec* mFile, int32_t codec, int32_t quality, int32_t byteRate, int32_t maxRate,
                                  int32_t minRate, KivBool isCBR, int32_t aspectRatioCode);

/* Sets the PCM format (Hz, channels, bits per sample: 8, 16, 24 or 32) of the sound that the
 * handle will write; K_AUTO keeps a value. The file takes the format that is set when its first
 * sound is saved (MPEG and Ogg Vorbis outputs adapt it to what they hold), and converts all later
 * sound to it; sound in another format converts to at most 64 channels, so a sound saved to a
 * file of more channels must already have its format. byteRate, kilobytes per second, sets the
 * rate of compressed audio (K_AUTO keeps it). Any other format is refused with (1000, 4, 1). */
KIV_API void KivFileSetAudioFormat(KivFileRec* mFile, int32_t sampleRate, int32_t channels, int32_t bits,
                                   int32_t byteRate);

/* Finishes a file being written and closes it, or closes a file being read, and frees the
 * handle in every case. A created handle that never saved leaves no file. Leaves the last-error
 * record unchanged, unless the output could not be finished: then it reports the error (1000). */
KIV_API void KivFileClose(KivFileRec* mFile);

/* ---------------------------------------------------------------------------------------------
 * File lists
 * ------------------------------------------------------------------------------------------- */

/* The names of the media files that match wildcard patterns, with the total frames and sample
 * frames and the largest picture and audio format among them. A handle lives from KivListAlloc
 * until KivListFree; a handle that is NULL, freed or not a list makes a function do nothing,
 * return 0 and report (1000, 4, 1); KivListFree(NULL) does nothing. */
typedef struct KivListRec KivListRec;

/* The file type selector of KivListAdd: KIV_FILE_ANY, KIV_FILE_BY_EXTENSION alone or with flags,
 * or 0 or flags alone.
 * - KIV_FILE_ANY takes every file that matches, without looking at it.
 * - KIV_FILE_BY_EXTENSION takes the files whose extension a reader knows; with flags added, only
 *   those whose format has one of the flags. The files are not opened.
 * - 0 examines each file and takes it when its format is one that the library reads.
 * - Flags alone examine each file and take it when its format has one of the flags and, for
 *   KIV_FILE_STILL or KIV_FILE_IMAGES, its pictures can be read, for KIV_FILE_SOUND_ONLY or
 *   KIV_FILE_AUDIO, its sound.
 * Only examined files count in the totals and maxima. */
#define KIV_FILE_ANY 0x7FFFFFFF
#define KIV_FILE_BY_EXTENSION 0x70000000
#define KIV_FILE_STILL 1       /* still image formats */
#define KIV_FILE_MULTI_FRAME 2 /* formats with many frames in one file */
#define KIV_FILE_SOUND_ONLY 4  /* sound formats */
#define KIV_FILE_IMAGES 8      /* formats that carry pictures */
#define KIV_FILE_AUDIO 16      /* formats that carry sound */

/* A new, empty list. */
KIV_API KivListRec* KivListAlloc(void);

KIV_API void KivListFree(KivListRec* mList);

/* Adds the files that match fileSpec: patterns separated by ";", each a folder (absolute or from
 * the current folder) and a file name with "*" and "?", letter case ignored ("*.*" matches every
 * file). Folders are never listed. The files of each pattern are added in name order, after those
 * already listed; a file that two patterns match is listed twice. callback (may be NULL) with
 * userData hears of the examination; inside it, KivListFree and KivListAdd of this list are
 * refused with (1000, 4, 1). Returns the number of names added. */
KIV_API int32_t KivListAdd(KivListRec* mList, const char* fileSpec, int32_t fileType, KivFileScanProc callback,
                           intptr_t userData);

/* Copies the name at fileIndex (from 0) into filename, at most KIV_MAX_TEXT bytes with the
 * terminating zero; an index out of range copies an empty text. True when a name was copied. */
KIV_API KivBool KivListGetName(KivListRec* mList, int32_t fileIndex, char* filename);

KIV_API int32_t KivListGetFileCount(KivListRec* mList);

/* The frames of all listed files with readable pictures (a still image counts 1). */
KIV_API int32_t KivListGetFrameCount(KivListRec* mList);

/* The width and height of the largest picture (1 x 1 when none) and the largest depth, between 8
 * and 24 bits per pixel. */
KIV_API void KivListGetMaxRes(KivListRec* mList, int32_t* resX, int32_t* resY, int32_t* bpp);

/* The sample frames of all listed files with readable sound. */
KIV_API int32_t KivListGetSampleCount(KivListRec* mList);

/* The largest sample rate (8000 to 44100 Hz), channel count (1 or 2) and bits per sample (8 or
 * 16) among the listed files with readable sound. */
KIV_API void KivListGetAudioFormat(KivListRec* mList, int32_t* sampleRate, int32_t* channels, int32_t* bits);

/* ---------------------------------------------------------------------------------------------
 * Codecs
 * ------------------------------------------------------------------------------------------- */

/* One codec of an output format, as KivCodecsGetInfo describes it: 212 bytes with fixed offsets.
 * A group that the format does not have holds zeros; an AVI compressor whose quality or key-frame
 * rate cannot be set still shows its value and range there, with the settable flag false. The
 * bit-rate and byte-rate groups describe the same setting in kbit/s and in kilobytes per second. */
typedef struct CodecInfo {
    int32_t formatId;             /* 0: a KIV_FORMAT_ id */
    KivBool codecFlag;            /* 4: true for TGA, AVI, HAV, PNG, SGI, Sun raster and PNM */
    int32_t codec;                /* 8: the value to hand to KivSetCodec (for AVI a FourCC) */
    int32_t codecMin;             /* 12: the range of codec values where the format has one (PNG 0..9) */
    int32_t codecMax;             /* 16 */
    char description[128];        /* 20: zero-terminated */
    KivBool qualitySettable;      /* 148: KivSetQuality */
    int32_t quality;              /* 152: default */
    int32_t qualityMin;           /* 156 */
    int32_t qualityMax;           /* 160 */
    KivBool bitRateSettable;      /* 164: KivSetBitRate, kbit/s */
    int32_t bitRate;              /* 168: default */
    int32_t bitRateMin;           /* 172 */
    int32_t bitRateMax;           /* 176 */
    KivBool byteRateSettable;     /* 180: KivSetByteRate, kilobytes per second */
    int32_t byteRate;             /* 184: default */
    int32_t byteRateMin;          /* 188 */
    int32_t byteRateMax;          /* 192 */
    KivBool keyFrameRateSettable; /* 196: KivSetKeyFrameRate, frames from one key frame to the next */
    int32_t keyFrameRate;         /* 200: default */
    int32_t keyFrameRateMin;      /* 204 */
    int32_t keyFrameRateMax;      /* 208 */
} CodecInfo;

/* The number of codecs that an output format offers: 0 for BMP, BAY and ids that are no format,
 * 1 for GIF, which is only read, and at least 1 for every other format that is written. For
 * AVI it lists the installed compressors that take pictures of resX x resY at bpp bits per pixel,
 * which KivCodecsGetInfo then describes; call it again when the size or depth changes. MPEG
 * offers 2 types, 5 once MPEG-2 is switched on (KivEnableMPEG2). */
KIV_API int32_t KivCodecsInit(int32_t fileFmtID, int32_t resX, int32_t resY, int32_t bpp);

/* Fills *info for codec codecNum (from 1 to the count of KivCodecsInit). A number out of range
 * is refused (1000, 4, 1) and fills only the format id, its flag, the codec value codecNum - 1
 * and, for 1 and 2, the descriptions "Uncompressed, full frames" and "Run length encoded (RLE)";
 * for AVI every number is out of range until KivCodecsInit has listed the compressors. */
KIV_API void KivCodecsGetInfo(int32_t fileFmtID, CodecInfo* info, int32_t codecNum);

/* The format id that reads a file of this name, by its extension; K_AUTO when no reader takes it. */
KIV_API int32_t KivGetFileFmtID(const char* filename);

/* Codec options of the conversion's output of format fileFmtID: a sound format (WAV, MPEG audio,
 * Ogg Vorbis) sets the audio output's options, any other format the video output's. An option
 * that the format does not have is ignored without an error.
 * KivSetCodec: the codec value of CodecInfo (TGA, SGI and Sun raster 1 run-length coded, 0 not;
 * HAV 1 FAST, 0 BEST; PNG the level 0..9; TIFF the compression tag value; MPEG the type 0..4;
 * PNM 1 ASCII, 0 binary; AVI a FourCC, keeping the quality, key-frame rate and data rate).
 * KivSetQuality: JPEG 0..100, AVI 0..100, Ogg Vorbis 0..10, MPEG above 0 for high quality.
 * KivSetBitRate: kbit/s, with a maximum and minimum (K_AUTO: no bound) and constant-rate coding
 * for MPEG video. KivSetByteRate: the same in kilobytes per second.
 * KivSetKeyFrameRate: always the video output; AVI and HAV. */
KIV_API void KivSetCodec(KivRec* mData, int32_t fileFmtID, int32_t codec);
KIV_API void KivSetQuality(KivRec* mData, int32_t fileFmtID, int32_t value);
KIV_API void KivSetBitRate(KivRec* mData, int32_t fileFmtID, int32_t kbps, int32_t maximum, int32_t minimum,
                           KivBool constantRate);
KIV_API void KivSetByteRate(KivRec* mData, int32_t fileFmtID, int32_t kiloBytes, int32_t maximum, int32_t minimum,
                            KivBool constantRate);
KIV_API void KivSetKeyFrameRate(KivRec* mData, int32_t fileFmtID, int32_t keyFrameEvery);

/* True when the format has an option dialog for the output that its codec options go to. */
KIV_API KivBool KivHasCodecDlg(KivRec* mData, int32_t fileFmtID);

/* What the video output of format fileFmtID will be for pictures of resX x resY at bpp bits per
 * pixel, once prepared: the codec value, quality, byte rate (kilobytes per second) and key-frame
 * rate that will be used; K_AUTO for each that the format's writer does not take (MPEG takes all
 * but the key-frame rate, its quality being the high-quality flag 0 or 1; JPEG the quality; HAV
 * the codec and key-frame rate; TGA, PNG, TIFF, SGI, Sun raster and PNM the codec). For AVI the
 * values of the settled codec; a codec that takes no such pictures reports its error (1000). The conversion's sound
 * format is adapted to what MPEG and Ogg Vorbis outputs take. */
KIV_API void KivGetVideoFormat(KivRec* mData, int32_t fileFmtID, int32_t resX, int32_t resY, int32_t bpp,
                               int32_t* codec, int32_t* quality, int32_t* byteRate, int32_t* keyFrameRate);

/* ---------------------------------------------------------------------------------------------
 * Error texts, times and translation
 * ------------------------------------------------------------------------------------------- */

/* Writes the text of a result record (as KivGetLastError fills it) into buffer, which must hold
 * KIV_MAX_TEXT bytes: the text is cut to KIV_MAX_TEXT - 1 bytes and always terminated. Codes
 * KIV_RESULT_OK, KIV_RESULT_INVALID_OUTPUT and KIV_RESULT_ABORTED have fixed texts, and
 * KIV_RESULT_ERROR the message of the error pair; any other code gives "Unknown error.". The
 * fixed texts pass through the translation table (KivLocaleSet). A NULL rec or buffer writes
 * nothing and sets the record to (KIV_RESULT_ERROR, 4, 1); otherwise the record is unchanged. */
KIV_API void KivMakeErrorStr(const ApiResultRec* rec, char* buffer);

/* True when the last result is not KIV_RESULT_OK. For KIV_RESULT_ERROR the error's text is first
 * shown in a modal message box (on standard error without a display). Leaves the record alone. */
KIV_API KivBool KivCheckError(void);

/* The status of the conversion that runs on a record. */
#define KIV_STATUS_IDLE 0
#define KIV_STATUS_PREPARING 1
#define KIV_STATUS_PALETTE 2 /* the pass that collects the colours of an 8-bit output */
#define KIV_STATUS_WRITING 3

/* One of the KIV_STATUS_ values; KIV_STATUS_IDLE outside a conversion. Leaves the last-error
 * record unchanged, unless mData is not a live record: then 0 and (1000, 4, 1). */
KIV_API int32_t KivGetStatus(KivRec* mData);

/* The seconds that the running or last conversion on the record spent on pictures plus those
 * spent on sound. */
KIV_API double KivGetElapsedTime(KivRec* mData);

/* The predicted seconds that the conversion still needs, from the frames and sample frames done
 * so far of the totals given (a total of 0 or less leaves that part out), rounded to a step that
 * grows with the value and never below 1 second. Each call is one observation of the progress: a
 * host calls it once per progress report. */
KIV_API double KivGetRemainingTime(KivRec* mData, int32_t totalFrames, int32_t totalSamples);

/* Writes seconds as "hh:mm:ss" (whole seconds, hours always shown: 3725.5 gives "01:02:05") into
 * buffer; 32 bytes hold any such text. A NULL buffer writes nothing and is refused as
 * (1000, 4, 1). */
KIV_API void KivMakeTimeStr(double seconds, char* buffer);

/* Empties the translation table. Leaves the last-error record unchanged. */
KIV_API void KivLocaleClear(void);

/* Sets the translation of one of the library's fixed texts (compared byte by byte, letter case
 * included); an empty translation deletes the pair. Leaves the last-error record unchanged, unless
 * a text is NULL: then nothing is set and the record becomes (1000, 4, 1). */
KIV_API void KivLocaleSet(const char* source, const char* translation);

/* ---------------------------------------------------------------------------------------------
 * Images
 * ------------------------------------------------------------------------------------------- */

/* Image handles are Qimg records that the library allocates: a host may read the fields, and
 * changes pixels only through the functions below or inside data while the size stays. A handle
 * that is NULL where a function needs one, freed, or not made by KivImgAlloc makes the function do
 * nothing and sets the last-error record to (1000, 4, 1). Frame numbers count from 0. Colours are
 * 0x00BBGGRR values (KivRGB). Depths are 8, 15, 16, 24 and 32 bits per pixel. */

/* A new, empty image handle, freed with KivImgFree; NULL on failure. */
KIV_API Qimg* KivImgAlloc(void);
/* Frees the pixels and the handle; NULL does nothing. */
KIV_API void KivImgFree(Qimg* mImg);
/* Loads frame frameNum of a handle that KivFileOpen made into mImg; -1 loads the frame after the
 * one read last (the first at the start), and a number below -1 is refused. Reading frames in
 * order is fastest. Returns a KIV_RESULT_ code; a NULL mImg or mFile loads nothing and returns 0,
 * a handle made by KivFileCreate is refused. */
KIV_API int32_t KivImgLoad(Qimg* mImg, KivFileRec* mFile, int32_t frameNum);
/* Loads only the alpha plane of frame frameNum, as an 8-bit image of the frame's size, without
 * moving the position of the frames read. As KivImgLoad otherwise. */
KIV_API int32_t KivImgLoadAlpha(Qimg* mImg, KivFileRec* mFile, int32_t frameNum);
/* Writes mImg as the next frame of a handle that KivFileCreate made; the first write fixes the
 * output. An image whose depth differs from the output's is converted in place first, so that
 * mImg afterwards holds what was written. Returns a KIV_RESULT_ code; a NULL mImg or mFile writes
 * nothing and returns 0, a handle made by KivFileOpen is refused. */
KIV_API int32_t KivImgSave(Qimg* mImg, KivFileRec* mFile);
/* Loads frame frameNum of any readable file (still, sequence start, movie) into mImg; a frame
 * beyond the end loads the last one. Returns a KIV_RESULT_ code; a file that no reader describes
 * is (6, 9). A NULL mImg does nothing and returns 0. */
KIV_API int32_t KivImgLoadSingle(Qimg* mImg, const char* fileName, int32_t frameNum);
/* Writes mImg as a file of one frame in the format of the name's extension. codec is the JPEG
 * quality (0..100) for JPEG, the format's codec value for others, or K_AUTO for the default. The
 * image is not changed. Returns a KIV_RESULT_ code; a NULL mImg does nothing and returns 0. */
KIV_API int32_t KivImgSaveSingle(Qimg* mImg, const char* fileName, int32_t codec);
/* Loads the first picture of a file, quickly for GIF and MPEG files (MPEG pictures come 24-bit).
 * Returns a KIV_RESULT_ code; a NULL mImg does nothing and returns 0. */
KIV_API int32_t KivImgLoadFirst(Qimg* mImg, const char* fileName);
/* mImgDest becomes a copy of mImgSrc (pixels, geometry and palette); an empty source changes
 * nothing. */
KIV_API void KivImgCopy(Qimg* mImgDest, const Qimg* mImgSrc);
/* Gives the image pixels for resX x resY at bpp; K_AUTO keeps the current value. Leading bytes of
 * the old pixels are kept, the rest is undefined; the palette stays. A depth other than the five
 * is refused as (4, 1); a NULL mImg does nothing. */
KIV_API void KivImgRedim(Qimg* mImg, int32_t resX, int32_t resY, int32_t bpp);
/* Fills the whole image with the colour: at 15, 16 and 32 bits packed as the image's pixels (at 32
 * bits the colour's top byte becomes the alpha byte); at 8 bits the low byte is a palette index.
 * A NULL mImg does nothing. */
KIV_API void KivImgClear(Qimg* mImg, uint32_t color);
/* Fills w x h pixels at (x, y) of a surface with the colour (the nearest palette entry on an 8-bit
 * surface); clipped to the surface. */
KIV_API void KivClearCanvas(KivSurface* dc, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color);
/* Draws the image at its own size with its top-left corner at (x, y), clipped to the surface. On
 * an 8-bit surface an 8-bit image's palette becomes the surface's palette; a deeper image is
 * reduced to 8 bits first. */
KIV_API void KivImgShow(const Qimg* mImg, KivSurface* dc, int32_t x, int32_t y);
/* Draws the image fitted into the box of w x h at (x, y), keeping its aspect ratio and centred;
 * a smaller image is enlarged only when enlarge is true. */
KIV_API void KivImgShowInRect(const Qimg* mImg, KivSurface* dc, int32_t x, int32_t y, int32_t w, int32_t h,
                              KivBool enlarge);
/* Width, height, bits per pixel, bytes of pixels, the pixels' address and the address of the
 * image's 768-byte palette (both owned by the handle, valid until it changes). Every pointer must
 * be given. */
KIV_API void KivImgGetInfo(const Qimg* mImg, int32_t* resX, int32_t* resY, int32_t* bpp, int32_t* totalBytes,
                           uint8_t** pixPtr, uint8_t** palPtr);
/* Copies the pixels (width * height * bytes per pixel, rows top-down without padding) to pixPtr
 * and the 768 palette bytes to palPtr; either may be NULL. */
KIV_API void KivImgGetPixels(const Qimg* mImg, void* pixPtr, void* palPtr);
/* Makes the image resX x resY at bpp and copies the pixels from pixPtr (laid out as
 * KivImgGetPixels gives them) unless it is NULL, and the palette from palPtr; an 8-bit image
 * without palPtr gets a grey ramp. */
KIV_API void KivImgSetPixels(Qimg* mImg, int32_t resX, int32_t resY, int32_t bpp, const void* pixPtr,
                             const void* palPtr);
/* The red, green and blue (0..255) of one pixel; all -1 outside the image. */
KIV_API void KivImgGetPixelRGB(const Qimg* mImg, int32_t x, int32_t y, int32_t* r, int32_t* g, int32_t* b);
/* A new 24-bit bitmap surface holding the image, owned by the library until KivReleaseDIB; NULL
 * when the image is empty. */
KIV_API KivSurface* KivImgToDIB(const Qimg* mImg);
/* Frees a surface of KivImgToDIB; true when it was freed. */
KIV_API KivBool KivReleaseDIB(KivSurface* DIBhandle);
/* A new packed device-independent bitmap of the image (40-byte header, colour table or masks,
 * bottom-up rows padded to 4 bytes), owned by the library until KivReleaseDIBWin3; NULL when the
 * image is empty. */
KIV_API void* KivImgToDIBWin3(const Qimg* mImg);
/* Frees a bitmap of KivImgToDIBWin3; true when it was freed. */
KIV_API KivBool KivReleaseDIBWin3(void* DIBhandle);
/* mImg becomes a copy of the pixels of any surface (a host's own, or one of KivImgToDIB). */
KIV_API void KivDIBToImg(Qimg* mImg, const KivSurface* DIBhandle);

/* Bayer colour filter orders (the top-left 2 x 2 cell, upper row first), and a monochrome sensor. */
#define KIV_BAYER_BGGR 0
#define KIV_BAYER_GRBG 1
#define KIV_BAYER_RGGB 2
#define KIV_BAYER_GBRG 3
#define KIV_BAYER_MONO 4
/* Raw layouts: rows in pairs stored as groups of 4 bytes (two cells of the upper row, then the
 * same two columns of the lower row), or plain rows top-down. */
#define KIV_BAYER_PAIRED_ROWS 0
#define KIV_BAYER_PLAIN_ROWS 1

/* Loads the first resX x resY bytes of any file as raw Bayer data with the given order and
 * layout: a 24-bit image, or an 8-bit grey image for KIV_BAYER_MONO. A file smaller than that is
 * (7, 2). Returns a KIV_RESULT_ code. */
KIV_API int32_t KivBayerLoad(Qimg* mImg, const char* filename, int32_t resX, int32_t resY, int32_t colorType,
                             int32_t pixelOrder);
/* The same from resX * resY bytes at pixPtr. */
KIV_API void KivBayerToImg(Qimg* mImg, const void* pixPtr, int32_t resX, int32_t resY, int32_t colorType,
                           int32_t pixelOrder);

/* ---------------------------------------------------------------------------------------------
 * Image operations
 * ------------------------------------------------------------------------------------------- */

/* Each changes the image in place; failures are left in the last-error record. Filters work at
 * 24 bits (an 8-bit image through its palette where the filter allows), so the image may come
 * back 24-bit. Parameter values outside an operation's range are clamped by it; a size below 1 and
 * a palette count outside 1..256 are refused as (4, 1), and a size that cannot be held is (5, 5).
 * An image without pixels is left as it is. */

/* Gamma per channel, 0.01 to 5; 1 changes nothing. */
KIV_API void KivImgGamma(Qimg* mImg, double R, double G, double B);
/* Brightness and contrast per channel in percent, -100 to 100; 0 changes nothing. */
KIV_API void KivImgBrightness(Qimg* mImg, int32_t R, int32_t G, int32_t B);
KIV_API void KivImgContrast(Qimg* mImg, int32_t R, int32_t G, int32_t B);
/* -100 (grey) to 100 percent. */
KIV_API void KivImgSaturation(Qimg* mImg, int32_t pct);
/* Scales the channels so that the colour (R, G, B), each 0..255, becomes white. */
KIV_API void KivImgWhiteBalance(Qimg* mImg, int32_t R, int32_t G, int32_t B);
KIV_API void KivImgSoften(Qimg* mImg);
KIV_API void KivImgSharpen(Qimg* mImg);
KIV_API void KivImgFindEdges(Qimg* mImg);
KIV_API void KivImgEdgeEnhance(Qimg* mImg);
/* Nearest-neighbour resizing, and smooth resampling (24-bit result); nothing at the same size. */
KIV_API void KivImgResize(Qimg* mImg, int32_t resX, int32_t resY);
KIV_API void KivImgResample(Qimg* mImg, int32_t resX, int32_t resY);
/* Adds a border of the colour, each width clamped to 0..16000; the result is 24-bit when the
 * image was 8, 15 or 16-bit. All widths 0 change nothing. */
KIV_API void KivImgBorder(Qimg* mImg, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color);
/* Passes red, green and blue through three tables of 256 bytes each. */
KIV_API void KivImgRemap(Qimg* mImg, const uint8_t* redP, const uint8_t* greenP, const uint8_t* blueP);
/* Keeps the rectangle of resX x resY at (newX, newY), clipped to the image; a rectangle that
 * leaves no pixel of the image changes nothing. */
KIV_API void KivImgCrop(Qimg* mImg, int32_t newX, int32_t newY, int32_t resX, int32_t resY);
#define KIV_ROTATE_CLOCKWISE 1
#define KIV_ROTATE_HALF 2
#define KIV_ROTATE_COUNTERCLOCKWISE 3
KIV_API void KivImgRotate(Qimg* mImg, int32_t direction);
KIV_API void KivImgFlipVertical(Qimg* mImg);
KIV_API void KivImgFlipHorizontal(Qimg* mImg);
/* Copies mImgSrc into mImgDest with its top-left corner at (destX, destY), clipped; the two meet
 * at the higher depth, and an 8-bit source brings its palette along. */
KIV_API void KivImgInsert(Qimg* mImgDest, const Qimg* mImgSrc, int32_t destX, int32_t destY);
/* One running average of images for the process: clear, add images of one size, get the 24-bit
 * average. KivImgAverageClear returns a KIV_RESULT_ code. */
KIV_API int32_t KivImgAverageClear(void);
KIV_API void KivImgAverageAdd(const Qimg* mImg);
KIV_API void KivImgAverageGet(Qimg* mImg);
/* Keeps the even rows (keepEven true) or the odd ones and rebuilds the others as copies of the
 * kept row above, or as the average of the kept rows around them when interpolate is true. */
KIV_API void KivImgDeinterlace(Qimg* mImg, KivBool keepEven, KivBool interpolate);
/* Makes the image 8-bit on the caller's palette of numColors (1..256) entries of blue, green,
 * red (3 * numColors bytes). */
KIV_API void KivImgRemapToCustomPalette(Qimg* mImg, const uint8_t* palPtr, int32_t numColors);
/* Makes mImg 32-bit with its fourth bytes from mImgAlpha, taken as grey levels and resized to
 * mImg's size as needed; mImgAlpha is not changed. Widening to 32 bits gives alpha 0. */
KIV_API void KivImgAddAlpha(Qimg* mImg, const Qimg* mImgAlpha);
/* Frees the pixels; the handle stays allocated and describes a 0 x 0 image. */
KIV_API void KivImgSkip(Qimg* mImg);

/* ---------------------------------------------------------------------------------------------
 * Sounds
 * ------------------------------------------------------------------------------------------- */

/* Sound handles are SndRec records that the library allocates; positions and counts are sample
 * frames (one sample of every channel) from 0, formats are PCM of 8, 16, 24 or 32 bits. A handle
 * that is NULL where a function needs one, freed, or not made by KivSndAlloc makes the function do
 * nothing and sets the last-error record to (1000, 4, 1). */

/* A new, empty sound handle, freed with KivSndFree; NULL on failure. */
KIV_API SndRec* KivSndAlloc(void);
/* Frees the samples and the handle; NULL does nothing. */
KIV_API void KivSndFree(SndRec* mSnd);
/* Loads numSamples sample frames from startSample of a handle that KivFileOpen made, or fewer at
 * the end of the file (0 from beyond it), in the PCM format that the file's reader delivers; a
 * count beyond the file takes no more memory than the file gives, and a count of 0 gives an empty
 * sound in that format. Reading on from where the last load ended is fastest. Returns a KIV_RESULT_ code; a NULL mSnd
 * or mFile loads nothing and returns 0, a handle made by KivFileCreate or a negative start or
 * count is refused. */
KIV_API int32_t KivSndLoad(SndRec* mSnd, KivFileRec* mFile, int32_t startSample, int32_t numSamples);
/* Appends the sound to a handle that KivFileCreate made, converted to the handle's sound format
 * when it differs (mSnd is not changed); the first write fixes the output. Sound saved in pieces
 * at another rate keeps its length: each piece's frames fall where the whole sound's would. Returns
 * a KIV_RESULT_ code; a NULL mSnd or mFile writes nothing and returns 0, a handle made by
 * KivFileOpen is refused. */
KIV_API int32_t KivSndSave(SndRec* mSnd, KivFileRec* mFile);
/* mSndDest becomes a copy of mSndSrc; an empty or NULL source changes nothing. */
KIV_API void KivSndCopy(SndRec* mSndDest, const SndRec* mSndSrc);
/* Converts the sound to PCM of the rate, channels and bits (8, 16, 24 or 32); another format is
 * refused as (4, 1), a NULL mSnd does nothing. */
KIV_API void KivSndResample(SndRec* mSnd, int32_t sampleRate, int32_t channels, int32_t bits);
/* Rate, channels, bits, bytes of samples and their address (owned by the handle). Every pointer
 * must be given. */
KIV_API void KivSndGetInfo(const SndRec* mSnd, int32_t* sampleRate, int32_t* channels, int32_t* bits,
                           int32_t* totalBytes, uint8_t** sndPtr);
/* Copies the samples (frames * channels * bytes per sample) to sndPtr. */
KIV_API void KivSndGetSamples(const SndRec* mSnd, void* sndPtr);
/* Makes the sound frames sample frames of PCM and copies them from sndPtr (frames * channels *
 * ((bits + 7) / 8) bytes; sndPtr may be NULL for 0 frames). A negative count, bits other than 8,
 * 16, 24 or 32, or a rate or channel count below 1 is refused as (4, 1). */
KIV_API void KivSndSetSamples(SndRec* mSnd, int32_t frames, int32_t sampleRate, int32_t channels, int32_t bits,
                              const void* sndPtr);

/* ---------------------------------------------------------------------------------------------
 * Text sprites
 * ------------------------------------------------------------------------------------------- */

/* A text sprite: font, colours and a shadow or border, used to measure and draw one line of text.
 * Opaque; made by KivTextAlloc. A handle that is NULL where a function needs one, freed, or not
 * made by KivTextAlloc makes the function do nothing and sets the record to (1000, 4, 1). */
typedef struct KivText KivText;

#define KIV_TEXT_BOLD 1
#define KIV_TEXT_ITALIC 2
#define KIV_TEXT_UNDERLINE 4
#define KIV_TEXT_STRIKEOUT 8

#define KIV_TEXT_PLAIN 0
#define KIV_TEXT_SHADOW 1 /* a copy in the shadow colour, offset by (Xoffset, Yoffset) */
#define KIV_TEXT_BORDER 2 /* an outline in the shadow colour, Xoffset and Yoffset wide (0..8) */

/* A new sprite: black Arial of cell height 16 on a transparent white background, plain, with
 * shadow offsets 2 and 2. Freed with KivTextFree; NULL on failure. */
KIV_API KivText* KivTextAlloc(void);
KIV_API void KivTextFree(KivText* mText);
/* The face (its first 64 bytes), the height (above 0 the character cell's, below 0 the
 * characters') and the KIV_TEXT_ style bits; other bits are dropped. */
KIV_API void KivTextSetFont(KivText* mText, const char* fontName, int32_t height, int32_t style);
/* Text, shadow and background colours; with transp the background is left out when drawing. */
KIV_API void KivTextSetColor(KivText* mText, uint32_t foreColor, uint32_t shadowColor, uint32_t backColor,
                             KivBool transp);
/* KIV_TEXT_PLAIN, _SHADOW or _BORDER (another value keeps the mode) and the offsets, which are
 * always stored. */
KIV_API void KivTextShadow(KivText* mText, int32_t shadowMode, int32_t Xoffset, int32_t Yoffset);
/* The size in pixels of textStr, without shadow or border; measured without drawing, also for a
 * text too large to draw. */
KIV_API void KivTextGetExtents(KivText* mText, const char* textStr, int32_t* resX, int32_t* resY);
/* Draws textStr onto the image with its top-left corner at (x, y), clipped. The image becomes
 * 24-bit first when it is not. A text whose character cell is higher than 16384 pixels, or whose
 * sprite would exceed 31 bits of pixels, draws nothing. */
KIV_API void KivTextOut(Qimg* mImg, KivText* mText, int32_t x, int32_t y, const char* textStr);

/* ---------------------------------------------------------------------------------------------
 * Format helpers
 * ------------------------------------------------------------------------------------------- */

/* The byte count of a tag's value in a TIFF file's first directory, with the value copied into
 * bufferPtr (up to bufferSize bytes) when it is not NULL; 0 when the tag is absent. Tag 34071
 * gives its whole byte count, any other tag the size of one value, in the machine's byte order. */
KIV_API int32_t KivTiffGetTag(const char* filename, int32_t tagID, void* bufferPtr, int32_t bufferSize);
/* The 16-bit grey sample values that reading 16-bit grey TIFF images maps to 0 and 255, for the
 * rest of the process; K_AUTO takes each image's own extreme. */
KIV_API void KivTiffSet16to8bitGrayRange(int32_t minValue, int32_t maxValue);
/* Copies the 1024-byte trailer of a 512 x 384 Bayer file, at most bufferSize bytes; returns the
 * count, 0 on failure ((7, 2) for a file of another size). */
KIV_API int32_t KivBayerGetHdr(const char* filename, void* bufferPtr, int32_t bufferSize);
/* The text of the INFO item of an AVI file whose id is the first four characters of tagID (such as
 * "IART", "INAM", "ICMT"); returns its length, 0 when the file has no such item. When strPtr is
 * not NULL, at most strSize characters and a terminating zero are copied to it: the buffer needs
 * strSize + 1 bytes. A file that is not a readable AVI file fails with the error recorded. */
KIV_API int32_t KivAviGetCustomInfo(const char* filename, const char* tagID, char* strPtr, int32_t strSize);
/* The four characters of text (blanks for missing ones), the first in the lowest byte: "cvid"
 * gives 0x64697663. Leaves the last-error record unchanged; NULL is refused and gives 0. */
KIV_API uint32_t KivMakeFourCC(const char* text);
/* Pixel byte orders of KivPixelReorder. */
#define KIV_ORDER_RGB 0
/* Copies numPixels pixels of 24 or 32 bits (inBpp) from inData to outData with red and blue
 * exchanged (R, G, B becomes B, G, R and back; a fourth byte is copied). inData may be outData.
 * Another depth or order copies nothing; a negative count is refused. */
KIV_API void KivPixelReorder(const void* inData, int32_t inBpp, int32_t inOrg, void* outData, int32_t numPixels);
/* The colour value 0x00BBGGRR of the low bytes of r, g, b. Never fails. */
KIV_API uint32_t KivRGB(int32_t r, int32_t g, int32_t b);

/* ---------------------------------------------------------------------------------------------
 * Quick conversion
 * ------------------------------------------------------------------------------------------- */

/* Converts whole lists of files into the one file out, in a single call without callbacks. vid
 * and aud are file specifications as KivListAdd takes them (NULL or "" for none): the files that
 * carry pictures of vid, one after the other in list order, make the video, the files that carry
 * sound of aud the sound; with both, out holds video and sound when its format can, and what it
 * holds of them when it cannot; pictures alone into a name that holds none fail with (12, 5).
 * resX, resY and fps may be K_AUTO (K_AUTO_F): the largest picture and frame rate among the video
 * files (30 when none has a rate). The size is rounded to multiples of 16; the depth is the largest among
 * the video files (8 to 24 bits per pixel) and the sound format the largest rate, channels and
 * bits among the audio files. Returns the result of KivConvert, or KIV_RESULT_QUICK_SOURCE when
 * neither list holds a file (nothing is written) or a file could not be read during the
 * conversion (it stops, and what was written stays). Refused with (1000, 4, 1) when out is NULL
 * or a conversion is running. */
KIV_API int32_t KivQuickConvert(const char* out, const char* vid, const char* aud, int32_t resX, int32_t resY,
                                double fps);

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

/* ---------------------------------------------------------------------------------------------
 * Dialogs
 * ------------------------------------------------------------------------------------------- */

/* Modal dialogs on the calling thread. Each returns when the user closes it: OK accepts, Cancel,
 * Escape or the window's close button cancel. Enter presses the button with the keyboard focus,
 * and OK where the focus is on a control that has no use for Enter. Nothing of a dialog outlives
 * the call: the environment, the toolkit's scheme, colours and fonts are as before it. Without a
 * display (the environment's DISPLAY) no window opens: the call returns KIV_FALSE with the error
 * (4, 2) in the last-error record, shows no error box and changes nothing. Texts of the dialogs
 * pass through the translation table (KivLocaleSet). */

/* The output settings of the conversion record: output size, depth, dithering for 8-bit output
 * and the codec settings of the video output's format (through its option dialog), with a
 * preview of the first frame of each file of mList (NULL for none) at the output size, in the
 * list's order when the record's preview file order is 1, else reversed. caption titles the
 * window. With enableChanges false the settings are shown but only the preview responds.
 * KIV_TRUE when the user accepted; only then is the record changed, as a whole. */
KIV_API KivBool KivOutputDlg(KivRec* mData, KivListRec* mList, const char* caption, KivBool enableChanges);

/* The option dialog of the output format fileFmtID (a KIV_FORMAT_ value), on the audio settings of
 * the record for a sound-only format, else on its video settings; for AVI the codec choice for
 * resX x resY frames of bpp bits per pixel, with the author texts of the file's INFO list.
 * KIV_TRUE when the user accepted, KIV_FALSE when not; KIV_TRUE (-1) also when the format has no
 * options, without a dialog and without an error, also without a display. */
KIV_API KivBool KivCodecDlg(KivRec* mData, int32_t fileFmtID, int32_t resX, int32_t resY, int32_t bpp);

/* The configuration box of the AVI codec chosen in the record's video settings; on OK its new
 * state is kept in the record. KIV_FALSE when cancelled or when the codec has no configuration. */
KIV_API KivBool KivAviCodecConfigureDlg(KivRec* mData);

#ifdef __cplusplus
}
#endif

#endif /* KIV_H */
