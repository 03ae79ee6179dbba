/*
 * Loads the first frame of a file into a separate image, closes the file and only then reports a
 * failure or hands the frame over.
 */
#include "dialogs/preview_frame.h"

#include "formats/uni_output.h"
#include "formats/uni_source.h"
#include "foundation/errors.h"
#include "media/image.h"

namespace kiv {
namespace {

constexpr int32_t kFirstFrame = 1;
constexpr int32_t kLoadFlags = 2;

void OpenAndLoad(const std::string& name, UniRec& uni, Qimg& frame) {
    Monitored("wsettings.LoadFirstFrame", [&] {
        QUniInfo info;
        UniInfo(name, info, 1, false, FileScan{});
        UniOpen(uni, info);
        UniImgLoad(uni, frame, kFirstFrame, kLoadFlags);
    });
}

}  // namespace

void LoadFirstFrame(const std::string& name, Qimg& img) {
    UniRec uni;
    Image frame;
    MonProtectNext();
    OpenAndLoad(name, uni, *frame);
    const bool loaded = NoError();
    // Copied before UniClose, so that the error reported below is that of the load, whatever
    // closing records.
    const int32_t group = GetErrorGroup();
    const int32_t code = GetErrorCode();
    const std::string text = GetErrorText();
    MonProtectNext();
    UniClose(uni);
    if (!loaded) SetErrorEx(group, code, text, {});
    ImgReplace(img, frame);
}

}  // namespace kiv
