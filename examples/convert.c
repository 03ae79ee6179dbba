/*
 * convert: converts one file into another, keeping its size, frame rate and sound.
 *
 *   convert SOURCE OUTPUT
 *
 * The output's format follows from its name's extension. A movie output receives the pictures
 * and the sound, a still image the pictures (a name ending in a number, such as frame000.png,
 * makes one file per frame), a sound file the sound. While it runs, a line shows the frames done
 * and the time left; a failure prints the library's text of the error and exits with 1.
 */
#include <stdio.h>
#include <time.h>

#include "kiv.h"

/* What the callbacks need, reached through the record's user data. */
typedef struct Job {
    const char* source;
    FileInfo info;
    time_t started;
    time_t shown; /* when the progress line was last written */
} Job;

static Job* job_of(KivRec* mData) { return (Job*)KivGetUserData(mData); }

/* Each stream has one block, the whole source file; describing nothing more ends the stream. */
static void whole_file(KivRec* mData, int32_t blockNumber) {
    if (blockNumber == 0) KivSrcSetFile(mData, job_of(mData)->source);
}

static void progress(KivRec* mData, int32_t status, int32_t framesDone, int32_t samplesDone) {
    Job* job = job_of(mData);
    char left[KIV_MAX_TEXT];
    double done;
    time_t now = time(NULL);
    if (status == KIV_STATUS_PREPARING) job->started = job->shown = now;
    if (status == KIV_STATUS_IDLE && job->shown != job->started) fprintf(stderr, "\n");
    /* At most one line a second. */
    if ((status != KIV_STATUS_WRITING && status != KIV_STATUS_PALETTE) || now == job->shown) return;
    job->shown = now;
    /* The share of the work done, from the frames, or from the sound when there are none. */
    done = job->info.frames > 0 ? (double)framesDone / job->info.frames : 0.0;
    if (job->info.frames == 0 && job->info.sampleFrames > 0) done = (double)samplesDone / job->info.sampleFrames;
    KivMakeTimeStr(done > 0.0 ? difftime(now, job->started) * (1.0 - done) / done : 0.0, left);
    fprintf(stderr, "\r%s: %d of %d frames, %s left   ", status == KIV_STATUS_PALETTE ? "palette" : "writing",
            (int)framesDone, (int)job->info.frames, left);
}

/* Prints what went wrong: the library's text of the last result. Returns the exit status. */
static int failed(const char* what) {
    ApiResultRec rec;
    char text[KIV_MAX_TEXT];
    KivGetLastError(&rec);
    if (rec.result == KIV_RESULT_OK) {
        fprintf(stderr, "convert: %s: neither pictures nor sound can be read\n", what);
        return 1;
    }
    KivMakeErrorStr(&rec, text);
    fprintf(stderr, "convert: %s: %s\n", what, text);
    return 1;
}

int main(int argc, char** argv) {
    Job job;
    KivFileRec* source;
    KivRec* rec;
    int status = 0;

    if (argc != 3) {
        fprintf(stderr, "usage: convert SOURCE OUTPUT\n");
        return 2;
    }
    job.source = argv[1];
    /* Opening the file describes it; the conversion reads it through a handle of its own. */
    source = KivFileOpen(job.source, KIV_SEQ_NONE, &job.info, NULL, 0);
    if (source == NULL) return failed(job.source);
    KivFileClose(source);

    rec = KivAlloc();
    if (rec == NULL) return failed("KivAlloc");
    KivSetUserData(rec, (intptr_t)&job);
    /* Without a source callback a stream is left out. */
    if (job.info.hasVideo) KivAssignVideoSource(rec, whole_file);
    if (job.info.hasAudio) KivAssignAudioSource(rec, whole_file);
    KivAssignProgress(rec, progress);
    /* Frames keep their size and the sound its format unless told otherwise; the rate is 30 per
     * second unless set. */
    if (job.info.fps > 0.0) KivSetFrameRate(rec, job.info.fps);
    /* One name for both: the output takes what its format can hold. */
    KivSetOutputFile(rec, argv[2], argv[2]);

    /* The last-error record tells of the last call: read it before the next one. */
    if (KivConvert(rec) != KIV_RESULT_OK) status = failed(argv[2]);
    KivFree(rec);
    if (status != 0) return status;
    printf("%s (%dx%d, %d frames at %g per second, %g s of sound) -> %s\n", job.source, (int)job.info.width,
           (int)job.info.height, (int)job.info.frames, job.info.fps, job.info.audioSeconds, argv[2]);
    return 0;
}
