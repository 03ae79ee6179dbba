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

}  // namespace kiv
