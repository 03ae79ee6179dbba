// File lists: the names of the media files that match wildcard patterns, in a stable order, with
// what a conversion of all of them needs to know: the total frames and sample frames, and the
// largest picture size, depth, frame rate and audio format among them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ff_info.h"

// The record behind a list handle of the interface.
struct KivListRec {
    std::vector<std::string> names;  // in the order added
    int32_t frames = 0;              // of the listed files with readable video
    int32_t width = 1;               // of the largest picture
    int32_t height = 1;
    int32_t bpp = 8;  // the largest depth, at most 24
    double fps = 0;
    int32_t samples = 0;        // sample frames of the listed files with readable audio
    int32_t sampleRate = 8000;  // the largest rate, at most 44100
    int32_t channels = 1;       // at most 2
    int32_t bits = 8;           // at most 16
    bool adding = false;        // its KivListAdd is running, and may call the host
};

namespace kiv {

// Adds the files of every pattern of a ";"-separated text, judged by the file type selector
// (the KIV_FILE_ values of kiv.h); returns the text trimmed as it was cut.
std::string _KivFilesCollect(KivListRec& list, std::string_view text, int32_t fileType, const FileScan& scan);

// Adds the files of one folder that match one pattern, in the order of their names.
void _KivFilesAddBlock(KivListRec& list, std::string_view pattern, int32_t fileType, const FileScan& scan);

// "*" and "?" without regard to letter case; "*.*" matches every name.
bool MatchesPattern(std::string_view name, std::string_view pattern);

}  // namespace kiv
