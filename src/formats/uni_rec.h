// The universal file handle: a single still image, a numbered sequence of still images, or a
// movie or sound file, read and written behind one interface. Frames count from 1; frame 0 asks
// for the next frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/ff_info.h"
#include "formats/mvi_dispatch.h"
#include "formats/save_settings.h"
#include "formats/sequence.h"
#include "media/image.h"

namespace kiv {

struct UniVideo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bypp = 0;
    int32_t bpp = 0;
    int32_t frames = 0;  // for an output: the expected frame count
    double seconds = 0;
    double rawBytes = 0;
    double fps = 0;
    std::string compression;
    bool hasVideo = false;
    bool readable = false;  // for an output: the output takes video
};

struct UniAudio {
    KivWaveFormat fileFormat{};
    KivWaveFormat pcmFormat{};
    int32_t sampleFrames = 0;
    double seconds = 0;
    double rawBytes = 0;
    double sampleRate = 0;
    int32_t channels = 0;
    int32_t bits = 0;
    int32_t blockAlign = 0;
    std::string compression;
    bool hasAudio = false;
    bool readable = false;  // for an output: the output takes audio
};

// What is known about a source file.
struct QUniInfo {
    int32_t formatId = 0;
    UniKind kind = UniKind::None;
    std::string fileName;
    double fileSize = 0;  // for a sequence the sum over its files
    std::string displayName;
    UniVideo video;
    UniAudio audio;
    bool scanAborted = false;
    int32_t maxDataRate = 0;
    SeqBlock seq;
    FileScan scan;
};

struct UniRec {
    int32_t formatId = 0;
    UniKind kind = UniKind::None;
    std::string fileName;
    int32_t currentFrame = 0;   // reading: the frame last loaded; writing: frames written
    int32_t currentSample = 0;  // the sample position after the last sound read or written
    UniVideo video;
    UniAudio audio;
    MviRec movie;
    SeqBlock seq;
    // Alpha planes of a movie come from a reader of their own, so that they never move the
    // position of the frames read, and from the image that received its previous frame.
    MviRec alphaMovie;
    Image alphaFrame;
    // Writing.
    FFSaveRec settings;
    bool created = false;
    bool imageFormatTaken = false;
    bool soundFormatTaken = false;
    double fps = 0;
    int32_t interleave = 0;
    std::vector<InfoTag> tags;
};

}  // namespace kiv
