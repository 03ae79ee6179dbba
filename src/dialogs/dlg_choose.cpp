/*
 * Offers a short list of named values as radio buttons and gives back the value that belongs to
 * the chosen row. The constructor limits the row count, fills the group and selects the row of the
 * current value. FitItems later sizes the group to its texts, and ReadControls turns the row back
 * into a value.
 */
#include "dialogs/dlg_choose.h"

#include <FL/fl_draw.H>

#include <algorithm>

#include "dialogs/controls.h"
#include "dialogs/form_basic.h"
#include "dialogs/run_dialog.h"
#include "foundation/misc.h"

namespace kiv {

namespace {
// The designed form: the radio group with the buttons to its right.
constexpr int kClientWidth = 237;
constexpr int kClientHeight = 86;
constexpr int kGroupWidth = 123;
constexpr int kGroupHeight = 66;
constexpr int kButtonLeft = 149;
constexpr int kItemMargin = 50;  // room for the radio button and the frame beside the widest text
constexpr int kRowHeight = 20;
constexpr int kRowsExtra = 26;  // the caption line and the bottom edge of the group

class TfrmDlgSelect : public TFormBasic {
public:
    explicit TfrmDlgSelect(QdlgChooseData& data) : TFormBasic(kClientWidth, kClientHeight, data.caption) {
        radOpt = Add<TRadioGroup>(*this, 13, 10, kGroupWidth, kGroupHeight, "");
        btnOK = Add<TButton>(*this, kButtonLeft, 12, 75, 26, "OK", ModalResult::OK);
        btnOK->SetDefault(true);
        btnCancel = Add<TButton>(*this, kButtonLeft, 44, 75, 26, "Cancel", ModalResult::Cancel);
        Loaded();
        // Comes before the count is used: at least 1 keeps the row range in ReadControls valid, at
        // most 16 stays inside the arrays.
        data.count = ClampInt(data.count, 1, kChooseShown);
        radOpt->SetItems({data.items.begin(), data.items.begin() + data.count});
        // Only the shown rows are searched, since unused slots hold 0 by default and could match a
        // value of 0.
        radOpt->SetItemIndex(FirstRowOf(std::span(data.values).first(data.count), data.value));
        count_ = data.count;
    }

    // After translation the texts have their final widths.
    void Arrange() override { FitItems(); }
    void ReadControls(QdlgChooseData& data) const {
        // With no row selected, an index of -1 becomes 0 and the first value is taken.
        data.value = data.values[ClampInt(radOpt->ItemIndex(), 0, data.count - 1)];
    }

private:
    void FitItems() {
        // fl_width measures in the current font, so the group's label font must be set first.
        fl_font(radOpt->labelfont(), radOpt->labelsize());
        int widest = 0;
        for (const std::string& item : radOpt->Items())
            widest = std::max(widest, static_cast<int>(fl_width(item.c_str())));
        const int width = widest + kItemMargin;
        // Must be taken before the group is resized. A widest text of 100 gives a width of 150 and
        // moves the buttons right by 27; short texts give a negative move.
        const int moveX = width - radOpt->w();
        // Up to two rows keep the designed height; three give 20 * 3 + 26 = 86, so the form grows
        // by 20.
        const int height = count_ > 2 ? kRowHeight * count_ + kRowsExtra : radOpt->h();
        const int growY = count_ > 2 ? height - kGroupHeight : 0;
        radOpt->resize(radOpt->x(), radOpt->y(), width, height);
        btnOK->position(btnOK->x() + moveX, btnOK->y());
        btnCancel->position(btnCancel->x() + moveX, btnCancel->y());
        const int clientW = designClientWidth + moveX;
        const int clientH = designClientHeight + growY;
        size(clientW, clientH);
    }

    TRadioGroup* radOpt = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;
    int32_t count_ = 0;
};
}  // namespace

bool DlgChoose(QdlgChooseData& data) { return RunDialog<TfrmDlgSelect>("wDlgChoose.DlgChoose", data); }

}  // namespace kiv
