// The quick conversion: whole lists of files into one output in a single call, without any
// callback of the host. It is made of the other exports: two file lists, a conversion record set
// up from what the lists report, and source and error callbacks of its own.
#include <string>

#include "api/export_frame.h"
#include "api/handles.h"
#include "engine/conversion.h"
#include "engine/file_list.h"
#include "foundation/misc.h"

using namespace kiv;

namespace {

// Read by the callbacks while the call runs.
struct QuickState {
    KivListRec* video = nullptr;
    KivListRec* audio = nullptr;
    bool sourceFailed = false;
};
QuickState quick;

bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

// Block n of a stream is file n of its list; the first block without a file ends the stream.
void Source(KivRec* mData, const KivListRec* list, int32_t blockNum) {
    const bool inList = blockNum >= 0 && static_cast<size_t>(blockNum) < list->names.size();
    if (inList)
        KivSrcSetFile(mData, list->names[static_cast<size_t>(blockNum)].c_str());
    else
        KivSrcFinished(mData);
}

void TraceBlock(const char* name, int32_t blockNum) {
    if (!ArgTraceOn()) return;
    LogText(name);
    LogText("  blockNum=" + IntToTraceText(blockNum));
}

void _QC_VideoSource(KivRec* mData, int32_t blockNum) {
    TraceBlock("_QC_VideoSource", blockNum);
    Source(mData, quick.video, blockNum);
}

void _QC_AudioSource(KivRec* mData, int32_t blockNum) {
    TraceBlock("_QC_AudioSource", blockNum);
    Source(mData, quick.audio, blockNum);
}

// A file that cannot be read stops the conversion and keeps what was written.
void _QC_Error(KivRec* /*mData*/, const char* /*path*/, int32_t* action) {
    if (ArgTraceOn()) LogText("_QC_Error");
    *action = KIV_ACTION_STOP_KEEP;
    quick.sourceFailed = true;
}

int32_t Convert(const char* out, const char* vid, const char* aud, int32_t resX, int32_t resY, double fps) {
    int32_t width = 0, height = 0, depth = 0, rate = 0, channels = 0, bits = 0;
    KivListGetMaxRes(quick.video, &width, &height, &depth);
    KivListGetAudioFormat(quick.audio, &rate, &channels, &bits);
    if (resX == K_AUTO) resX = width;
    if (resY == K_AUTO) resY = height;
    if (SameFloat(fps, K_AUTO_F)) fps = quick.video->fps;
    KivRec* mData = KivAlloc();
    if (mData == nullptr) return KIV_RESULT_ERROR;
    KivSetFrameRate(mData, fps);
    KivSetResolution(mData, resX, resY);
    KivSetBpp(mData, depth);
    KivForceCompatibility(mData, KIV_TRUE);
    KivSetAudioFormat(mData, rate, channels, bits);
    if (!Empty(vid)) KivAssignVideoSource(mData, _QC_VideoSource);
    if (!Empty(aud)) KivAssignAudioSource(mData, _QC_AudioSource);
    KivAssignError(mData, _QC_Error);
    KivSetOutputFile(mData, Empty(vid) ? nullptr : out, Empty(aud) ? nullptr : out);
    const int32_t result = KivConvert(mData);
    KivFree(mData);
    return result;
}

int32_t QuickConvert(const char* out, const char* vid, const char* aud, int32_t resX, int32_t resY, double fps) {
    quick = QuickState{KivListAlloc(), KivListAlloc(), false};
    int32_t result = KIV_RESULT_QUICK_SOURCE;
    if (quick.video != nullptr && quick.audio != nullptr) {
        KivListAdd(quick.video, vid, KIV_FILE_IMAGES, nullptr, 0);
        KivListAdd(quick.audio, aud, KIV_FILE_AUDIO, nullptr, 0);
        if (!quick.video->names.empty() || !quick.audio->names.empty())
            result = Convert(out, vid, aud, resX, resY, fps);
    }
    KivListFree(quick.video);
    KivListFree(quick.audio);
    // An error that ended the conversion after a source failed to load still comes first.
    if (quick.sourceFailed && result != KIV_RESULT_ERROR) result = KIV_RESULT_QUICK_SOURCE;
    quick = QuickState{};
    ApiSetResult(result);
    return result;
}

}  // namespace

extern "C" {

KIV_API int32_t KivQuickConvert(const char* out, const char* vid, const char* aud, int32_t resX, int32_t resY,
                                double fps) {
    return Exported(
        "KivMain.KivQuickConvert",
        [&]() -> int32_t {
            if (out == nullptr) {
                Refuse("no output name");
                return 0;
            }
            if (RunningConversion() != nullptr) {
                Refuse("a conversion is running");
                return 0;
            }
            return QuickConvert(out, vid, aud, resX, resY, fps);
        },
        Text("out", out), Text("vid", vid), Text("aud", aud), Int("resX", resX), Int("resY", resY), Float("fps", fps));
}

}  // extern "C"
