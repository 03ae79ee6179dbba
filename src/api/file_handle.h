// What the image and sound exports do with a file handle before they write to it.
#pragma once

#include "engine/file_handle.h"

namespace kiv {

// Puts a created handle's output in place before its first write: size, depth and codec are
// fixed from the settings, and the writers create the file with the first frame or sound. Does
// nothing for a handle that is open already.
void _KivFileCheckCreate(KivFileRec& file);

}  // namespace kiv
