// The option dialog of an output's format, on the output settings' own fields.
#pragma once

#include <cstdint>

#include "formats/save_settings.h"

namespace kiv {

// The dialog's result: -1 (true) when the user accepted, 0 when not; -1 also without a dialog,
// when the settings have no options or the format has no dialog in their mode. Width, height and
// depth of the pictures matter only to the choice of an AVI codec. A dialog without a display
// raises (4, 2).
int32_t FFSaveDlg(FFSaveRec& rec, int32_t width, int32_t height, int32_t depth);

}  // namespace kiv
