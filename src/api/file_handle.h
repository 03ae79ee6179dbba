// What the image and sound exports do with a file handle before they write to it.
#pragma once

#include "engine/file_handle.h"

namespace kiv {

inline constexpr const char* kFileNotOpen = "file not open";
inline constexpr const char* kFileNotCreated = "file not created";

// Whether a handle serves a call's direction: created handles carry their output's name, those of
// KivFileOpen none. A handle of the other direction is refused.
bool FileForReading(const KivFileRec& file);
bool FileForWriting(const KivFileRec& file);

// Puts a created handle's output in place before its first write: size, depth and codec are
// fixed from the settings, and the writers create the file with the first frame or sound. Does
// nothing for a handle that is open already.
void _KivFileCheckCreate(KivFileRec& file);

}  // namespace kiv
