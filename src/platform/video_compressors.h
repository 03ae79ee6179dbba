// The installed video compressors for AVI output: our Cinepak encoder ('cvid') and libavcodec's
// Microsoft Video 1 ('msvc'), Motion JPEG ('MJPG') and MPEG-4 part 2 ('DIVX'). Each says what it
// can compress, proposes its output, keeps a configuration state and compresses frames with a
// quality, a key-frame rate and, where it can, a data rate. Failures are returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kiv {

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// What a compressor takes or gives: a frame's size, depth and compression (0 for plain pixels).
struct FrameFormat {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bpp = 0;  // 15 for 5-5-5 pixels
    uint32_t compression = 0;
};

struct CompressorInfo {
    uint32_t fourCC = 0;
    std::string name;         // at most 16 characters
    std::string description;  // at most 128 characters
    bool quality = false;     // quality takes effect
    bool keyFrames = false;   // frames between key frames take effect
    bool dataRate = false;    // a data rate takes effect
    bool hasConfigure = false;
    bool hasAbout = false;
    int32_t defaultKeyFrameRate = 0;
    int32_t defaultQuality = 0;  // 0..10000
};

inline constexpr int32_t kMaxCompressorQuality = 10000;

// One on/off setting of a compressor's configuration box, kept in its state.
struct CompressorSwitch {
    std::string caption;  // with "&" before the letter of its keyboard shortcut
    bool on = false;
};

// The compressors in the order in which they are installed.
const std::vector<CompressorInfo>& InstalledCompressors();
// The compressor of a FourCC, letter case ignored; nullptr when none is installed.
const CompressorInfo* FindCompressor(uint32_t fourCC);

class VideoCompressor {
public:
    static std::unique_ptr<VideoCompressor> Open(uint32_t fourCC);
    virtual ~VideoCompressor() = default;

    const CompressorInfo& Info() const { return info_; }
    // The output that the compressor proposes for an input; false when it cannot compress it.
    virtual bool Propose(const FrameFormat& input, FrameFormat& output) const = 0;
    // The configuration state, as the configure dialog edits it; empty for a compressor without.
    virtual std::vector<uint8_t> State() const { return {}; }
    virtual bool SetState(std::span<const uint8_t> state) { return state.empty(); }
    // The configuration box's settings, read from and written to the state.
    virtual std::vector<CompressorSwitch> Switches() const { return {}; }
    virtual void SetSwitches(std::span<const bool> on) { (void)on; }

    struct Settings {
        int32_t quality = kMaxCompressorQuality;  // 0..10000
        int32_t keyFrameRate = 1;                 // frames between key frames; 0 only the first
        int64_t bytesPerSecond = 0;               // 0: no limit
        double fps = 25;
    };
    // Starts compressing frames of an input that Propose accepts.
    virtual bool Begin(const FrameFormat& input, const Settings& settings) = 0;
    // Compresses one frame whose rows lie stride bytes apart, top row first. key tells whether
    // the result is a key frame; force asks for one.
    virtual bool Compress(const uint8_t* pixels, ptrdiff_t stride, bool force, std::vector<uint8_t>& out,
                          bool& key) = 0;

protected:
    explicit VideoCompressor(const CompressorInfo& info) : info_(info) {}

private:
    CompressorInfo info_;
};

// The frames between key frames, counted from the first frame a compressor was given.
inline bool KeyFrameDue(int64_t frame, int32_t keyFrameRate) {
    return frame == 0 || (keyFrameRate > 0 && frame % keyFrameRate == 0);
}

}  // namespace kiv
