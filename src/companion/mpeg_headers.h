// The headers of MPEG-1 and MPEG-2 video that the reader and the multiplexer look into.
#pragma once

#include <cstdint>

namespace kiv {

// A sequence header with its MPEG-2 sequence extension.
struct SequenceHeader {
    int32_t width = 0;
    int32_t height = 0;
    int32_t aspect = 0;  // aspect_ratio_information
    bool mpeg2 = false;  // an extension followed
    bool progressive = false;
    bool lowDelay = false;  // pictures are shown as soon as they are decoded
    int64_t bitRate = 0;    // bit/s; 0 for MPEG-1's variable rate
};

// The sequence, group-of-pictures and picture headers of an MPEG-1 or MPEG-2 video packet.
struct PictureHeader {
    bool sequence = false;
    SequenceHeader seq;
    bool gop = false;
    bool closedGop = false;
    int32_t temporalReference = -1;
    int32_t type = 0;  // 1 I, 2 P, 3 B; 0 without a picture header
};

inline PictureHeader ParsePicture(const uint8_t* p, int size) {
    PictureHeader h;
    for (int i = 0; i + 5 < size; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1) continue;
        const uint8_t code = p[i + 3];
        if (code == 0xB3 && i + 7 < size) {  // 12 bits of width, 12 of height, 4 of aspect ratio
            h.sequence = true;
            h.seq = SequenceHeader{};
            h.seq.width = p[i + 4] << 4 | p[i + 5] >> 4;
            h.seq.height = (p[i + 5] & 0x0F) << 8 | p[i + 6];
            h.seq.aspect = p[i + 7] >> 4;
            // 4 bits of frame rate, then 18 of bit rate in units of 400 bit/s
            if (i + 10 < size) h.seq.bitRate = int64_t{400} * (p[i + 8] << 10 | p[i + 9] << 2 | p[i + 10] >> 6);
        } else if (code == 0xB5 && h.sequence && !h.seq.mpeg2 && i + 9 < size && (p[i + 4] >> 4) == 1) {
            // The sequence extension: profile and level, progressive_sequence, chroma format, two
            // bits more of width and of height, ... low_delay at bit 40.
            h.seq.mpeg2 = true;
            h.seq.progressive = (p[i + 5] & 0x08) != 0;
            h.seq.width |= ((p[i + 5] & 1) << 1 | p[i + 6] >> 7) << 12;
            h.seq.height |= ((p[i + 6] >> 5) & 3) << 12;
            h.seq.lowDelay = (p[i + 9] & 0x80) != 0;
            // The 12 high bits of the rate follow the 2 of height.
            h.seq.bitRate += int64_t{400} * (((p[i + 6] & 0x1F) << 7 | p[i + 7] >> 1) << 18);
        } else if (code == 0xB8 && i + 7 < size) {  // group of pictures: 25 bits of time code, then closed_gop
            h.gop = true;
            h.closedGop = (p[i + 7] & 0x40) != 0;
        } else if (code == 0x00) {
            h.temporalReference = p[i + 4] << 2 | p[i + 5] >> 6;
            h.type = (p[i + 5] >> 3) & 7;
            break;
        }
    }
    if (!h.seq.mpeg2 && h.seq.bitRate == int64_t{400} * 0x3FFFF) h.seq.bitRate = 0;  // MPEG-1's variable rate
    return h;
}

}  // namespace kiv
