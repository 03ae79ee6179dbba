// libtiff for the TIFF unit: its message hooks, and an owner for an open file. The libtiff
// functions themselves are called by their own names.
#pragma once

#include <tiffio.h>

#include <memory>

namespace kiv {

// Receives one libtiff message: the module's name, ": " and the text.
using ExternMessageProc = void (*)(const char* text);

// Install the callbacks for libtiff's errors and warnings. A message without a callback is
// dropped; libtiff never writes to standard error.
void ExternErrorSet(ExternMessageProc proc);
void ExternWarningSet(ExternMessageProc proc);

struct TiffCloser {
    void operator()(TIFF* tif) const noexcept { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

}  // namespace kiv
