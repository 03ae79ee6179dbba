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
 * call. */
typedef void (*KivSourceProc)(KivRec* mData, int32_t blockNumber);
typedef void (*KivVideoFuncProc)(KivRec* mData, Qimg* mImg, int32_t frameNumber);
typedef void (*KivAudioFuncProc)(KivRec* mData, SndRec* mSnd, int32_t sampleNumber);
typedef void (*KivProgressProc)(KivRec* mData, int32_t status, int32_t framesDone, int32_t samplesDone);
typedef void (*KivErrorProc)(KivRec* mData, const char* path, int32_t* action);

/* A new record with the defaults above; NULL on failure. Release it with KivFree. */
KIV_API KivRec* KivAlloc(void);

/* Releases the record. While a conversion runs on it (from inside a callback) it does nothing. */
KIV_API void KivFree(KivRec* mData);

/* The output files: vid receives the pictures (and the sound when aud names the same file,
 * compared exactly), aud the sound. NULL or "" means no such output. The format follows from each
 * name's extension; an extension that no writer knows drops that output. With MPEG-2 switched on
 * (KivEnableMPEG2) a video name ending in ".m2v" (any letter case) writes MPEG-2. */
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
 * File information
 * ------------------------------------------------------------------------------------------- */

/* What a file holds, as KivFileOpen describes it. 756 bytes with fixed offsets (doubles on 4-byte
 * boundaries). Texts are zero-terminated and cut to their fields; a field that the file does not
 * have is 0. */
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
 * pictures nor the sound of the file can be read. */
KIV_API KivFileRec* KivFileOpen(const char* filename, int32_t seqDetect, FileInfo* info, KivFileScanProc callback,
                                intptr_t userData);

/* Makes a handle for writing the file; the format follows the name's extension. Nothing is
 * written until the first image or sound is saved, so the format and codec can be set first;
 * until then the file is not touched. Video outputs start at 320 x 240, 24 bits, 30 frames per
 * second, audio outputs at PCM 44100 Hz, 2 channels, 16 bits. A name that no writer knows fails
 * at the first save. */
KIV_API KivFileRec* KivFileCreate(const char* filename);

/* Sets the size, depth (8, 15, 16, 24 or 32 bits per pixel) and frame rate of the pictures that a
 * created handle will write; K_AUTO (K_AUTO_F for the rate) keeps a value. Only before the first
 * save: once the file exists, the call changes nothing and reports (1000, 4, 1). A size below 1,
 * an unsupported depth or a rate not above 0 is refused the same way. */
KIV_API void KivFileSetVideoFormat(KivFileRec* mFile, int32_t resX, int32_t resY, int32_t bpp, double frameRate);

/* Sets the video codec options of a created handle, before the first save; K_AUTO keeps a value.
 * codec, quality and aspectRatioCode as KivSetCodec, KivSetQuality and the MPEG aspect-ratio code
 * take them for the output's format. byteRate, maxRate and minRate are kilobytes per second; a
 * maxRate of K_AUTO means no upper bound and a minRate of K_AUTO no lower bound. isCBR asks for a
 * constant rate. */
KIV_API void KivFileSetVideoCodec(KivFileRec* mFile, int32_t codec, int32_t quality, int32_t byteRate, int32_t maxRate,
                                  int32_t minRate, KivBool isCBR, int32_t aspectRatioCode);

/* Sets the PCM format (Hz, channels, bits per sample) of the sound that the handle will write,
 * at any time before the first sound is saved; K_AUTO keeps a value. byteRate, kilobytes per
 * second, sets the rate of compressed audio (K_AUTO keeps it). A format that gives no whole byte
 * per sample is refused with (1000, 4, 1). */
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

/* A new, empty list. The frame rate reads 0.0 until something is added. */
KIV_API KivListRec* KivListAlloc(void);

KIV_API void KivListFree(KivListRec* mList);

/* Adds the files that match fileSpec: patterns separated by ";", each a folder (absolute or from
 * the current folder) and a file name with "*" and "?", letter case ignored ("*.*" matches every
 * file). Folders are never listed. The files of each pattern are added in name order, after those
 * already listed; a file that two patterns match is listed twice. callback (may be NULL) with
 * userData hears of the examination. Returns the number of names added. After the call the
 * frame rate is 30.0 when no listed file has one. */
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
 * A group whose settable flag is false holds zeros. The bit-rate and byte-rate groups describe
 * the same setting in kbit/s and in kilobytes per second. */
typedef struct CodecInfo {
    int32_t formatId;             /* 0: a KIV_FORMAT_ id */
    KivBool codecFlag;            /* 4: true for TGA, AVI, HAV, PNG, SGI, Sun raster and PNM */
    int32_t codec;                /* 8: the value to hand to KivSetCodec (for AVI a FourCC) */
    int32_t codecMin;             /* 12: the range of codec values where the format has one (PNG 0..9) */
    int32_t codecMax;             /* 16 */
    char description[128];        /* 20: zero-terminated; empty for a codec number out of range */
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

/* The number of codecs that an output format offers; 0 for a format that is not written. For
 * AVI it lists the installed compressors that take pictures of resX x resY at bpp bits per pixel,
 * which KivCodecsGetInfo then describes; call it again when the size or depth changes. MPEG
 * offers 2 types, 5 once MPEG-2 is switched on (KivEnableMPEG2). */
KIV_API int32_t KivCodecsInit(int32_t fileFmtID, int32_t resX, int32_t resY, int32_t bpp);

/* Fills *info for codec codecNum (from 1 to the count of KivCodecsInit). A number out of range
 * gives the codec value codecNum - 1 and no ranges. */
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
 * rate that will be used (K_AUTO where the format has none). For AVI the values of the settled
 * codec; a codec that takes no such pictures reports its error (1000). The conversion's sound
 * format is adapted to what MPEG and Ogg Vorbis outputs take. */
KIV_API void KivGetVideoFormat(KivRec* mData, int32_t fileFmtID, int32_t resX, int32_t resY, int32_t bpp,
                               int32_t* codec, int32_t* quality, int32_t* byteRate, int32_t* keyFrameRate);

#ifdef __cplusplus
}
#endif

#endif /* KIV_H */
