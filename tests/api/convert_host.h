// A host for the conversion tests: callbacks as closures, numbered frames and a sound ramp made in
// memory, and what ImageMagick and sox read from the files written.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "kiv.h"

namespace kiv_test {

class Host {
public:
    std::function<void(KivRec*, int32_t)> video;
    std::function<void(KivRec*, int32_t)> audio;
    std::function<void(KivRec*, Qimg*, int32_t)> videoFunc;
    std::function<void(KivRec*, SndRec*, int32_t)> audioFunc;
    std::function<void(KivRec*, int32_t, int32_t, int32_t)> progress;
    std::function<void(KivRec*, const char*, int32_t*)> error;
    std::vector<int32_t> statuses;  // every status that the progress callback saw
    KivRec* rec;

    Host() : rec(KivAlloc()) { KivSetUserData(rec, reinterpret_cast<intptr_t>(this)); }
    ~Host() { KivFree(rec); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    int32_t Convert() {
        KivAssignVideoSource(rec, video ? VideoSource : nullptr);
        KivAssignAudioSource(rec, audio ? AudioSource : nullptr);
        KivAssignVideoFunc(rec, videoFunc ? VideoFunc : nullptr);
        KivAssignAudioFunc(rec, audioFunc ? AudioFunc : nullptr);
        KivAssignProgress(rec, Progress);
        KivAssignError(rec, error ? Error : nullptr);
        return KivConvert(rec);
    }

private:
    static Host& Of(KivRec* mData) { return *reinterpret_cast<Host*>(KivGetUserData(mData)); }
    static void VideoSource(KivRec* m, int32_t block) { Of(m).video(m, block); }
    static void AudioSource(KivRec* m, int32_t block) { Of(m).audio(m, block); }
    static void VideoFunc(KivRec* m, Qimg* img, int32_t n) { Of(m).videoFunc(m, img, n); }
    static void AudioFunc(KivRec* m, SndRec* snd, int32_t n) { Of(m).audioFunc(m, snd, n); }
    static void Progress(KivRec* m, int32_t status, int32_t frames, int32_t samples) {
        Host& h = Of(m);
        h.statuses.push_back(status);
        if (h.progress) h.progress(m, status, frames, samples);
    }
    static void Error(KivRec* m, const char* path, int32_t* action) { Of(m).error(m, path, action); }
};

inline constexpr int32_t kW = 32;
inline constexpr int32_t kH = 24;

// Frame n is a colour whose red channel tells its number (up to 11), with a bar that makes every
// frame differ from the one before it.
inline int32_t Red(int32_t n) { return 10 + 20 * (n % 12); }

inline std::vector<uint8_t> NumberedFrame(int32_t n) {
    std::vector<uint8_t> bgr(static_cast<size_t>(kW) * kH * 3);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            uint8_t* p = &bgr[static_cast<size_t>(y * kW + x) * 3];
            p[0] = static_cast<uint8_t>(240 - 15 * (n % 12));
            p[1] = static_cast<uint8_t>(x < n % kW ? 200 : 60);
            p[2] = static_cast<uint8_t>(Red(n));
        }
    return bgr;
}

// Frame n as red, green, blue bytes, as ImageMagick gives them.
inline std::vector<uint8_t> FrameRgb(int32_t n) {
    std::vector<uint8_t> rgb = NumberedFrame(n);
    for (size_t i = 0; i < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
    return rgb;
}

// A video source of count numbered frames in memory, one block each.
inline std::function<void(KivRec*, int32_t)> MemoryFrames(int32_t count) {
    return [count](KivRec* m, int32_t block) {
        if (block >= count) return;
        const std::vector<uint8_t> frame = NumberedFrame(block);
        KivSrcSetPixels(m, frame.data(), nullptr, kW, kH, 24);
    };
}

// A video source of one file, described by extra calls after KivSrcSetFile.
inline std::function<void(KivRec*, int32_t)> FileBlock(const std::string& file,
                                                       std::function<void(KivRec*)> describe = {}) {
    return [file, describe](KivRec* m, int32_t block) {
        if (block > 0) return;
        KivSrcSetFile(m, file.c_str());
        if (describe) describe(m);
    };
}

// The sound ramp: sample k of 16-bit mono is k - 16000, so that a gap or a repeat shows.
inline int16_t Ramp(int64_t k) { return static_cast<int16_t>(k % 32000 - 16000); }

inline std::vector<int16_t> RampSamples(int64_t first, int32_t count) {
    std::vector<int16_t> s(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) s[static_cast<size_t>(i)] = Ramp(first + i);
    return s;
}

// An audio source of blocks of blockFrames ramp samples at rate, count blocks.
inline std::function<void(KivRec*, int32_t)> RampBlocks(int32_t rate, int32_t blockFrames, int32_t count) {
    return [=](KivRec* m, int32_t block) {
        if (block >= count) return;
        const std::vector<int16_t> s = RampSamples(int64_t{block} * blockFrames, blockFrames);
        KivSrcSetSamples(m, reinterpret_cast<const uint8_t*>(s.data()), blockFrames, rate, 1, 16);
    };
}

// ImageMagick's reading of an image (or of one frame of a movie) as RGB bytes.
inline std::vector<uint8_t> MagickRgb(const std::string& file) {
    const std::string bytes = Run("convert '" + file + "' -depth 8 rgb:-");
    return {bytes.begin(), bytes.end()};
}

inline std::string MagickSize(const std::string& file) { return Run("identify -format '%wx%h' '" + file + "'"); }

// The largest difference of two pixel buffers of one size; 256 when their sizes differ.
inline int32_t MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 256;
    int32_t worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// The RGB bytes of what a netpbm converter writes.
inline std::vector<uint8_t> PnmRgb(const std::string& command) {
    const std::string bytes = Run(command + " 2>/dev/null | convert ppm:- -depth 8 rgb:-");
    return {bytes.begin(), bytes.end()};
}

// The frame number whose colour is nearest to the last pixel of the first row of rgb; -1 when
// there is none.
inline int32_t FrameNumber(const std::vector<uint8_t>& rgb) {
    const size_t last = static_cast<size_t>(kW - 1) * 3;
    if (rgb.size() < last + 3) return -1;
    return (rgb[last] - 10 + 10) / 20;
}

// sox's reading of a sound file as 16-bit mono samples.
inline std::vector<int16_t> SoxSamples(const std::string& file) {
    const std::string bytes = Run("sox '" + file + "' -t raw -e signed -b 16 -c 1 -");
    std::vector<int16_t> s(bytes.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return s;
}

// The frames of a movie as ffmpeg counts them.
inline int32_t FfprobeFrames(const std::string& file) {
    const std::string out =
        Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
            "stream=nb_read_frames -of csv=p=0 '" +
            file + "'");
    return out.empty() ? -1 : std::atoi(out.c_str());
}

}  // namespace kiv_test
