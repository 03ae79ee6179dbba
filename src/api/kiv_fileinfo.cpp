// File information: what a file holds, without opening it for reading.
#include "api/export_frame.h"
#include "api/handles.h"
#include "engine/file_info.h"

using namespace kiv;

extern "C" {

// Examines the named file into a local record and converts that into the host's FileInfo only
// after ExamineFile has returned, so an examination that throws leaves info unwritten; a null
// filename or info ends the call first.
KIV_API int32_t KivGetFileInfo(const char* filename, int32_t seqDetect, FileInfo* info, KivFileScanProc callback,
                               intptr_t userData) {
    return ExportedCode(
        "KivMain.KivGetFileInfo",
        [&] {
            if (!Given(filename) || !Given(info)) return;
            QUniInfo examined;
            ExamineFile(filename, seqDetect, FileScan{callback, userData}, examined);
            UniInfoToFileInfo(examined, *info);
        },
        Text("filename", filename), Int("seqDetect", seqDetect));
}

}  // extern "C"
