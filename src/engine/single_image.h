// Images loaded from and saved to a file by name, without a file handle: one frame of any
// readable file, the first picture of a file, and a file of one frame.
#pragma once

#include <cstdint>
#include <string>

#include "kiv.h"

namespace kiv {

// Frame (from 0, clamped to the file's frames) of any readable file; the file is closed again
// also when loading fails. A file that no reader describes is (6, 9).
void ImgLoadSingle(Qimg& img, const std::string& name, int32_t frame);
// The first picture, with a quick path for GIF files that indexes only their first image.
void ImgLoadFirst(Qimg& img, const std::string& name);

}  // namespace kiv
