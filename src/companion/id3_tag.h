// The ID3v2 tag that may stand before MPEG audio, which its sniffing and its reader pass over.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace kiv {

// The bytes of an ID3v2 tag at the start, 0 without one.
inline int64_t Id3Size(std::span<const uint8_t> p) {
    if (p.size() < 10 || p[0] != 'I' || p[1] != 'D' || p[2] != '3' || p[3] == 0xFF || p[4] == 0xFF) return 0;
    if (std::any_of(p.begin() + 6, p.begin() + 10, [](uint8_t b) { return b >= 0x80; })) return 0;
    const int64_t size = int64_t{p[6]} << 21 | int64_t{p[7]} << 14 | int64_t{p[8]} << 7 | p[9];
    return 10 + size + ((p[5] & 0x10) != 0 ? 10 : 0);
}

}  // namespace kiv
