// The MPEG audio dialog: the bit rate, with presets.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kiv {

struct QdlgBitRate {
    std::string caption;
    int32_t minRate = 0;  // kilobits per second
    int32_t maxRate = 0;
    int32_t bitRate = 0;
};

struct Qaud_DataRateItem {
    const char* name;
    int32_t rate;  // kilobits per second
};

inline constexpr std::array<Qaud_DataRateItem, 8> kAudioDataRates = {{
    {"64 kbps", 64},
    {"128 kbps", 128},
    {"160 kbps", 160},
    {"192 kbps", 192},
    {"224 kbps (VCD/SVCD/DVD)", 224},
    {"256 kbps", 256},
    {"320 kbps", 320},
    {"384 kbps", 384},
}};

// True when the user pressed OK; then bitRate holds the rate, within minRate..maxRate.
bool DlgBit(QdlgBitRate& data);

}  // namespace kiv
