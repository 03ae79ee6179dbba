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
// The first picture, with quick paths for GIF files (only their first image is indexed) and
// MPEG files (decoded without examining the whole file).
void ImgLoadFirst(Qimg& img, const std::string& name);

// A file of one frame in the format of the name's extension (an extension that no writer knows is
// (7, 1)). codec is the JPEG quality for JPEG files, the format's codec value for the others, or
// K_AUTO; the sound settings are those of a plain 44100 Hz stereo output. img is not changed.
void ImgSaveSingle(const Qimg& img, const std::string& name, int32_t codec);

}  // namespace kiv
