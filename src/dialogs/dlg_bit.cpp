#include "dialogs/dlg_bit.h"

#include "dialogs/controls.h"
#include "dialogs/form_basic.h"
#include "dialogs/popup.h"
#include "dialogs/run_dialog.h"
#include "foundation/misc.h"
#include "foundation/translator.h"

namespace kiv {

namespace {
class TfrmDlgBit : public TFormBasic {
public:
    explicit TfrmDlgBit(QdlgBitRate& data) : TFormBasic(316, 112, data.caption), data_(data) {
        auto* boxDataRate = Add<TGroupBox>(*this, 10, 8, 296, 58, "");
        edBits = Add<TEdit>(*boxDataRate, 86, 30, 60, 26);
        Add<TLabel>(*boxDataRate, 20, 30, 64, 26, "Bit Rate", edBits);
        Add<TLabel>(*boxDataRate, 150, 30, 64, 26, "kilobits/s");
        auto* btnDataRates = Add<TButton>(*boxDataRate, 220, 30, 76, 26, "Select...");
        btnDataRates->OnClick = [this] { OnClick_DataRatePreset(); };
        boxDataRate->end();
        auto* btnOK = Add<TButton>(*this, 146, 76, 75, 26, "OK", ModalResult::OK);
        btnOK->SetDefault(true);
        Add<TButton>(*this, 231, 76, 75, 26, "Cancel", ModalResult::Cancel);
        Loaded();
        WriteBitRate();
    }

    void OnShow() override { edBits->take_focus(); }
    void ReadControls(QdlgBitRate& data) const {
        data.bitRate = ClampInt(TEdit_GetInt(*edBits, data.bitRate), data.minRate, data.maxRate);
    }

private:
    void WriteBitRate() {
        data_.bitRate = ClampInt(data_.bitRate, data_.minRate, data_.maxRate);
        TEdit_SetInt(*edBits, data_.bitRate);
    }

    void OnClick_DataRatePreset() {
        std::string items;
        for (size_t row = 0; row < kAudioDataRates.size(); ++row) {
            const int32_t rate = kAudioDataRates[row].rate;
            if (rate >= data_.minRate && rate <= data_.maxRate) {
                PopupAddItem(items, TranGet(kAudioDataRates[row].name), static_cast<int32_t>(row));
            }
        }
        const int32_t row = PopupDisplay(-1, -1, items);
        if (row >= 0 && row < static_cast<int32_t>(kAudioDataRates.size())) data_.bitRate = kAudioDataRates[row].rate;
        WriteBitRate();
    }

    QdlgBitRate& data_;
    TEdit* edBits = nullptr;
};
}  // namespace

bool DlgBit(QdlgBitRate& data) { return RunDialog<TfrmDlgBit>("wDlgBit.DlgBit", data); }

}  // namespace kiv
