/*
 * Edits one bit rate, typed or picked from a popup of presets, within the range that the caller's
 * record gives. The form works directly on that record: the constructor clamps the rate and writes
 * it to the field, a chosen preset passes through the record to the field, and ReadControls brings
 * the typed number back. The layout is left to Arrange, when the texts have their translated
 * widths.
 */
#include "dialogs/dlg_bit.h"

#include <algorithm>

#include "dialogs/controls.h"
#include "dialogs/form_basic.h"
#include "dialogs/popup.h"
#include "dialogs/run_dialog.h"
#include "foundation/misc.h"
#include "foundation/translator.h"

namespace kiv {

namespace {
constexpr int kGap = 4;
constexpr int kMargin = 10;

class TfrmDlgBit : public TFormBasic {
public:
    explicit TfrmDlgBit(QdlgBitRate& data) : TFormBasic(316, 112, data.caption), data_(data) {
        boxDataRate = Add<TGroupBox>(*this, kMargin, 8, 296, 58, "");
        boxDataRate->resizable(nullptr);  // its size follows its texts, its controls keep theirs
        // Created before its label, which takes a pointer to it. Positions count from the form's
        // corner, not the frame's.
        edBits = Add<TEdit>(*boxDataRate, 86, 30, 60, 26);
        labBits = Add<TLabel>(*boxDataRate, 20, 30, 64, 26, "Bit Rate", edBits);
        labUnit = Add<TLabel>(*boxDataRate, 150, 30, 64, 26, "kilobits/s");
        btnDataRates = Add<TButton>(*boxDataRate, 220, 30, 76, 26, "Select...");
        btnDataRates->OnClick = [this] { OnClick_DataRatePreset(); };
        boxDataRate->end();
        btnOK = Add<TButton>(*this, 146, 76, 75, 26, "OK", ModalResult::OK);
        btnOK->SetDefault(true);
        btnCancel = Add<TButton>(*this, 231, 76, 75, 26, "Cancel", ModalResult::Cancel);
        Loaded();
        WriteBitRate();
    }

    // The translated texts take the width that they need; the frame, the form and the buttons
    // below grow with them.
    void Arrange() override {
        // If the row ends at 320, right is 330 and the frame, at x 10, becomes 320 wide. With
        // buttons of 75, Cancel then starts at 255, OK at 170, and the form is 340 wide.
        const int right = PlaceInRow({labBits, edBits, labUnit, btnDataRates}, kGap) + kMargin;
        boxDataRate->size(std::max(boxDataRate->w(), right - boxDataRate->x()), boxDataRate->h());
        const int boxRight = boxDataRate->x() + boxDataRate->w();
        const int buttonW = std::max({btnOK->w(), CaptionWidth(*btnOK), CaptionWidth(*btnCancel)});
        btnCancel->resize(boxRight - buttonW, btnCancel->y(), buttonW, btnCancel->h());
        btnOK->resize(btnCancel->x() - kMargin - buttonW, btnOK->y(), buttonW, btnOK->h());
        size(boxRight + kMargin, h());
    }

    void OnShow() override { edBits->take_focus(); }
    void ReadControls(QdlgBitRate& data) const {
        // A number outside the range moves to its nearer end: 500 with a maxRate of 384 gives 384.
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
            // Rows outside the range are left out, but an item keeps its row in the full table as
            // its number. With a minRate of 100 the first item is 128 kbps, numbered 1.
            if (rate >= data_.minRate && rate <= data_.maxRate) {
                PopupAddItem(items, TranGet(kAudioDataRates[row].name), static_cast<int32_t>(row));
            }
        }
        const int32_t row = PopupDisplay(-1, -1, items);
        if (row >= 0 && row < static_cast<int32_t>(kAudioDataRates.size())) data_.bitRate = kAudioDataRates[row].rate;
        WriteBitRate();
    }

    QdlgBitRate& data_;
    TGroupBox* boxDataRate = nullptr;
    TEdit* edBits = nullptr;
    TLabel* labBits = nullptr;
    TLabel* labUnit = nullptr;
    TButton* btnDataRates = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;
};
}  // namespace

bool DlgBit(QdlgBitRate& data) { return RunDialog<TfrmDlgBit>("wDlgBit.DlgBit", data); }

}  // namespace kiv
