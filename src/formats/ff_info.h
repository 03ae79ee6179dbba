// What every format unit shares: the format ids, the format-information record that each
// format's Info routine fills, and the shape of a still-image format's three routines.
#pragma once

#include <cstdint>
#include <string>

#include "kiv.h"

namespace kiv {

namespace format_id {
inline constexpr int32_t kTga = 1;
inline constexpr int32_t kPcx = 2;
inline constexpr int32_t kBmp = 3;
inline constexpr int32_t kGif = 4;
inline constexpr int32_t kFlic = 5;
inline constexpr int32_t kAvi = 6;
inline constexpr int32_t kHav = 7;
inline constexpr int32_t kJpeg = 8;
inline constexpr int32_t kPng = 9;
inline constexpr int32_t kTiff = 10;
inline constexpr int32_t kMpeg = 11;
inline constexpr int32_t kWav = 12;
inline constexpr int32_t kSgi = 13;
inline constexpr int32_t kSun = 14;
inline constexpr int32_t kPnm = 15;
inline constexpr int32_t kBay = 16;
inline constexpr int32_t kXpm = 17;
inline constexpr int32_t kMpegAudio = 18;
inline constexpr int32_t kOgg = 19;
}  // namespace format_id

// The format information of one file. Texts are whole; the display fields of the interface cut
// them where they must.
struct FFInfoRec {
    int32_t formatId = 0;
    double fileSize = 0;
    int32_t maxDataRate = 0;  // bytes per second; only AVI fills it

    int32_t width = 0;
    int32_t height = 0;
    int32_t bypp = 0;
    int32_t bpp = 0;
    int32_t frames = 0;  // 1 for a still image
    double videoSeconds = 0;
    double rawVideoBytes = 0;
    double fps = 0;  // the movie formats fill it; BAY puts its exposure value here
    std::string videoCompression;
    bool hasVideo = false;
    bool videoReadable = false;  // this library can decode the images

    KivWaveFormat fileWaveFormat{};  // the audio as stored
    KivWaveFormat pcmWaveFormat{};   // the PCM that the reader delivers
    int32_t sampleFrames = 0;        // in the PCM format
    double audioSeconds = 0;
    double rawAudioBytes = 0;
    double sampleRate = 0;
    int32_t channels = 0;
    int32_t bits = 0;
    int32_t blockAlign = 0;
    std::string audioCompression;
    bool hasAudio = false;
    bool audioReadable = false;

    std::string displayName;
    bool scanAborted = false;
};

// A still-image format's routines. Load allocates the image's pixels; Save never changes the
// caller's image; Info fills the record. All run in monitoring frames and raise their format's
// error pairs.
using ImgLoadProc = void (*)(const std::string& name, Qimg& img);
using ImgSaveProc = void (*)(const std::string& name, const Qimg& img);
using ImgInfoProc = void (*)(const std::string& name, FFInfoRec& info);
// A reader that fills the alpha plane itself (GIF): alpha, when given, receives an 8-bit image of
// the loaded image's size.
using ImgLoadAlphaProc = void (*)(const std::string& name, Qimg& img, Qimg* alpha);

// The host's file-scan callback and its user data, handed through to the scans that report.
struct FileScan {
    KivFileScanProc callback = nullptr;
    intptr_t userData = 0;
};
// An Info routine that reports its scan to the host (MPEG).
using ScanInfoProc = void (*)(const std::string& name, FFInfoRec& info, const FileScan& scan);

}  // namespace kiv
