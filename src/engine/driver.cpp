/*
 * Runs a conversion pass as one loop whose turns move a video frame from its source through the
 * video function to the output, then advance the sound and report progress. The adapters and
 * settings sit in one process-wide configuration that must be filled before ConStart, while
 * handles, buffers and end flags belong to the pass's ConPass. Callbacks stop a pass by changing
 * the shared stop state, which the loop checks after calling them. An orderly end goes through
 * Finish, which closes the outputs and deletes unwanted files; an error that leaves the pass early
 * is handled by FailureCleanup instead.
 */
#include "engine/driver.h"

#include <cmath>
#include <filesystem>

#include "engine/driver_pass.h"
#include "formats/ff_basic.h"
#include "formats/ff_info.h"
#include "formats/sequence.h"
#include "formats/uni_output.h"
#include "formats/uni_source.h"
#include "foundation/error_codes.h"
#include "foundation/errors.h"
#include "foundation/files.h"

namespace kiv {

namespace {

ConConfig config;
// ConStart does not reset this, so a stop stays in force until ConDone or ConSetState changes it.
StopState stopState = StopState::Run;

constexpr int32_t kLoadByNumber = 2;

// A video block in progress.
struct VideoBlock {
    ConSourceItem item;
    QUniInfo info;
    bool described = false;  // info describes a file (kinds 1 and 2)
    // When false, RunPass ends the block without loading a frame from it.
    bool usable = false;
    // True when the next turn has to ask the source callback for a block.
    bool needed = true;
    // Number of the next frame to load, counted from 1; count is how many are still to come.
    int32_t start = 0;
    int32_t count = 0;
    int32_t step = 1;
    // Output frames per source frame: 30 fps out of a 15 fps source gives 2.0.
    double ratio = 1.0;
    // Where file frames are decoded: the pass's working frame, or its kept image when decoding
    // needs the previous picture untouched.
    Qimg* target = nullptr;
};

// The file that the next write through an output goes to.
std::string NextOutputName(const UniRec& uni) {
    // The name is worked out before the write, because ConWrite_ must know whether that file
    // already exists. A running sequence continues at its count plus one.
    if (uni.created) {
        if (uni.kind == UniKind::Sequence) return SeqName(uni.seq, int64_t{uni.seq.count} + 1);
        return uni.fileName;
    }
    if (FFKind(uni.formatId, uni.video.frames) == UniKind::Movie) return uni.fileName;
    SeqBlock seq;
    if (SeqSplit(uni.fileName, false, seq)) return SeqName(seq, 1);
    if (uni.video.frames <= 1) return uni.fileName;
    // The number is made wide enough for the announced frame count: 250 frames ask for three
    // digits.
    seq.digits = static_cast<int32_t>(std::to_string(uni.video.frames).size());
    return SeqName(seq, 1);
}

bool IsMovie(const UniRec& uni) { return FFKind(uni.formatId, uni.video.frames) == UniKind::Movie; }

// These formats build a frame on the one decoded before it, so their image must survive unchanged
// between loads. A GIF counts only when it is read as a movie.
bool DecodesFromPrevious(const UniRec& src) {
    using namespace format_id;
    return src.formatId == kHav || src.formatId == kFlic || (src.formatId == kGif && src.kind == UniKind::Movie);
}

void Close(UniRec& uni, bool& open) {
    if (!open) return;
    // Cleared before the close, so that a close that fails is not tried again by a later cleanup.
    open = false;
    UniClose(uni);
}

// Closes every handle; outputs are finished, and the first failure to finish one is raised after
// all are closed.
void CloseAll(ConPass& p) {
    {
        const MonQuiet quiet;
        Close(p.videoSource, p.videoOpen);
        Close(p.audioSource, p.audioOpen);
    }
    int32_t group = 0;
    int32_t code = 0;
    auto finish = [&](UniRec& uni) {
        MonitoredProtected("ConForm.ConCleanup_", [&] { UniClose(uni); });
        // Only the first failure is kept; the other output and the image and sound buffers are
        // still released before it is raised.
        if (!NoError() && group == 0) {
            group = GetErrorGroup();
            code = GetErrorCode();
        }
    };
    if (p.videoOutput) finish(p.videoOut.uni);
    // When the sound shares the video's file, that file was already finished as the video output.
    if (p.audioOutput && p.audioOut == &p.audioOwn) finish(p.audioOwn.uni);
    SndFree(*p.block);
    SndFree(*p.spareSound);
    ImgFree(*p.frame);
    ImgFree(*p.spare);
    ImgFree(*p.kept);
    if (group != 0) SetError(group, code);
}

void DeleteCreated(const ConOutput& out) {
    // The list comes from ConWrite_, which leaves out sequence files that existed before the pass,
    // so those are not deleted.
    for (const std::string& name : out.created) FDelete(name);
}

void PrepareOutput(ConOutput& out, const std::string& name, const FFSaveRec& settings) {
    UniCreate(out.uni, name);
    UniSetSaveSettings(out.uni, settings);
    for (int32_t i = 0; i < settings.tagCount; ++i)
        UniAddCustomInfo(out.uni, settings.tags[i].tag, settings.tags[i].text);
}

void SetUpOutputs(ConPass& p, const std::string& videoName, const std::string& audioName, const FFSaveRec& settings,
                  QConReport& report) {
    if (p.videoOutput) {
        PrepareOutput(p.videoOut, videoName, settings);
        UniSetFrames(p.videoOut.uni, config.frames);
        UniSetFps(p.videoOut.uni, config.fps);
        report.videoName = p.videoOut.uni.fileName;
    }
    if (!p.audioOutput) return;
    // With one file for both, audioOut points at the video output. Code that closes or deletes the
    // sound's own file therefore first compares audioOut with audioOwn.
    if (p.videoOutput && FSameFile(audioName, videoName)) {
        p.audioOut = &p.videoOut;
        UniSetInterleave(p.videoOut.uni, 0);
        return;
    }
    p.audioOut = &p.audioOwn;
    UniCreate(p.audioOwn.uni, audioName);
    // Saved before PrepareOutput, which creates the output again and applies the settings.
    const int32_t formatId = p.audioOwn.uni.formatId;
    PrepareOutput(p.audioOwn, audioName, settings);
    // The settings carry the video output's format; this output keeps its name's.
    p.audioOwn.uni.formatId = formatId;
    report.audioName = p.audioOwn.uni.fileName;
}

// Sets a block up; false when its file could not be examined.
bool SetUpVideoBlock(ConPass& p, VideoBlock& b) {
    // True does not mean that there is something to play; b.usable tells that.
    ConSourceItem& item = b.item;
    b.described = false;
    b.usable = false;
    switch (item.kind) {
        case SourceKind::File:
            if (!UniInfo(static_cast<const char*>(item.data), b.info, item.seqMax, item.allowMinus, FileScan{})) {
                // Remembered so that Finish can record an error if the whole pass ends up writing
                // nothing.
                p.unexamined = true;
                return false;
            }
            b.described = true;
            break;
        case SourceKind::Description:
            b.info = *static_cast<const QUniInfo*>(item.data);
            b.described = true;
            break;
        case SourceKind::Memory:
            b.info = QUniInfo{};
            b.info.video.frames = 1;
            // A picture in memory counts as a video of one frame, readable only if it has pixels.
            b.info.video.readable = item.data != nullptr && ImgPixelCount(*static_cast<const Qimg*>(item.data)) > 0;
            break;
        default: return true;  // no description: unusable
    }
    if (b.described) {
        // Checked before opening, so that a movie written by this pass is not read back as its
        // source.
        ConCheckSource_(p, b.info);
        UniOpen(p.videoSource, b.info);
        p.videoOpen = true;
    }
    // The block's own rate wins over the file's; if the result is 0 the output rate is used, which
    // makes the ratio 1.
    double sourceFps = b.info.video.fps;
    if (item.frameRate != K_AUTO_F) sourceFps = item.frameRate;
    if (sourceFps == 0.0) sourceFps = config.fps;
    // Start and length times are converted with the file's rate, even when the block overrides the
    // playing rate.
    const double fileFps = b.info.video.fps;
    const int32_t frames = b.info.video.frames;
    int32_t start = item.start;
    if (start == K_AUTO)
        start = item.startTime == K_AUTO_F ? 1 : FFFrameFromIndex(FFCalcCount(item.startTime, fileFps));
    int32_t count = item.count;
    if (count == K_AUTO) {
        if (item.kind == SourceKind::Memory)
            count = 1;
        else
            count = item.lengthTime == K_AUTO_F ? frames : FFCalcCount(item.lengthTime, fileFps);
    }
    if (!b.info.video.readable || frames < start || count < 1) return true;
    b.usable = true;
    b.start = ClampInt(start, 1, frames);
    // The count is cut to what the file holds: with 100 frames, start 90 and count 50 leave 11
    // frames, 90 to 100.
    b.count = ClampInt(count, 1, frames - b.start + 1);
    item.repeat = std::max(item.repeat, 1);
    b.step = 1;
    if (item.direction == -1) {
        b.step = -1;
        // Playing backwards begins at the last frame of the range, so the example above runs from
        // 100 down to 90.
        b.start += b.count - 1;
    }
    b.ratio = sourceFps > 0.0 && config.fps > 0.0 ? config.fps / sourceFps : 1.0;
    // The video function may change the image it gets. Decoding into the kept image and handing
    // over a copy leaves the next frame an unaltered predecessor.
    if (config.videoFunc != nullptr && b.described && DecodesFromPrevious(p.videoSource)) {
        b.target = &*p.kept;
    } else {
        b.target = &*p.frame;
        ImgFree(*p.kept);
    }
    return true;
}

void FetchVideoBlock(ConPass& p, VideoBlock& b) {
    for (;;) {
        b.needed = false;
        config.videoSource(b.item);
        if (b.item.kind == SourceKind::Skip) return;
        // A stop that keeps the output also counts as the end of the video, so the sound can be
        // cut below; a deleting stop does not.
        p.videoEnded = b.item.end || stopState == StopState::Keep;
        if (p.videoEnded && config.cutAudio) p.cutNow = true;
        if (Stopped()) return;
        if (!p.videoEnded && !SetUpVideoBlock(p, b)) {
            // Leaves the turn without a block; the next turn asks the source again.
            b.needed = true;
            return;
        }
        if (!b.usable) Close(p.videoSource, p.videoOpen);
        // Reaching the end of the loop body means a file or description had no playable frames,
        // and the next block is requested at once. An unusable memory block returns instead and is
        // ended by RunPass.
        if (p.videoEnded || Stopped() || b.usable || b.item.kind == SourceKind::Memory) return;
    }
}

struct VideoProgress {
    int32_t framesDone = 0;
    int32_t totalFrames = 0;
    int32_t funcFrame = 0;
    // Output time owed to the video, in frames; the fraction carries over from one source frame to
    // the next, across blocks too.
    double accumulator = 0;
    bool firstWrite = true;
};

// Ends the block; false when the pass is to stop.
bool EndVideoBlock(ConPass& p, VideoBlock& b) {
    Close(p.videoSource, p.videoOpen);
    b.needed = true;
    b.count = 0;
    // The end of a block ends the pass only if a stop was requested; otherwise RunPass goes on to
    // fetch another.
    return !Stopped();
}

// Writes the frame as often as its time asks; false when the pass is to stop.
bool WriteFrame(ConPass& p, VideoBlock& b, VideoProgress& v, const Qimg* frame) {
    if (!p.videoOutput) return true;
    for (int32_t r = 0; r < b.item.repeat; ++r) {
        v.accumulator += b.ratio;
        // A frame without an image writes nothing, but its time has already been added and passes
        // to later frames.
        if (frame == nullptr) continue;
        int32_t times = 1;
        if (config.keepDuration) {
            // The first image is written at least once, even when the ratio is below 1.
            if (v.firstWrite && std::trunc(v.accumulator) < 1.0) v.accumulator = 1.0;
            // With a ratio of 2.5, the first frame is written twice and leaves 0.5, and the second
            // is written three times and leaves 0. With 0.5, the first is written once, the second
            // is dropped and the third is written once.
            times = static_cast<int32_t>(std::trunc(v.accumulator));
            v.accumulator -= times;
        }
        for (int32_t t = 0; t < times; ++t) {
            ConWrite_(p, p.videoOut, [&] { UniImgSave(p.videoOut.uni, *frame); });
            // Sound advances after each written frame, not once per source frame, so repeated
            // frames do not leave it behind.
            if (!ConSnd_(p)) return false;
        }
        v.firstWrite = false;
    }
    return true;
}

// One source frame of the block; false when the pass is to stop.
bool VideoFrame(ConPass& p, VideoBlock& b, VideoProgress& v) {
    const Qimg* loaded = nullptr;
    if (b.item.kind == SourceKind::Memory) {
        loaded = static_cast<const Qimg*>(b.item.data);
    } else {
        const LoadOutcome outcome =
            ConLoad_(p, p.videoSource.fileName, [&] { UniImgLoad(p.videoSource, *b.target, b.start, kLoadByNumber); });
        if (outcome == LoadOutcome::EndBlock) return EndVideoBlock(p, b);
        // Also reached when a load error was ignored; the target image is then used as it stands.
        loaded = b.target;
    }
    if (Stopped()) return EndVideoBlock(p, b);
    const Qimg* toWrite = loaded;
    if (config.videoFunc != nullptr) {
        // The function works on the pass's own frame, so neither the host's memory picture nor the
        // kept image is altered.
        if (loaded != &*p.frame) ImgCopy(*loaded, *p.frame);
        ConFuncRec rec{.frameNumber = v.funcFrame, .image = &*p.frame, .spareImage = &*p.spare};
        config.videoFunc(rec);
        ++v.funcFrame;
        if (Stopped()) return EndVideoBlock(p, b);
        // The function decides what is written; a null result writes nothing for this frame.
        toWrite = rec.resultImage;
    }
    if (!WriteFrame(p, b, v, toWrite)) return EndVideoBlock(p, b);
    b.start += b.step;
    --b.count;
    ++v.framesDone;
    if (b.count > 0) return true;
    return EndVideoBlock(p, b);
}

void ReportProgress(ConPass& p, const VideoProgress& v) {
    if (config.progress == nullptr) return;
    const double elapsed = TimerElapsed(p.passTimer);
    // Video time is not measured itself: it is the pass's elapsed time less the time counted for
    // sound.
    const ConProgressRec rec{.framesDone = v.framesDone,
                             .videoSeconds = elapsed - p.audioSeconds,
                             .samplesDone = p.audioPosition,
                             .audioSeconds = p.audioSeconds};
    config.progress(rec);
}

void RunPass(ConPass& p) {
    VideoBlock b;
    VideoProgress v;
    for (;;) {
        if (!p.videoEnded) {
            if (b.needed) {
                FetchVideoBlock(p, b);
                if (b.usable && !b.needed) {
                    // Jumps to the planned total when an earlier block ended early: a block of 100
                    // frames left after 40 still counts as 100 once the next one starts.
                    v.framesDone = v.totalFrames;
                    v.totalFrames += b.count;
                }
            }
            if (b.item.kind == SourceKind::Skip) {
                // A skipped turn writes no video, but sound and progress below still run before
                // the source is asked again.
                b.needed = true;
            } else if (!b.needed && !p.videoEnded) {
                const bool go = b.usable ? VideoFrame(p, b, v) : EndVideoBlock(p, b);
                if (!go) break;
            } else if (Stopped()) {
                break;
            }
        }
        // A set chunkDue leaves out the sound step for this one turn.
        if (!p.chunkDue && !ConSnd_(p)) break;
        p.chunkDue = false;
        // Either stream may end first; the loop carries on until both have ended or a stop is
        // requested.
        if ((p.videoEnded && p.audioEnded) || Stopped()) break;
        ReportProgress(p, v);
        if (Stopped()) break;
    }
}

void Finish(ConPass& p, QConReport& report) {
    // Keeps the names filled in by SetUpOutputs and sets the counts back to zero.
    report = QConReport{.videoName = report.videoName, .audioName = report.audioName};
    bool videoEmpty = false;
    bool audioEmpty = false;
    if (p.videoOutput) {
        report.frames = p.videoOut.uni.currentFrame;
        if (!p.videoOut.uni.fileName.empty()) report.videoName = p.videoOut.uni.fileName;
        // Both counters are tested because the file may also carry the sound: one with samples but
        // no frames is not empty.
        videoEmpty = p.videoOut.uni.currentFrame == 0 && p.videoOut.uni.currentSample == 0;
    }
    if (p.audioOutput) {
        report.samples = p.audioOut->uni.currentSample;
        audioEmpty = p.audioOut->uni.currentFrame == 0 && p.audioOut->uni.currentSample == 0;
    }
    CloseAll(p);
    const bool remove = stopState == StopState::Delete;
    // Deleting comes after CloseAll, when the files are no longer open for writing.
    if (p.videoOutput && (videoEmpty || remove)) DeleteCreated(p.videoOut);
    if (p.audioOutput && p.audioOut == &p.audioOwn && (audioEmpty || remove)) DeleteCreated(p.audioOwn);
    // The load error that ConLoad_ set aside is recorded only now, after the outputs are closed
    // and deleted.
    if (p.stopGroup != 0) SetError(p.stopGroup, p.stopCode);
    const bool outputs = p.videoOutput || p.audioOutput;
    if (outputs && p.unexamined && report.frames == 0 && report.samples == 0) SetError(FileError::NotExist);
}

// Closes what a failing pass leaves open; what was written stays.
struct FailureCleanup {
    ConPass& p;
    // ConStart clears this before Finish, which closes the same handles itself.
    bool armed = true;
    ~FailureCleanup() {
        if (!armed) return;
        const MonQuiet quiet;
        Close(p.videoSource, p.videoOpen);
        Close(p.audioSource, p.audioOpen);
        if (p.videoOutput) UniClose(p.videoOut.uni);
        if (p.audioOutput && p.audioOut == &p.audioOwn) UniClose(p.audioOwn.uni);
    }
};

}  // namespace

ConConfig& Config() { return config; }

bool Stopped() { return stopState != StopState::Run; }

void ConDone() {
    config = ConConfig{};
    stopState = StopState::Run;
}

void ConSetVideoSource(ConSourceProc proc) { config.videoSource = proc; }
void ConSetAudioSource(ConSourceProc proc) { config.audioSource = proc; }
void ConSetVideoFunc(ConFuncProc proc) { config.videoFunc = proc; }
void ConSetAudioFunc(ConFuncProc proc) { config.audioFunc = proc; }

void ConSetCallbacks(ConProgressProc progress, ConErrorProc error) {
    config.progress = progress;
    config.error = error;
}

void ConSetFrames(int32_t count) { config.frames = count; }

void ConSetFrameRate(bool keepDuration, double fps) {
    config.keepDuration = keepDuration;
    config.fps = fps;
}

void ConSetCutAudio(bool cut) { config.cutAudio = cut; }
void ConSetState(StopState state) { stopState = state; }
StopState ConGetState() { return stopState; }

LoadOutcome ConLoad_(ConPass& p, const std::string& path, const std::function<void()>& load) {
    for (;;) {
        MonitoredProtected("ConForm.ConLoad_", load);
        if (NoError()) return LoadOutcome::Use;
        // Without an error callback, a failed load stops the pass and deletes its output.
        auto action = static_cast<int32_t>(LoadAction::StopDelete);
        if (config.error != nullptr) config.error(path, action);
        // A retry is honoured only while no stop is pending; otherwise it falls through and ends
        // the block.
        if (action == static_cast<int32_t>(LoadAction::Retry) && !Stopped()) continue;
        if (action == static_cast<int32_t>(LoadAction::StopDelete)) {
            // Saved here because ClearError below wipes the error, and only for the action that
            // must report it at the end.
            p.stopGroup = GetErrorGroup();
            p.stopCode = GetErrorCode();
        }
        ClearError();
        switch (static_cast<LoadAction>(action)) {
            case LoadAction::StopDelete: ConSetState(StopState::Delete); return LoadOutcome::EndBlock;
            case LoadAction::StopKeep: ConSetState(StopState::Keep); return LoadOutcome::EndBlock;
            case LoadAction::SkipBlock:
            case LoadAction::Retry: return LoadOutcome::EndBlock;
            // Any value outside the listed actions is treated like Ignore.
            default: return LoadOutcome::Ignored;
        }
    }
}

void ConWrite_(ConPass& p, ConOutput& out, const std::function<void()>& write) {
    const std::string name = NextOutputName(out.uni);
    // A movie file is new only at its first write, whereas each write to a sequence starts another
    // file.
    const bool fresh = !out.uni.created || out.uni.kind == UniKind::Sequence;
    bool existed = false;
    if (fresh) {
        existed = std::filesystem::exists(name);
        // The first write would create the movie over the very file still being read, so a match
        // with an open source movie is refused.
        if (IsMovie(out.uni) && !out.uni.created) {
            const bool overSource =
                (p.videoOpen && p.videoSource.kind == UniKind::Movie && FSameFile(p.videoSource.fileName, name)) ||
                (p.audioOpen && p.audioSource.kind == UniKind::Movie && FSameFile(p.audioSource.fileName, name));
            if (overSource) SetError(FileError::CannotCreate);
        }
    }
    write();
    const bool sequence = out.uni.kind == UniKind::Sequence;
    // Added only after the write has returned, so a name is not listed when its write fails with
    // an error.
    if (fresh && !(sequence && existed)) out.created.push_back(name);
}

void ConCheckSource_(const ConPass& p, const QUniInfo& info) {
    if (info.kind != UniKind::Movie) return;
    // The second list stays empty when the sound goes into the video's file, whose names are in
    // the first.
    for (const ConOutput* out : {&p.videoOut, &p.audioOwn})
        for (const std::string& name : out->created)
            if (FSameFile(name, info.fileName)) SetError(FileError::CannotCreate);
}

void ConStart(const std::string& videoName, const std::string& audioName, const FFSaveRec& settings,
              QConReport& report) {
    Monitored("ConForm.ConStart", [&] {
        ConPass p;
        // Declared after the pass, so it is destroyed first and still finds the handles when an
        // error leaves this block.
        FailureCleanup cleanup{p};
        p.videoPresent = config.videoSource != nullptr;
        p.audioPresent = config.audioSource != nullptr;
        // A missing source counts as ended from the start, so the loop waits only for the other
        // stream.
        p.videoEnded = !p.videoPresent;
        p.audioEnded = !p.audioPresent;
        p.audioNeeded = p.audioPresent;
        p.videoOutput = !videoName.empty();
        p.audioOutput = !audioName.empty();
        // A negative rate becomes 0, and SetUpVideoBlock then uses a ratio of 1.
        config.fps = ClampFloat(config.fps, 0.0, 2147483647.0);
        report = QConReport{};
        SetUpOutputs(p, videoName, audioName, settings, report);
        TimerStart(p.passTimer);
        RunPass(p);
        cleanup.armed = false;
        Finish(p, report);
    });
}

}  // namespace kiv
