// The modal dialogs: output settings, the option dialog of an output format, and the AVI codec's
// own configuration.
#include <string>
#include <vector>

#include "api/export_frame.h"
#include "api/handles.h"
#include "dialogs/avi_codec_boxes.h"
#include "dialogs/dlg_settings.h"
#include "dialogs/ff_save_dlg.h"
#include "engine/codecs.h"
#include "engine/conversion_record.h"
#include "engine/file_list.h"
#include "engine/output_settings.h"

using namespace kiv;

namespace {

constexpr const char* kNotRecord = "mData is not a conversion record";
constexpr const char* kNotList = "mList is not a file list";

}  // namespace

extern "C" {

KIV_API KivBool KivOutputDlg(KivRec* mData, KivListRec* mList, const char* caption, KivBool enableChanges) {
    return Exported(
        "KivMain.KivOutputDlg",
        [&] {
            KivRec* rec = Live(HandleKind::Conversion, mData, kNotRecord);
            if (rec == nullptr) return false;
            const KivListRec* list = LiveOrNil(HandleKind::List, mList, kNotList);
            // LiveOrNil gives nullptr both for an omitted list and for a refused one; mList itself
            // tells them apart. Nil goes on with no names, while a bad handle ends the call before
            // the dialog opens.
            if (list == nullptr && mList != nullptr) return false;
            const std::vector<std::string> none;
            // A nil caption is replaced by an empty text, so the dialog does not receive a null
            // pointer.
            return DlgSettings(*rec, list != nullptr ? list->names : none, caption != nullptr ? caption : "",
                               enableChanges != 0);
        },
        Ptr("mData", mData), Bool("enableChanges", enableChanges));
}

KIV_API KivBool KivCodecDlg(KivRec* mData, int32_t fileFmtID, int32_t resX, int32_t resY, int32_t bpp) {
    // The return type is spelled out because a lambda with several returns would otherwise need
    // exactly the same type in each.
    return Exported(
        "KivMain.KivCodecDlg",
        [&]() -> int32_t {
            KivRec* rec = Live(HandleKind::Conversion, mData, kNotRecord);
            if (rec == nullptr) return KIV_FALSE;
            FFSaveRec& settings = KivRecCodecSettings(*rec, fileFmtID);
            // Comparing addresses tells whether the format's options are the audio ones. Picture
            // size and depth mean nothing for sound, so zeros replace whatever the host passed.
            if (&settings == &rec->audioSettings) return FFSaveDlg(settings, 0, 0, 0);
            return FFSaveDlg(settings, resX, resY, bpp);
        },
        Ptr("mData", mData), Int("fileFmtID", fileFmtID), Int("resX", resX), Int("resY", resY), Int("bpp", bpp));
}

KIV_API KivBool KivAviCodecConfigureDlg(KivRec* mData) {
    return Exported(
        "KivMain.KivAviCodecConfigureDlg",
        [&] {
            KivRec* rec = Live(HandleKind::Conversion, mData, kNotRecord);
            // The right side runs just for a live record. False therefore covers both a refused
            // handle and a false answer from AviCodecConfigure.
            return rec != nullptr && AviCodecConfigure(rec->videoSettings.aviCodec);
        },
        Ptr("mData", mData));
}

}  // extern "C"
