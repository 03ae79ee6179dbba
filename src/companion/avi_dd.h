// The second AVI reader, over libavformat: it reads what the file layer of the format unit
// cannot (files without an index or cut short, DV, and the codecs that it is the everyday reader
// of), frame- and sample-exact. Opening scans the packets once without decoding them; frames are
// found again by timestamp seeks through the demuxer's index. The file is opened here and given
// to the AVI demuxer, never by name.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kiv.h"

namespace kiv {

struct AviDD;

struct AviDDInfo {
    int32_t width = 0;  // 0 without readable video
    int32_t height = 0;
    int32_t bpp = 0;  // 8 (with the palette), 15, 24 or 32
    int32_t frames = 0;
    double fps = 0;
    KivWaveFormat waveFormat{};  // PCM; zero without readable audio
    int64_t sampleFrames = 0;
    bool hasPalette = false;
    std::array<uint8_t, 768> palette{};  // blue, green, red
};

// nullptr when the file cannot be read.
AviDD* avi_open_DD(const std::string& path);
void avi_get_info_DD(const AviDD* handle, AviDDInfo& info);
// Writes frame n (from 0) into pixels: rows top-down of width x bytes per pixel at the reported
// depth. False when the frame cannot be read or decoded.
bool avi_get_frame_DD(AviDD* handle, uint8_t* pixels, int32_t frame);
// Fills buffer with whole sample frames from first on, at most capacity bytes; frames and bytes
// are 0 at the end of the audio. False when the audio cannot be read.
bool avi_get_sample_DD(AviDD* handle, int64_t first, uint8_t* buffer, int64_t capacity, int64_t& frames,
                       int64_t& bytes);
void avi_close_DD(AviDD* handle);

}  // namespace kiv
