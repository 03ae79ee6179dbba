// The state of one pass of the conversion driver, shared by its video and audio steps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/driver.h"
#include "formats/uni_rec.h"
#include "foundation/misc.h"
#include "media/image.h"
#include "media/sound.h"

namespace kiv {

struct ConConfig {
    double fps = 0;
    int32_t frames = 0;  // expected frame count of the video output
    bool keepDuration = false;
    bool cutAudio = false;
    ConSourceProc videoSource = nullptr;
    ConSourceProc audioSource = nullptr;
    ConFuncProc videoFunc = nullptr;
    ConFuncProc audioFunc = nullptr;
    ConProgressProc progress = nullptr;
    ConErrorProc error = nullptr;
};

ConConfig& Config();
bool Stopped();

// An output with the files that this pass created through it, which are the only ones that a
// stop may delete.
struct ConOutput {
    UniRec uni;
    std::vector<std::string> created;
};

struct ConPass {
    bool videoPresent = false;
    bool videoEnded = false;
    bool videoOutput = false;
    bool videoOpen = false;
    bool audioPresent = false;
    bool audioEnded = false;
    bool audioOutput = false;
    bool audioOpen = false;
    bool audioNeeded = false;
    bool audioUsable = false;
    bool silence = false;
    bool chunkDue = false;
    bool cutNow = false;    // the video has ended and the sound is cut where it ended
    bool heldBack = false;  // the audio function may hold sound of the block back
    ConSourceItem audioItem;
    int64_t audioRate = 0;     // sample frames per second of the audio block
    int64_t audioCovered = 0;  // the time that the chunks handed out cover, in frames at audioRate
    int32_t audioPosition = 0;
    int32_t audioTotal = 0;
    UniRec videoSource;
    UniRec audioSource;
    ConOutput videoOut;
    ConOutput audioOwn;
    ConOutput* audioOut = nullptr;  // the video output when the sound goes into the video's file
    Image frame;
    Image spare;
    Image kept;  // frames of formats that decode a frame from the previous one
    Sound block;
    Sound spareSound;
    TimerRec audioTimer;
    TimerRec passTimer;
    double audioSeconds = 0;
    bool unexamined = false;  // a source file could not be examined
    int32_t stopGroup = 0;    // the load error of a stop that deletes the outputs
    int32_t stopCode = 0;
};

// Ignored: the load failed and the host takes what it loaded.
enum class LoadOutcome { Use, Ignored, EndBlock };
// Runs a load in a protected frame; a failure goes to the error adapter, whose answer decides. A
// stop from inside the error adapter ends the block, whatever the answer.
LoadOutcome ConLoad_(ConPass& p, const std::string& path, const std::function<void()>& load);

// Writes through an output. The first write into a file records it as created by this pass, and
// a movie or sound file that is open as a source is not written over: (6, 2).
void ConWrite_(ConPass& p, ConOutput& out, const std::function<void()>& write);
// (6, 2) when a source file is one that this pass has written.
void ConCheckSource_(const ConPass& p, const QUniInfo& info);

// The audio step; false when a stop was met.
bool ConSnd_(ConPass& p);

}  // namespace kiv
