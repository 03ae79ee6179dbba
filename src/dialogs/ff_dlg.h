// The option dialogs of the writable formats. Each edits fields of the output settings and
// changes them only when the user presses OK; the result tells whether he did. A failure, such as
// a missing display ((4, 2)), stays recorded and is shown in an error box.
#pragma once

#include <cstdint>

namespace kiv {

bool FFDlgTGA(int32_t& rle);
bool FFDlgTIF(int32_t& compression);
bool FFDlgSGI(int32_t& rle);
bool FFDlgRAS(int32_t& rle);
bool FFDlgPNM(int32_t& ascii);
bool FFDlgJPG(int32_t& quality);
bool FFDlgPNG(int32_t& level);
bool FFDlgOGG(int32_t& quality, int32_t lo, int32_t hi);
bool FFDlgHAV(int32_t& method, int32_t& keyFrameRate);
bool FFDlgMPG(int32_t& type, int32_t& bitRate, int32_t& maxRate, int32_t& minRate, bool& constantRate,
              bool& qualityFlag, int32_t& aspectRatio);
bool FFDlgMPA(int32_t& bitRate, int32_t lo, int32_t hi);

}  // namespace kiv
