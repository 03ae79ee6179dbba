#include "api/file_handle.h"

#include "api/export_frame.h"

namespace kiv {

void _KivFileCheckCreate(KivFileRec& file) {
    if (file.state != FileState::Unwritten) return;
    if (ArgTraceOn()) LogText("  _KivFileCheckCreate");
    MFileStartOutput(file);
}

}  // namespace kiv
