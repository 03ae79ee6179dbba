// The output settings that a writer needs besides the pictures and sounds: the record that the
// universal output handle receives, with the AVI codec record that it embeds. The routines that
// reset, edit and prepare it belong to the conversion engine; the handle only reads it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kiv.h"

namespace kiv {

// One video compressor for AVI output.
struct AviCodecRec {
    int32_t index = 0;  // the position in the codec registry, from 1; 0 in the terminating entry
    uint32_t fourCC = 0;
    intptr_t driver = 0;      // the compressor while the record is filled; not valid afterwards
    std::string name;         // at most 16 characters
    std::string description;  // at most 128 characters
    bool hasAbout = false;
    bool hasConfigure = false;
    bool qualitySettable = false;
    bool keyFramesSettable = false;
    bool dataRateSettable = false;
    bool encoder = false;  // accepts 320 x 240 frames at 24, 16 or 8 bits per pixel
    bool compatible = false;
    int32_t proposedWidth = 0;
    int32_t proposedHeight = 0;
    int32_t depth = 0;  // 15 stands for 5-5-5 pixels
    int32_t keyFrameRate = 0;
    int32_t dataRate = 0;  // kilobytes per second, 0 not limited
    int32_t quality = 0;   // 0..100
    int32_t stateSize = 0;
    uint8_t* state = nullptr;  // the configuration state; the block belongs to the registry entry
};

inline constexpr int32_t kMaxCustomInfo = 16;
inline constexpr size_t kMaxInfoTag = 4;
inline constexpr size_t kMaxInfoText = 255;

struct InfoTag {
    std::string tag;   // at most 4 characters
    std::string text;  // at most 255 characters
};

// The settings of one output. Fields marked resolved are written when the settings are prepared
// for writing; the universal output handle pushes them into the writers.
struct FFSaveRec {
    bool valid = false;  // a record that was never reset pushes no options to the writers
    int32_t mode = 0;    // 8 video output, 16 audio output
    bool hasOptions = false;
    int32_t formatId = 0;
    int32_t codec = 0;         // resolved: the format's codec value
    int32_t quality = 0;       // resolved: JPEG quality
    int32_t audioQuality = 0;  // resolved: Ogg Vorbis quality
    int32_t bitRate = 0;       // resolved: MPEG video kbit/s
    int32_t maxBitRate = 0;
    int32_t minBitRate = 0;
    bool constantRate = false;
    int32_t audioBitRate = 0;  // resolved: MPEG audio kbit/s
    int32_t keyFrameRate = 0;  // resolved: HAV key-frame interval
    int32_t aspectRatio = 0;   // resolved: MPEG aspect-ratio code
    bool qualityFlag = false;  // resolved: MPEG high-quality flag
    int32_t tgaRle = 0;
    int32_t tiffCompression = 0;
    int32_t sgiRle = 0;
    int32_t rasRle = 0;
    int32_t pnmAscii = 0;
    int32_t havMethod = 0;
    int32_t pngLevel = 0;
    int32_t mpegType = 0;
    AviCodecRec aviCodec;
    int32_t jpegQuality = 0;
    int32_t havKeyFrameRate = 0;
    int32_t mpegBitRate = 0;
    int32_t mpegMaxBitRate = 0;
    int32_t mpegMinBitRate = 0;
    bool mpegConstantRate = false;
    int32_t mpegAspectRatio = 0;
    bool mpegQualityFlag = false;
    int32_t mpegAudioBitRate = 0;
    int32_t oggQuality = 0;
    std::array<std::string, 7> infoTexts;  // IART, ICMT, ICOP, IENG, INAM, IPRD, ISBJ
    int32_t tagCount = 0;
    std::array<InfoTag, kMaxCustomInfo> tags;
    int32_t width = 0;   // resolved output width
    int32_t height = 0;  // resolved output height
    int32_t depth = 0;   // resolved output bits per pixel
};

}  // namespace kiv
