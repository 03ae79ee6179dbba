// The MPEG video dialog: the codec, the bit rates with their presets and the aspect ratio.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kiv {

struct QdlgMPGData {
    std::string caption;
    int32_t format = 0;   // MPEG type code: 0 MPEG-1, 1 VCD, 2 MPEG-2, 3 SVCD, 4 DVD
    int32_t bitRate = 0;  // kilobits per second, as the two limits
    int32_t maxRate = 0;
    int32_t minRate = 0;
    bool cbr = false;       // constant bit rate
    int32_t rateLimit = 0;  // the largest rate that the edits take
    bool hiQ = false;       // high quality and compatibility
    int32_t aspect = 0;     // aspect-ratio code 1..4
};

struct QMPG_CodecItem {
    const char* name;
    int32_t id;
    int32_t preset;  // the row of the bit-rate presets that the codec starts with
    bool hiQ;
};

struct QMPG_DataRateItem {
    const char* name;
    int32_t reserved;
    bool cbr;
    int32_t bitRate;  // kilobits per second
    int32_t minRate;
    int32_t maxRate;
};

struct QMPG_AspectItem {
    const char* name;
    int32_t code;
};

inline constexpr std::array<QMPG_CodecItem, 5> kMpgCodecs = {{
    {"MPEG-1", 0, 0, false},
    {"VCD", 1, 1, true},
    {"MPEG-2", 2, 2, false},
    {"SVCD", 3, 3, false},
    {"DVD", 4, 4, false},
}};

inline constexpr std::array<QMPG_DataRateItem, 15> kMpgDataRates = {{
    {"MPEG-1 standard", 0, false, 1700, 0, 0},
    {"VCD standard", 0, true, 1150, 0, 1151},
    {"MPEG-2 standard", 0, false, 4200, 2500, 6000},
    {"SVCD standard", 0, false, 2376, 1982, 2420},
    {"DVD standard", 0, false, 6000, 2500, 8000},
    {"28k modem (3.5 kbytes/s, 28 kbits/s)", 0, false, 28, 0, 28},
    {"56k modem (7 kbytes/s, 56 kbits/s)", 0, false, 56, 0, 56},
    {"ISDN-1x (8 kbytes/s, 64 kbits/s)", 0, false, 64, 0, 64},
    {"ISDN-2x (16 kbytes/s, 128 kbits/s)", 0, false, 128, 0, 128},
    {"DSL (96 kbytes/s, 768 kbits/s)", 0, false, 768, 0, 768},
    {"CDROM-1x (150 kbytes/s, 1200 kbits/s)", 0, false, 1200, 0, 1200},
    {"CDROM-2x (300 kbytes/s, 2400 kbits/s)", 0, false, 2400, 0, 2400},
    {"CDROM-4x (600 kbytes/s, 4800 kbits/s)", 0, false, 4800, 0, 4800},
    {"CDROM-8x (1200 kbytes/s, 9600 kbits/s)", 0, false, 9600, 0, 9600},
    {"CDROM-16x (2400 kbytes/s, 19200 kbits/s)", 0, false, 19200, 0, 19200},
}};

inline constexpr std::array<QMPG_AspectItem, 4> kMpgAspects = {{
    {"1:1 Square Pixels (VGA)", 1},
    {"4:3 Standard TV", 2},
    {"16:9 Wide Screen TV", 3},
    {"2.21:9 Cinema Format", 4},
}};

// True when the user pressed OK; then the record holds the settings.
bool DlgMPG(QdlgMPGData& data);

}  // namespace kiv
