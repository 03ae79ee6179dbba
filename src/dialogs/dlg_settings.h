// The output settings dialog: output size, depth and dithering, the codec settings through the
// format's own dialog, a preview of the host's files at the output size, and an undo.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion_record.h"

namespace kiv {

// Shows the record's settings for the files (the preview's choice) under the caption; with
// changes not allowed only the preview responds. True when the user pressed OK: then the record
// holds the edited settings as a whole; otherwise it is unchanged.
bool DlgSettings(KivRec& rec, const std::vector<std::string>& files, std::string_view caption, bool changesAllowed);

}  // namespace kiv
