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

// A live handle that has not written yet, or nullptr after refusing it.
KivFileRec* Unwritten(KivFileRec* handle) {
    KivFileRec* file = Live(HandleKind::File, handle, kNoFile);
    // The state can be read just from a live record, so Live comes first. Its nullptr is passed on
    // here because the refusal is already recorded; a second one would add another reason to the
    // log.
    if (file == nullptr || file->state == FileState::Unwritten) return file;
    Refuse("file is already open");
    return nullptr;
}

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
            // The examination can call back into the host with userData, and it fills the local
            // record that both info and the new handle are made from.
            ExamineFile(filename, seqDetect, FileScan{callback, userData}, examined);
            // The information is optional and is copied before the error test, so a host that
            // passed info gets what was found even if the examination failed.
            if (info != nullptr) UniInfoToFileInfo(examined, *info);
            if (!NoError()) return nullptr;  // the examination itself failed
            Owned<KivFileRec> file = MFileOpen(examined);
            // An unsupported format is not refused as a bad argument: this branch adds a trace
            // line and returns nil.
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
            // The handle is registered while Owned still holds the record, so an exception here
            // frees it. After release the host holds it until KivFileClose.
            HandleAdd(HandleKind::File, file.get());
            return file.release();
        },
        Text("filename", filename), Int("seqDetect", seqDetect));
}

KIV_API KivFileRec* KivFileCreate(const char* filename) {
    return Exported(
        "KivMain.KivFileCreate",
        [&]() -> KivFileRec* {
            if (filename == nullptr) {
                Refuse("no file name");
                return nullptr;
            }
            // Creating the handle does not yet start the output; _KivFileCheckCreate does that
            // before the first write. The format and codec calls belong in between.
            Owned<KivFileRec> file = MFileCreate(filename);
            HandleAdd(HandleKind::File, file.get());
            return file.release();
        },
        Text("filename", filename));
}

KIV_API void KivFileSetVideoFormat(KivFileRec* mFile, int32_t resX, int32_t resY, int32_t bpp, double frameRate) {
    Exported(
        "KivMain.KivFileSetVideoParams",
        [&] {
            // Size and depth are fixed once output starts, so a handle past that point is refused.
            // The null test then skips the setter, and the second Refuse cannot hide the first
            // reason.
            KivFileRec* file = Unwritten(mFile);
            if (file != nullptr && !MFileSetVideoFormat(*file, resX, resY, bpp, frameRate))
                Refuse("video format not supported");
        },
        Ptr("mFile", mFile), Int("resX", resX), Int("resY", resY), Int("bpp", bpp), Float("frameRate", frameRate));
}

KIV_API void KivFileSetVideoCodec(KivFileRec* mFile, int32_t codec, int32_t quality, int32_t byteRate, int32_t maxRate,
                                  int32_t minRate, KivBool isCBR, int32_t aspectRatioCode) {
    Exported(
        "KivMain.KivFileSetVideoParams",
        [&] {
            // Same rule as for the video format: the codec settings are accepted just until output
            // starts.
            KivFileRec* file = Unwritten(mFile);
            if (file != nullptr)
                MFileSetVideoCodec(*file, codec, quality, byteRate, maxRate, minRate, isCBR != 0, aspectRatioCode);
        },
        Ptr("mFile", mFile), Int("codec", codec), Int("quality", quality), Int("byteRate", byteRate),
        Int("maxRate", maxRate), Int("minRate", minRate), Bool("isCBR", isCBR),
        Int("aspectRatioCode", aspectRatioCode));
}

KIV_API void KivFileSetAudioFormat(KivFileRec* mFile, int32_t sampleRate, int32_t channels, int32_t bits,
                                   int32_t byteRate) {
    Exported(
        "KivMain.KivSetAudioFormat",
        [&] {
            // Uses Live instead of Unwritten, so the state is not tested here and the answer of
            // MFileSetAudioFormat decides whether the format is taken.
            KivFileRec* file = Live(HandleKind::File, mFile, kNoFile);
            if (file != nullptr && !MFileSetAudioFormat(*file, sampleRate, channels, bits, byteRate))
                Refuse("audio format not supported");
        },
        Ptr("mFile", mFile), Int("sampleRate", sampleRate), Int("channels", channels), Int("bits", bits));
}

KIV_API void KivFileClose(KivFileRec* mFile) {
    Exported<RecordUse::Never>(
        "KivMain.KivFileClose",
        [&] {
            // Nil is tested first and returns quietly; any other handle that is not live is
            // refused by Live.
            if (mFile == nullptr || Live(HandleKind::File, mFile, kNoFile) == nullptr) return;
            // The handle leaves the live list before anything is closed or freed, so a second
            // close is refused and the list never holds a freed address.
            HandleRemove(HandleKind::File, mFile);
            // Takes the record back from the host. It is freed when the lambda ends, after
            // MFileClose, and also if that call throws.
            const Owned<KivFileRec> file(mFile);
            MonProtectNext();
            MFileClose(*file);
            // The frame uses RecordUse::Never, so a failed close has to set the error result
            // itself. After a good close this line leaves the earlier result untouched.
            if (!NoError()) ApiSetResult(KIV_RESULT_ERROR);
        },
        Ptr("mFile", mFile));
}

}  // extern "C"
