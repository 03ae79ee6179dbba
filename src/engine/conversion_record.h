// The conversion record behind the interface's conversion handle: the outputs with their
// settings, the picture and sound parameters, the host's callbacks, and the running conversion's
// status and progress.
#pragma once

#include <cstdint>
#include <string>

#include "formats/save_settings.h"
#include "foundation/predict.h"
#include "kiv.h"

namespace kiv {
struct ConSourceItem;
struct ConFuncRec;

enum class ConvStatus : int32_t { Idle = 0, Preparing = 1, PalettePass = 2, Writing = 3 };
enum class ActiveStream : int32_t { None = 0, Video = 1, Audio = 2 };
}  // namespace kiv

struct KivRec {
    int32_t expectedFrames = 1;  // handed to the video output
    int32_t videoFormatId = K_AUTO;
    std::string videoName;
    int32_t width = 320;
    int32_t height = 240;
    bool keepSourceSize = true;  // frames keep their own size until a size is set
    int32_t depth = 24;
    int32_t dithering = KIV_DITHER_NONE;
    double frameRate = 30.0;
    bool keepDuration = false;
    int32_t previewFileOrder = 1;  // read by the output settings dialog: 1 in order, else reversed
    bool forceCompatibility = false;
    kiv::FFSaveRec videoSettings;
    bool audioFormatFromSource = true;  // the first sound fixes the output format
    int32_t audioFormatId = K_AUTO;
    std::string audioName;
    KivWaveFormat waveFormat{};
    kiv::FFSaveRec audioSettings;
    bool truncateAudio = false;
    KivSourceProc videoSource = nullptr;
    KivVideoFuncProc videoFunc = nullptr;
    KivSourceProc audioSource = nullptr;
    KivAudioFuncProc audioFunc = nullptr;
    KivProgressProc progress = nullptr;
    KivErrorProc error = nullptr;
    kiv::ActiveStream activeStream = kiv::ActiveStream::None;
    kiv::ConSourceItem* currentBlock = nullptr;  // the block that the running source callback fills
    kiv::ConFuncRec* currentFunc = nullptr;
    int32_t currentFrame = 0;   // handed to the video function
    int32_t currentSample = 0;  // handed to the audio function
    bool palettePass = false;   // the output has 8 bits per pixel
    bool abort = false;
    kiv::ConvStatus status = kiv::ConvStatus::Idle;
    kiv::PredictRec videoPredictor;
    int32_t framesDone = 0;
    double videoSeconds = 0;
    kiv::PredictRec audioPredictor;
    int32_t samplesDone = 0;
    double audioSeconds = 0;
    intptr_t userData = 0;
};

namespace kiv {

inline constexpr int32_t kMaxResolution = 16000;

void ResetKivRec(KivRec& rec);
// A new record with its defaults, registered as a live conversion handle.
KivRec* KivRecAlloc();
// False while a conversion runs on the record, which then stays.
bool KivRecFree(KivRec* rec);

// The write format of a name's extension; K_AUTO when no writer takes it.
int32_t _KivGetFileSaveID(std::string_view name);
void KivRecSetOutputFile(KivRec& rec, std::string_view vid, std::string_view aud);
void KivRecSetResolution(KivRec& rec, int32_t resX, int32_t resY);
void KivRecSetBpp(KivRec& rec, int32_t bpp);
void KivRecSetAudioFormat(KivRec& rec, int32_t sampleRate, int32_t channels, int32_t bits);

// Each of width and height becomes the nearest multiple of 16 (a half rounds up), at least 16.
void MakeCompatibleRes(int32_t& width, int32_t& height);

}  // namespace kiv
