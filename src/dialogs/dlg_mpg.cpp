/*
 * Edits the MPEG output settings: codec, quality flag, constant or variable bit rate with its
 * limits, and aspect ratio. The record is also the form's working state. Picking a codec or a rate
 * preset loads the table's rates into the record, and WriteDataRate clamps them and shows them.
 * The aspect ratio has no input control, so its popup writes the code straight to the record.
 * ReadControls collects the rest, using codecs_ to turn the list row back into a codec id.
 */
#include "dialogs/dlg_mpg.h"

#include <string>
#include <vector>

#include "dialogs/controls.h"
#include "dialogs/form_basic.h"
#include "dialogs/popup.h"
#include "dialogs/run_dialog.h"
#include "formats/movie/ff_mpg.h"
#include "foundation/misc.h"
#include "foundation/translator.h"
#include "kiv.h"

namespace kiv {

namespace {
// Without MPEG-2 output only MPEG-1 and VCD are offered.
constexpr size_t kMpeg1Codecs = 2;

// Gives the untranslated name, or "?" for a code that the table does not have, so the label always
// has a text.
std::string AspectName(int32_t code) {
    for (const QMPG_AspectItem& item : kMpgAspects) {
        if (item.code == code) return item.name;
    }
    return "?";
}

class TfrmDlgMPG : public TFormBasic {
public:
    explicit TfrmDlgMPG(QdlgMPGData& data) : TFormBasic(420, 306, data.caption), data_(data) {
        auto* boxFormat = Add<TGroupBox>(*this, 10, 8, 400, 62, "Codec");
        lstFormat = Add<TComboBox>(*boxFormat, 20, 32, 150, 26);
        lstFormat->OnChange = [this] { OnChange_Format(); };
        chkHiQ = Add<TCheckBox>(*boxFormat, 186, 32, 218, 26, "High quality and compatibility");
        boxFormat->end();

        auto* boxDataRate = Add<TGroupBox>(*this, 10, 78, 400, 124, "Bit Rate");
        radCBR = Add<TRadioButton>(*boxDataRate, 20, 102, 190, 24, "CBR - Constant bit rate");
        radVBR = Add<TRadioButton>(*boxDataRate, 20, 128, 190, 24, "VBR - Variable bit rate");
        auto* btnDataRates = Add<TButton>(*boxDataRate, 20, 164, 90, 26, "Select...");
        btnDataRates->OnClick = [this] { SelectDataRatePreset(); };
        edBitRate = Add<TEdit>(*boxDataRate, 300, 100, 90, 26);
        Add<TLabel>(*boxDataRate, 224, 100, 74, 26, "Bit rate", edBitRate);
        edMaxRate = Add<TEdit>(*boxDataRate, 300, 132, 90, 26);
        Add<TLabel>(*boxDataRate, 224, 132, 74, 26, "Max", edMaxRate);
        edMinRate = Add<TEdit>(*boxDataRate, 300, 164, 90, 26);
        Add<TLabel>(*boxDataRate, 224, 164, 74, 26, "Min", edMinRate);
        boxDataRate->end();

        auto* boxAspect = Add<TGroupBox>(*this, 10, 210, 400, 56, "Aspect Ratio");
        auto* btnAspect = Add<TButton>(*boxAspect, 20, 232, 90, 26, "Select...");
        btnAspect->OnClick = [this] { SelectAspectRatio(); };
        labAspectRatio = Add<TLabel>(*boxAspect, 120, 232, 280, 26, "");
        boxAspect->end();

        auto* btnOK = Add<TButton>(*this, 250, 274, 75, 26, "OK", ModalResult::OK);
        btnOK->SetDefault(true);
        Add<TButton>(*this, 335, 274, 75, 26, "Cancel", ModalResult::Cancel);
        Loaded();
        FillCodecs();
        chkHiQ->SetChecked(data_.hiQ);
        WriteDataRate();
        WriteAspect();
    }

    void ReadControls(QdlgMPGData& data) const {
        const int32_t row = lstFormat->ItemIndex();
        // Without a selected row the record keeps its format; the check also keeps -1 from being
        // used as an index.
        if (row >= 0) data.format = codecs_[row].id;
        data.hiQ = chkHiQ->Checked();
        data.cbr = radCBR->Checked();
        // The second argument here is -1, not the old rate; if -1 comes back, the clamp turns it
        // into 0. The same goes for the other two rates.
        data.bitRate = ClampInt(TEdit_GetInt(*edBitRate, -1), 0, data.rateLimit);
        data.minRate = ClampInt(TEdit_GetInt(*edMinRate, -1), 0, data.rateLimit);
        data.maxRate = ClampInt(TEdit_GetInt(*edMaxRate, -1), 0, data.rateLimit);
    }

private:
    void FillCodecs() {
        // A copy, so that it can be shortened without touching the table. Its rows must match
        // those of lstFormat, because ReadControls and OnChange_Format index it by the list's row.
        codecs_.assign(kMpgCodecs.begin(), kMpgCodecs.end());
        if (!MpgGetSettings().mpeg2Enabled) {
            // Keeps the first entries, so this relies on the order of kMpgCodecs: the two codecs
            // that stay must come first.
            codecs_.resize(kMpeg1Codecs);
            // A format that is no longer offered is replaced before the loop below looks for it: 2
            // becomes 0, while 3 and 4 become 1. Otherwise no row would match.
            if (data_.format == 2) data_.format = 0;
            if (data_.format == 3 || data_.format == 4) data_.format = 1;
        }
        std::vector<std::string> names;
        // Stays -1, no selection, when no codec has the record's id.
        int32_t selected = -1;
        for (const QMPG_CodecItem& codec : codecs_) {
            // The count of names so far is the row that this codec is about to get.
            if (codec.id == data_.format) selected = static_cast<int32_t>(names.size());
            names.emplace_back(codec.name);
        }
        lstFormat->SetItems(std::move(names));
        lstFormat->SetItemIndex(selected);
    }

    void WriteDataRate() {
        radCBR->SetChecked(data_.cbr);
        radVBR->SetChecked(!data_.cbr);
        // The record is clamped before the fields are filled, so both show the same number. With a
        // rateLimit of 8000, a preset rate of 9000 is stored and shown as 8000.
        data_.bitRate = ClampInt(data_.bitRate, 0, data_.rateLimit);
        data_.minRate = ClampInt(data_.minRate, 0, data_.rateLimit);
        data_.maxRate = ClampInt(data_.maxRate, 0, data_.rateLimit);
        TEdit_SetInt(*edBitRate, data_.bitRate);
        TEdit_SetInt(*edMinRate, data_.minRate);
        TEdit_SetInt(*edMaxRate, data_.maxRate);
    }

    void WriteAspect() { SetCaption(*labAspectRatio, AspectName(data_.aspect)); }

    void OnChange_Format() {
        const int32_t row = lstFormat->ItemIndex();
        if (row < 0) return;
        // A new codec replaces the quality flag and all rates, including typed ones, with its own
        // defaults.
        chkHiQ->SetChecked(codecs_[row].hiQ);
        SetDataRatePreset(codecs_[row].preset);
    }

    // The row is not checked here. The popup's result is checked by its caller, and the preset of
    // a codec must be a valid row of kMpgDataRates.
    void SetDataRatePreset(int32_t row) {
        const QMPG_DataRateItem& preset = kMpgDataRates[row];
        data_.cbr = preset.cbr;
        data_.bitRate = preset.bitRate;
        data_.minRate = preset.minRate;
        data_.maxRate = preset.maxRate;
        WriteDataRate();
    }

    void SelectDataRatePreset() {
        std::string items;
        for (size_t row = 0; row < kMpgDataRates.size(); ++row) {
            PopupAddItem(items, TranGet(kMpgDataRates[row].name), static_cast<int32_t>(row));
        }
        const int32_t row = PopupDisplay(-1, -1, items);
        // A result outside the table, such as a negative one, leaves the rates as they are.
        if (row >= 0 && row < static_cast<int32_t>(kMpgDataRates.size())) SetDataRatePreset(row);
    }

    void SelectAspectRatio() {
        std::string items;
        for (size_t row = 0; row < kMpgAspects.size(); ++row) {
            PopupAddItem(items, TranGet(kMpgAspects[row].name), static_cast<int32_t>(row));
        }
        const int32_t row = PopupDisplay(-1, -1, items);
        if (row < 0 || row >= static_cast<int32_t>(kMpgAspects.size())) return;
        // Stores the code, not the row, as AspectName and the record work with codes. ReadControls
        // does not touch it.
        data_.aspect = kMpgAspects[row].code;
        // The form is translated by now; its first text was translated with it.
        SetCaption(*labAspectRatio, TranGet(AspectName(data_.aspect)));
    }

    // Must outlive the form, as the button and list handlers write to it while the dialog is open.
    QdlgMPGData& data_;
    std::vector<QMPG_CodecItem> codecs_;
    TComboBox* lstFormat = nullptr;
    TCheckBox* chkHiQ = nullptr;
    TRadioButton* radCBR = nullptr;
    TRadioButton* radVBR = nullptr;
    TEdit* edBitRate = nullptr;
    TEdit* edMaxRate = nullptr;
    TEdit* edMinRate = nullptr;
    TLabel* labAspectRatio = nullptr;
};
}  // namespace

bool DlgMPG(QdlgMPGData& data) { return RunDialog<TfrmDlgMPG>("wDlgMPG.DlgMPG", data); }

}  // namespace kiv
