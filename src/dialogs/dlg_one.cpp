/*
 * Lets the user pick one number with a scroll bar and an edit that are tied together by one
 * QSlider. The constructor builds the form and loads that slider from the record, and ReadControls
 * writes its number back. DlgOne hands the form class and the record to RunDialog.
 */
#include "dialogs/dlg_one.h"

#include "dialogs/controls.h"
#include "dialogs/form_basic.h"
#include "dialogs/run_dialog.h"
#include "dialogs/slider.h"

namespace kiv {

namespace {
class TfrmDlgOne : public TFormBasic {
public:
    explicit TfrmDlgOne(const QdlgOneData& data) : TFormBasic(316, 112, data.caption) {
        auto* GroupBox1 = Add<TGroupBox>(*this, 10, 8, 296, 58, data.title);
        auto* scrollBar = Add<TScrollBar>(*GroupBox1, 20, 32, 200, 20);
        scrollBar->OnChange = [this] { Slider_OnChange(slider_); };
        auto* edValue = Add<TEdit>(*GroupBox1, 230, 30, 66, 24);
        GroupBox1->end();
        auto* btnOK = Add<TButton>(*this, 146, 76, 75, 26, "OK", ModalResult::OK);
        btnOK->SetDefault(true);
        Add<TButton>(*this, 231, 76, 75, 26, "Cancel", ModalResult::Cancel);
        Loaded();
        // The controls come first, then the range and the steps, and the value last, when its
        // limits are known.
        Slider_Init(slider_, scrollBar, edValue);
        Slider_Prepare(slider_, data.decimals, data.min, data.max, data.step, data.pageStep);
        Slider_SetValue(slider_, data.value);
    }
    // Runs before the base class destroys the controls that were given to slider_.
    ~TfrmDlgOne() override { Slider_Done(slider_); }
    TfrmDlgOne(const TfrmDlgOne&) = delete;
    TfrmDlgOne& operator=(const TfrmDlgOne&) = delete;

    void OnShow() override {
        if (slider_.scrollBar != nullptr) slider_.scrollBar->take_focus();
    }
    void ReadControls(QdlgOneData& data) const { data.value = Slider_GetFloat(slider_); }

private:
    QSlider slider_;
};
}  // namespace

bool DlgOne(QdlgOneData& data) { return RunDialog<TfrmDlgOne>("wDlgOne.DlgOne", data); }

}  // namespace kiv
