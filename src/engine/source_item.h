// The records that the conversion driver hands to its adapters: one source block, one frame or
// block of sound for the function adapters, and the progress of a pass.
#pragma once

#include <cstdint>

#include "kiv.h"

namespace kiv {

struct QUniInfo;

enum class SourceKind : int32_t {
    Undescribed = K_AUTO,  // the host described nothing: the stream has ended
    Silence = 0,           // audio only
    File = 1,              // data is the file name
    Description = 2,       // data is a ready QUniInfo
    Memory = 3,            // data is the memory image (Qimg) or sound (SndRec)
    Skip = 4,              // nothing this turn; the same block is asked for again
};

// One source block. Frames count from 1, sample frames from 0; K_AUTO leaves a field unset.
struct ConSourceItem {
    const void* data = nullptr;
    SourceKind kind = SourceKind::Undescribed;
    int32_t blockNumber = 0;  // blocks requested so far
    int32_t start = K_AUTO;
    int32_t count = K_AUTO;
    double startTime = K_AUTO_F;
    double lengthTime = K_AUTO_F;  // a length, not an end time
    int32_t repeat = 1;            // how often each frame is written; below 1 counts as 1
    double frameRate = K_AUTO_F;   // K_AUTO keeps the file's own rate
    int32_t direction = 1;         // -1 plays the block backwards
    int32_t seqMax = 1;            // for conversion sources never a numbered sequence
    bool allowMinus = false;
    bool end = false;  // no further blocks
};

// One frame or one block of sound. The adapter may exchange the frame and its spare (or the sound
// and its spare) and names in the result what is to be written, nullptr to drop it.
struct ConFuncRec {
    int32_t frameNumber = 0;
    Qimg* image = nullptr;
    Qimg* spareImage = nullptr;
    SndRec* sound = nullptr;
    SndRec* spareSound = nullptr;
    Qimg* resultImage = nullptr;
    SndRec* resultSound = nullptr;
    bool lastOfBlock = false;  // the sound ends its block: the conversion gives what it held back
};

struct ConProgressRec {
    int32_t framesDone = 0;   // source frames processed in this pass
    double videoSeconds = 0;  // time spent outside the audio step
    int32_t samplesDone = 0;  // sample frames taken from the audio sources
    double audioSeconds = 0;  // time spent in the audio step
};

}  // namespace kiv
