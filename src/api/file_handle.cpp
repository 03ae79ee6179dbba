/*
 * Refuses a handle whose file name, empty or not, does not fit the call's direction, and starts
 * output just while the state is Unwritten.
 */
#include "api/file_handle.h"

#include "api/export_frame.h"
#include "api/handles.h"

namespace kiv {

void _KivFileCheckCreate(KivFileRec& file) {
    if (file.state != FileState::Unwritten) return;
    if (ArgTraceOn()) LogText("  _KivFileCheckCreate");
    MFileStartOutput(file);
}

bool FileForReading(const KivFileRec& file) { return file.fileName.empty() || Refuse(kFileNotOpen); }

bool FileForWriting(const KivFileRec& file) { return !file.fileName.empty() || Refuse(kFileNotCreated); }

}  // namespace kiv
