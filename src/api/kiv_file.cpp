// File handles: a media file read or written without a conversion.
#include <string>

#include "api/export_frame.h"
#include "api/handles.h"
#include "engine/file_handle.h"
#include "engine/file_info.h"
#include "foundation/memory.h"

using namespace kiv;

namespace {

constexpr const char* kNoFile = "file not created";

}  // namespace

extern "C" {

KIV_API KivFileRec* KivFileOpen(const char* filename, int32_t seqDetect, FileInfo* info, KivFileScanProc callback,
                                intptr_t userData) {
    return Exported(
        "KivMain.KivFileOpen",
        [&]() -> KivFileRec* {
            if (filename == nullptr) {
                Refuse("no file name");
                return nullptr;
            }
            QUniInfo examined;
            ExamineFile(filename, seqDetect, FileScan{callback, userData}, examined);
            if (info != nullptr) UniInfoToFileInfo(examined, *info);
            Owned<KivFileRec> file = MFileOpen(examined);
            if (file == nullptr) {
                if (ArgTraceOn()) LogText("  file format not supported");
                return nullptr;
            }
            if (ArgTraceOn()) {
                LogText("  resX=" + IntToTraceText(file->uni.video.width));
                LogText("  resY=" + IntToTraceText(file->uni.video.height));
                LogText("  bpp=" + IntToTraceText(file->uni.video.bpp));
                LogText("  frames=" + IntToTraceText(file->uni.video.frames));
            }
            HandleAdd(HandleKind::File, file.get());
            return file.release();
        },
        Text("filename", filename), Int("seqDetect", seqDetect));
}

KIV_API void KivFileClose(KivFileRec* mFile) {
    Exported<RecordUse::Never>(
        "KivMain.KivFileClose",
        [&] {
            if (mFile == nullptr || Live(HandleKind::File, mFile, kNoFile) == nullptr) return;
            HandleRemove(HandleKind::File, mFile);
            const Owned<KivFileRec> file(mFile);
            MonProtectNext();
            MFileClose(*file);
            if (!NoError()) ApiSetResult(KIV_RESULT_ERROR);
        },
        Ptr("mFile", mFile));
}

}  // extern "C"
