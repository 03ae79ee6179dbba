// The frame that the output settings dialog previews for a file.
#pragma once

#include <string>

#include "kiv.h"

namespace kiv {

// The first frame of any readable file, single images and movies alike. The file is closed
// whatever happens; a failure leaves its error recorded and the image unchanged.
void LoadFirstFrame(const std::string& name, Qimg& img);

}  // namespace kiv
