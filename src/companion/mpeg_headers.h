// The headers of MPEG-1 and MPEG-2 video that the reader and the multiplexer look into.
#pragma once

#include <cstdint>

namespace kiv {

// The picture and group-of-pictures headers of an MPEG-1 or MPEG-2 video packet.
struct PictureHeader {
    bool gop = false;
    bool closedGop = false;
    int32_t temporalReference = -1;
    int32_t type = 0;  // 1 I, 2 P, 3 B
};

inline PictureHeader ParsePicture(const uint8_t* p, int size) {
    PictureHeader h;
    for (int i = 0; i + 5 < size; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1) continue;
        const uint8_t code = p[i + 3];
        if (code == 0xB8 && i + 7 < size) {  // group of pictures: 25 bits of time code, then closed_gop
            h.gop = true;
            h.closedGop = (p[i + 7] & 0x40) != 0;
        } else if (code == 0x00) {
            h.temporalReference = p[i + 4] << 2 | p[i + 5] >> 6;
            h.type = (p[i + 5] >> 3) & 7;
            break;
        }
    }
    return h;
}

// The rate and the decoder's buffer that a sequence header declares, with the high bits from the
// sequence extension of MPEG-2; zeros when the data holds no sequence header.
struct SequenceHeader {
    int64_t bitRate = 0;     // bit/s
    int64_t bufferBits = 0;  // the video buffering verifier's size
};

inline SequenceHeader ParseSequence(const uint8_t* p, int size) {
    SequenceHeader h;
    int64_t rate = 0, buffer = 0;
    bool found = false;
    for (int i = 0; i + 11 < size; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1) continue;
        const uint8_t* q = p + i + 4;
        if (p[i + 3] == 0xB3 && !found) {  // 24 bits of size, 8 of shape and rate, then 18 of rate
            rate = q[4] << 10 | q[5] << 2 | q[6] >> 6;
            buffer = (q[6] & 0x1F) << 5 | q[7] >> 3;
            found = true;
        } else if (p[i + 3] == 0xB5 && found && q[0] >> 4 == 1) {  // the sequence extension
            rate |= int64_t{(q[2] & 0x1F) << 7 | q[3] >> 1} << 18;
            buffer |= int64_t{q[4]} << 10;
            break;
        } else if (p[i + 3] == 0x00 && found) {
            break;  // a picture: MPEG-1 has no extension
        }
    }
    if (rate == 0x3FFFF) rate = 0;  // MPEG-1's mark of a variable rate
    h.bitRate = 400 * rate;
    h.bufferBits = 16384 * buffer;
    return h;
}

}  // namespace kiv
