// The state of the running conversion that the conversion call and its adapters share.
#pragma once

#include <cstdint>
#include <string>

#include "engine/conversion.h"
#include "engine/driver.h"
#include "formats/save_settings.h"
#include "media/sound.h"

namespace kiv {

struct ConvState {
    KivRec* rec = nullptr;
    KivProgressProc progress = nullptr;  // the host's progress callback as the call began
    ConvHooks hooks;
    // The output as prepared; the record keeps what the host set.
    std::string videoName;
    std::string audioName;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    double fps = 0;
    KivWaveFormat wave{};
    bool formatFromSource = false;  // the first chunk fixes the wave format
    SndStream audioStream;          // the conversion of the sound block's chunks
    FFSaveRec settings;
    int32_t srcGroup = 0;  // a failure inside a source export
    int32_t srcCode = 0;
};

ConvState& Conv();
void ConvTrace(std::string_view line);

// The adapters that the conversion call installs in the driver.
void _KivVideoSourceCallback(ConSourceItem& item);
void _KivAudioSourceCallback(ConSourceItem& item);
void _KivVideoFuncCallback(ConFuncRec& rec);
void _KivAudioFuncCallback(ConFuncRec& rec);
void _KivProgressCallback(const ConProgressRec& rec);
void _KivErrorCallback(const std::string& path, int32_t& action);
void _KivCallUserProgress();

}  // namespace kiv
