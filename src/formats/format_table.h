// The routines of every format, one row per format id. Adding a format is one source file and
// one row here; a routine that a format lacks stays empty, and the dispatchers answer for it as
// for an unknown format.
#pragma once

#include <cstdint>

#include "formats/ff_info.h"
#include "formats/mvi_file.h"
#include "formats/save_settings.h"

namespace kiv {

// Pushes the resolved fields of output settings into the format unit's writer options.
using WriterOptionsProc = void (*)(const FFSaveRec& settings);

struct FormatRoutines {
    int32_t id = K_AUTO;
    ImgLoadProc load = nullptr;            // still-image reader
    ImgLoadAlphaProc loadAlpha = nullptr;  // still-image reader that fills the alpha plane itself
    ImgSaveProc save = nullptr;            // still-image writer
    ImgInfoProc info = nullptr;
    ScanInfoProc scanInfo = nullptr;  // an Info routine that reports its scan, in place of info
    MviOpenProc open = nullptr;       // movie or sound reader
    MviCreateProc create = nullptr;   // movie or sound writer
    WriterOptionsProc writerOptions = nullptr;
};

// The row of a format id; an empty row (every routine empty) for an id without one.
const FormatRoutines& FFRoutines(int32_t formatId);

}  // namespace kiv
