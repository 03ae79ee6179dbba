#include "dialogs/ff_save_dlg.h"

#include "dialogs/dlg_avi.h"
#include "engine/output_settings.h"
#include "formats/ff_info.h"
#include "formats/movie/avi_codecs.h"
#include "foundation/errors.h"
#include "kiv.h"

namespace kiv {
namespace {

constexpr int32_t kNoDialog = -1;

int32_t Result(bool accepted) { return accepted ? KIV_TRUE : KIV_FALSE; }

int32_t AviDialog(FFSaveRec& rec, int32_t width, int32_t height, int32_t depth) {
    AviSetCurrentVC(rec.aviCodec);
    FFSaveInfoFromCustom_(rec);
    MonProtectNext();
    const bool accepted = AviSelectVC(width, height, depth, rec.infoTexts);
    FFSaveCustomFromInfo_(rec);
    if (accepted) rec.aviCodec = AviGetCurrentVC();
    return Result(accepted);
}

}  // namespace

int32_t FFSaveDlg(FFSaveRec& rec, int32_t width, int32_t height, int32_t depth) {
    return Monitored("FF_Save.FFSaveDlg", [&] {
        if (!rec.hasOptions) return kNoDialog;
        const bool video = rec.mode == kVideoSettings;
        switch (rec.formatId) {
            case format_id::kAvi: return video ? AviDialog(rec, width, height, depth) : kNoDialog;
            default: return kNoDialog;
        }
    });
}

}  // namespace kiv
