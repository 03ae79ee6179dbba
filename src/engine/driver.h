// The conversion driver: one pass of a conversion. It creates the outputs, asks its source
// adapters for one block after the other, reads the frames and the sound of each block, hands
// them to its function adapters, writes what they return, keeps the sound in step with the
// written video and reports progress after every turn. One pass runs at a time per process.
#pragma once

#include <cstdint>
#include <string>

#include "engine/source_item.h"
#include "formats/save_settings.h"

namespace kiv {

using ConSourceProc = void (*)(ConSourceItem& item);
using ConFuncProc = void (*)(ConFuncRec& rec);
using ConProgressProc = void (*)(const ConProgressRec& rec);
using ConErrorProc = void (*)(const std::string& path, int32_t& action);

enum class StopState : int32_t {
    Run = 0,
    Delete = 1,  // stop and delete what this pass wrote
    Keep = 2,    // stop and keep what was written
};

// What the error adapter answers when a frame or a chunk cannot be loaded.
enum class LoadAction : int32_t { Ignore = 0, StopDelete = 1, StopKeep = 2, Retry = 3, SkipBlock = 4 };

struct QConReport {
    int32_t frames = 0;   // frames written to the video output
    int32_t samples = 0;  // sample frames written to the audio output
    std::string videoName;
    std::string audioName;  // empty when the sound went into the video's file
};

// Clears the adapters, the settings and the stop state.
void ConDone();
void ConSetVideoSource(ConSourceProc proc);
void ConSetAudioSource(ConSourceProc proc);
void ConSetVideoFunc(ConFuncProc proc);
void ConSetAudioFunc(ConFuncProc proc);
void ConSetCallbacks(ConProgressProc progress, ConErrorProc error);
void ConSetFrames(int32_t count);
void ConSetFrameRate(bool keepDuration, double fps);
void ConSetCutAudio(bool cut);
void ConSetState(StopState state);
StopState ConGetState();

// Runs one pass. An empty name means no such output; with both empty nothing is written. A pass
// stopped by StopDelete leaves the load's error recorded; a pass that wrote nothing because its
// source files could not be examined records (6, 9).
void ConStart(const std::string& videoName, const std::string& audioName, const FFSaveRec& settings,
              QConReport& report);

}  // namespace kiv
