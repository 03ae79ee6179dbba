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
    time_t shown;      /* when the progress line was last written */
    int32_t shownDone; /* the frames it showed; -1 before the first line */
} Job;

static Job* job_of(KivRec* mData) { return (Job*)KivGetUserData(mData); }

/* Each stream has one block, the whole source file; describing nothing more ends the stream. */
static void whole_file(KivRec* mData, int32_t blockNumber) {
    if (blockNumber == 0) KivSrcSetFile(mData, job_of(mData)->source);
}

static void progress(KivRec* mData, int32_t status, int32_t framesDone, int32_t samplesDone) {
    Job* job = job_of(mData);
    char left[KIV_MAX_TEXT];
    time_t now = time(NULL);
    (void)samplesDone;
    if (status == KIV_STATUS_PREPARING) job->shown = now;
    if (status == KIV_STATUS_IDLE && job->shownDone >= 0) fprintf(stderr, "\n");
    if (status != KIV_STATUS_WRITING && status != KIV_STATUS_PALETTE) return;
    /* Each call feeds the prediction, so it is asked once per report; the line is written at most
     * once a second, and when the last frame is done. */
    KivMakeTimeStr(KivGetRemainingTime(mData, job->info.frames, job->info.sampleFrames), left);
    if (framesDone == job->shownDone) return;
    if (now == job->shown && framesDone < job->info.frames) return;
    job->shown = now;
    job->shownDone = framesDone;
    fprintf(stderr, "\r%s: %d of %d frames, %s left   ", status == KIV_STATUS_PALETTE ? "palette" : "writing",
            (int)framesDone, (int)job->info.frames, left);
}

/* Prints what went wrong: the library's text of the last result. Returns the exit status. */
static int failed(const char* what) {
    ApiResultRec rec;
    char text[KIV_MAX_TEXT];
    KivGetLastError(&rec);
    KivMakeErrorStr(&rec, text);
    fprintf(stderr, "convert: %s: %s\n", what, text);
    return 1;
}

int main(int argc, char** argv) {
    Job job;
    KivRec* rec;
    int status = 0;

    if (argc != 3) {
        fprintf(stderr, "usage: convert SOURCE OUTPUT\n");
        return 2;
    }
    job.source = argv[1];
    job.shownDone = -1;
    /* MPEG-2 is read only when switched on. */
    KivEnableMPEG2();
    if (KivGetFileInfo(job.source, KIV_SEQ_NONE, &job.info, NULL, 0) != KIV_RESULT_OK) return failed(job.source);
    if (!job.info.videoReadable && !job.info.audioReadable) {
        fprintf(stderr, "convert: %s: neither pictures nor sound can be read\n", job.source);
        return 1;
    }

    rec = KivAlloc();
    if (rec == NULL) return failed("KivAlloc");
    KivSetUserData(rec, (intptr_t)&job);
    /* Without a source callback a stream is left out. */
    if (job.info.videoReadable) KivAssignVideoSource(rec, whole_file);
    if (job.info.audioReadable) KivAssignAudioSource(rec, whole_file);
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
