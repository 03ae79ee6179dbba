#include "dialogs/dlg_hav.h"

#include <climits>

#include "dialogs/controls.h"
#include "dialogs/form_basic.h"
#include "dialogs/run_dialog.h"
#include "foundation/misc.h"

namespace kiv {

namespace {
class TfrmDlgHAV : public TFormBasic {
public:
    explicit TfrmDlgHAV(const QdlgHAVData& data) : TFormBasic(352, 150, data.caption) {
        radCompr = Add<TRadioGroup>(*this, 10, 8, 245, 70, "Compression Method");
        auto* boxKeyFrames = Add<TGroupBox>(*this, 10, 84, 245, 56, "");
        edKFM = Add<TEdit>(*boxKeyFrames, 130, 102, 60, 26);
        Add<TLabel>(*boxKeyFrames, 20, 102, 108, 26, "Key frame every", edKFM);
        Add<TLabel>(*boxKeyFrames, 194, 102, 56, 26, "frame(s)");
        boxKeyFrames->end();
        auto* btnOK = Add<TButton>(*this, 266, 12, 76, 26, "OK", ModalResult::OK);
        btnOK->SetDefault(true);
        Add<TButton>(*this, 266, 44, 76, 26, "Cancel", ModalResult::Cancel);
        Loaded();
        radCompr->SetItems({data.names.begin(), data.names.end()});
        radCompr->SetItemIndex(FirstRowOf(data.values, data.method));
        TEdit_SetInt(*edKFM, data.keyFrameEvery);
    }

    void ReadControls(QdlgHAVData& data) const {
        data.method = data.values[ClampInt(radCompr->ItemIndex(), 0, 1)];
        data.keyFrameEvery = ClampInt(TEdit_GetInt(*edKFM, data.keyFrameEvery), 0, INT_MAX);
    }

private:
    TRadioGroup* radCompr = nullptr;
    TEdit* edKFM = nullptr;
};
}  // namespace

bool DlgHAV(QdlgHAVData& data) { return RunDialog<TfrmDlgHAV>("wDlgHAV.DlgHAV", data); }

}  // namespace kiv
