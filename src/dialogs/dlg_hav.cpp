/*
 * Lets the user pick one of two compression methods and type a key-frame interval. The constructor
 * only reads the record and copies it into the controls; ReadControls is the one method here that
 * writes it. Arrange keeps both frames equally wide and moves the buttons along with their right
 * side.
 */
#include "dialogs/dlg_hav.h"

#include <algorithm>
#include <climits>

#include "dialogs/controls.h"
#include "dialogs/form_basic.h"
#include "dialogs/run_dialog.h"
#include "foundation/misc.h"

namespace kiv {

namespace {
constexpr int kGap = 4;
constexpr int kBoxPadding = 10;
constexpr int kButtonW = 76;  // between the last control and the frame's right side

class TfrmDlgHAV : public TFormBasic {
public:
    explicit TfrmDlgHAV(const QdlgHAVData& data) : TFormBasic(352, 150, data.caption) {
        radCompr = Add<TRadioGroup>(*this, 10, 8, 245, 70, "Compression Method");
        boxKeyFrames = Add<TGroupBox>(*this, 10, 84, 245, 56, "");
        boxKeyFrames->resizable(nullptr);  // its size follows its texts, its controls keep theirs
        // The edit exists before its label because the label takes a pointer to it. Coordinates
        // are the form's, so y 102 lies 18 below the frame's top.
        edKFM = Add<TEdit>(*boxKeyFrames, 130, 102, 60, 26);
        labKFM = Add<TLabel>(*boxKeyFrames, 20, 102, 108, 26, "Key frame every", edKFM);
        labFrames = Add<TLabel>(*boxKeyFrames, 194, 102, 56, 26, "frame(s)");
        boxKeyFrames->end();
        btnOK = Add<TButton>(*this, 266, 12, kButtonW, 26, "OK", ModalResult::OK);
        btnOK->SetDefault(true);
        btnCancel = Add<TButton>(*this, 266, 44, kButtonW, 26, "Cancel", ModalResult::Cancel);
        Loaded();
        radCompr->SetItems({data.names.begin(), data.names.end()});
        radCompr->SetItemIndex(FirstRowOf(data.values, data.method));
        TEdit_SetInt(*edKFM, data.keyFrameEvery);
    }

    // The translated texts take the width that they need; the controls beside them, the frames
    // and the buttons move along.
    void Arrange() override {
        // The row is placed first, as its right end decides the width. An end of 260 asks for 260
        // + 10 - 10 = 260 against the designed 245, so the buttons move by 15.
        const int right = PlaceInRow({labKFM, edKFM, labFrames}, kGap);
        const int width =
            std::max({boxKeyFrames->w(), right + kBoxPadding - boxKeyFrames->x(), radCompr->FittingWidth()});
        // Taken before the frame is resized; afterwards the difference would be 0.
        const int moveX = width - boxKeyFrames->w();
        boxKeyFrames->size(width, boxKeyFrames->h());
        radCompr->size(width, radCompr->h());
        // Both buttons get the width of the wider caption, so they stay aligned.
        const int buttonW = std::max({btnOK->w(), CaptionWidth(*btnOK), CaptionWidth(*btnCancel)});
        for (TButton* button : {btnOK, btnCancel})
            button->resize(button->x() + moveX, button->y(), buttonW, button->h());
        // The form grows by the move and by what the buttons gained: 15 and a button width of 90
        // give 352 + 15 + 14 = 381.
        size(w() + moveX + buttonW - kButtonW, h());
    }

    void ReadControls(QdlgHAVData& data) const {
        // The index is held to 0..1, the two slots of values, so -1 gives the first method.
        data.method = data.values[ClampInt(radCompr->ItemIndex(), 0, 1)];
        // The upper limit is that of the type, so the clamp only raises negative numbers to 0.
        data.keyFrameEvery = ClampInt(TEdit_GetInt(*edKFM, data.keyFrameEvery), 0, INT_MAX);
    }

private:
    TRadioGroup* radCompr = nullptr;
    TGroupBox* boxKeyFrames = nullptr;
    TEdit* edKFM = nullptr;
    TLabel* labKFM = nullptr;
    TLabel* labFrames = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;
};
}  // namespace

bool DlgHAV(QdlgHAVData& data) { return RunDialog<TfrmDlgHAV>("wDlgHAV.DlgHAV", data); }

}  // namespace kiv
