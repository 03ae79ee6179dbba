/*
 * Edits a copy of a conversion record and previews one frame of the chosen files at the output
 * size. DlgSettings owns the working copy and the undo copy; TfrmSet refers to both. InitControls
 * must run first, then WriteControls, which fills the form and loads the first preview, and
 * ReadControls last. A new size redraws the frame already loaded, while a move of the track bar
 * loads another file.
 */
#include "dialogs/dlg_settings.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "dialogs/control_helpers.h"
#include "dialogs/controls.h"
#include "dialogs/ff_save_dlg.h"
#include "dialogs/form_basic.h"
#include "dialogs/preview.h"
#include "dialogs/preview_frame.h"
#include "dialogs/scroll_bars.h"
#include "dialogs/translate.h"
#include "engine/output_settings.h"
#include "formats/ff_basic.h"
#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/misc.h"
#include "foundation/translator.h"
#include "foundation/value_list.h"
#include "media/geometry.h"
#include "media/image.h"

namespace kiv {
namespace {

constexpr int kFormW = 628;
constexpr int kFormH = 323;
constexpr int kBoxX = 346;  // the frames' left side, right of the preview
constexpr int kMargin = 10;
constexpr int kEditGap = 14;  // between the width's edit and the height's label
constexpr int kLabelGap = 6;  // between the depth's label and its list
constexpr int kUndoGap = 22;  // between Undo and OK
constexpr int32_t kPreviewMargin = 1;
constexpr int32_t kDepthField = 1;
constexpr int32_t kNoPosition = -1;

struct DepthRow {
    int32_t depth;
    const char* label;
};
// The order here is the order of the list, and the first row offered is the fallback for a depth
// that the format lacks.
constexpr std::array<DepthRow, 5> kDepths = {{{32, "32-bit  (16M + alpha)"},
                                              {24, "24-bit  (16M colors)"},
                                              {16, "16-bit  (65k colors)"},
                                              {15, "15-bit  (32k colors)"},
                                              {8, "8-bit  (256 colors)"}}};

// The settings form. Between two edits work_ holds the current choices, apart from the dithering,
// which has no callback of its own and is stored with the rest in ReadControls.
class TfrmSet : public TFormBasic {
public:
    TfrmSet(std::string_view caption, KivRec& work, KivRec& undo, const std::vector<std::string>& files,
            bool changesAllowed);
    ~TfrmSet() override { DoneControls(); }
    TfrmSet(const TfrmSet&) = delete;
    TfrmSet& operator=(const TfrmSet&) = delete;

    void InitControls();
    void WriteControls();
    void ReadControls();
    // The translated texts take the width that they need; the frames, the form and the buttons
    // below grow with them, the preview keeps its place.
    void Arrange() override;

private:
    void DoneControls();
    void WriteCodecName();
    void WriteBPP();
    void ReadBPP();
    void WriteDithering();
    void ReadDithering();
    std::string GetFileName(int32_t position) const;
    void ShowCurPos(int32_t position);
    void EvFrameChanged();
    void MakePreview();
    void BarFrameChange();
    void EvResChanged();
    void EvChangeCodec();
    void EvUndoChanges();

    // References, so the two records and the file list must outlive the form.
    KivRec& work_;
    KivRec& undo_;
    const std::vector<std::string>& files_;
    bool hasFiles_ = false;
    bool changesAllowed_;
    VListRec depthList_;
    // True until WriteControls has filled the form; the handlers for size and frame return at once
    // meanwhile instead of reading half-filled controls.
    bool updating_ = true;
    // Set while a frame is loading, so that an event handled meanwhile cannot start a second load
    // into frameImage_.
    bool busy_ = false;
    bool done_ = false;
    // The loaded frame before scaling, kept so that a new output size needs no second reading of
    // the file.
    Image frameImage_;
    QPreview preview_;
    int32_t lastBarPosition_ = kNoPosition;

    Fl_Group* panView_;
    TTrackBar* barFrame_;
    TEdit* edFrame_;
    TEdit* edFilename_;
    TGroupBox* boxFormat_;
    TEdit* edName_;
    TEdit* edCodec_;
    TButton* btnCodec_;
    TGroupBox* boxSize_;
    TEdit* edResX_;
    TEdit* edResY_;
    TComboBox* lstBPP_;
    TRadioButton* radDitherNone_;
    TRadioButton* radDitherLite_;
    TRadioButton* radDitherHeavy_;
    TButton* btnUndo_;
    TButton* btnOK_;
    TButton* btnCancel_;
    TLabel* labName_;
    TLabel* labCodec_;
    TLabel* labResX_;
    TLabel* labResY_;
    TLabel* labBPP_;
};

TEdit* ReadOnlyEdit(int x, int y, int w, int h) {
    auto* edit = Add<TEdit>(*Fl_Group::current(), x, y, w, h);
    edit->SetReadOnly(true);
    return edit;
}

TfrmSet::TfrmSet(std::string_view caption, KivRec& work, KivRec& undo, const std::vector<std::string>& files,
                 bool changesAllowed)
    : TFormBasic(kFormW, kFormH, caption), work_(work), undo_(undo), files_(files), changesAllowed_(changesAllowed) {
    panView_ = Add<Fl_Group>(*Fl_Group::current(), 10, 12, 322, 242);
    panView_->box(FL_DOWN_BOX);
    panView_->color(FL_BLACK);
    // Fl_Group::current() is then the form again, so that the controls that follow do not land in
    // the panel.
    panView_->end();
    barFrame_ = Add<TTrackBar>(*Fl_Group::current(), 10, 262, 236, 24);
    barFrame_->OnChange = [this] { BarFrameChange(); };
    edFrame_ = ReadOnlyEdit(252, 262, 80, 24);
    edFilename_ = ReadOnlyEdit(10, 292, 322, 24);

    boxFormat_ = Add<TGroupBox>(*Fl_Group::current(), kBoxX, 6, 272, 118, "Output File");
    edName_ = ReadOnlyEdit(412, 28, 196, 24);
    labName_ = Add<TLabel>(*Fl_Group::current(), 356, 28, 56, 24, "Name:", edName_);
    edCodec_ = ReadOnlyEdit(412, 58, 196, 24);
    labCodec_ = Add<TLabel>(*Fl_Group::current(), 356, 58, 56, 24, "Codec:", edCodec_);
    btnCodec_ = Add<TButton>(*Fl_Group::current(), 412, 88, 140, 26, "&Codec Settings...");
    btnCodec_->OnClick = [this] { EvChangeCodec(); };
    boxFormat_->end();

    boxSize_ = Add<TGroupBox>(*Fl_Group::current(), kBoxX, 130, 272, 150, "Resolution and Color Depth");
    edResX_ = Add<TEdit>(*Fl_Group::current(), 412, 152, 64, 24);
    labResX_ = Add<TLabel>(*Fl_Group::current(), 356, 152, 56, 24, "Width", edResX_);
    edResY_ = Add<TEdit>(*Fl_Group::current(), 544, 152, 64, 24);
    labResY_ = Add<TLabel>(*Fl_Group::current(), 490, 152, 54, 24, "Height", edResY_);
    for (TEdit* edit : {edResX_, edResY_}) edit->OnExit = [this] { EvResChanged(); };
    lstBPP_ = Add<TComboBox>(*Fl_Group::current(), 446, 182, 162, 24);
    labBPP_ = Add<TLabel>(*Fl_Group::current(), 356, 182, 84, 24, "Bits per pixel", lstBPP_);
    // Storing the depth first lets WriteBPP enable or disable the dithering buttons for the new
    // depth.
    lstBPP_->OnChange = [this] {
        ReadBPP();
        WriteBPP();
    };
    radDitherNone_ = Add<TRadioButton>(*Fl_Group::current(), 356, 210, 200, 22, "No dithering");
    radDitherLite_ = Add<TRadioButton>(*Fl_Group::current(), 356, 232, 200, 22, "Lite dithering");
    radDitherHeavy_ = Add<TRadioButton>(*Fl_Group::current(), 356, 254, 200, 22, "Heavy dithering");
    boxSize_->end();

    btnOK_ = Add<TButton>(*Fl_Group::current(), 448, 290, 80, 26, "OK", ModalResult::OK);
    btnOK_->SetDefault(true);
    btnCancel_ = Add<TButton>(*Fl_Group::current(), 538, 290, 80, 26, "Cancel", ModalResult::Cancel);
    btnUndo_ = Add<TButton>(*Fl_Group::current(), kBoxX, 290, 80, 26, "Undo...");
    btnUndo_->OnClick = [this] { EvUndoChanges(); };
    for (TGroupBox* box : {boxFormat_, boxSize_}) box->resizable(nullptr);  // its size follows its texts
    Loaded();
}

void TfrmSet::Arrange() {
    // The edits of both frames stand right of one column of labels.
    int labelW = 0;
    for (TLabel* label : {labName_, labCodec_, labResX_}) labelW = std::max({labelW, label->w(), CaptionWidth(*label)});
    int right = 0;
    for (auto [label, edit] : {std::pair{labName_, edName_}, std::pair{labCodec_, edCodec_}}) {
        label->size(labelW, label->h());
        right = std::max(right, PlaceInRow({label, edit}, 0));
    }
    btnCodec_->position(edName_->x(), btnCodec_->y());
    right = std::max(right, PlaceInRow({btnCodec_}, 0));
    labResX_->size(labelW, labResX_->h());
    labResY_->position(PlaceInRow({labResX_, edResX_}, 0) + kEditGap, labResY_->y());
    right = std::max({right, PlaceInRow({labResY_, edResY_}, 0), PlaceInRow({labBPP_, lstBPP_}, kLabelGap)});
    for (TRadioButton* radio : {radDitherNone_, radDitherLite_, radDitherHeavy_}) {
        right = std::max(right, PlaceInRow({radio}, 0));
    }
    // Undo stands on the left below the frames, OK and Cancel of one width on the right.
    const int buttonW = std::max({btnOK_->w(), CaptionWidth(*btnOK_), CaptionWidth(*btnCancel_)});
    const int undoW = std::max(btnUndo_->w(), CaptionWidth(*btnUndo_));
    // The widest need wins. With the design sizes the rows end at 608, which takes 608 + 10 - 346
    // = 272, and the buttons take 80 + 22 + 2 * 80 + 10 = 272, the width that the frames already
    // have. A row that ends at 640 gives 304 instead, and the buttons and the form follow.
    const int boxW = std::max({boxFormat_->w(), right + kMargin - kBoxX, CaptionWidth(*boxFormat_) + 2 * kMargin,
                               CaptionWidth(*boxSize_) + 2 * kMargin, undoW + kUndoGap + 2 * buttonW + kMargin});
    for (TGroupBox* box : {boxFormat_, boxSize_}) box->size(boxW, box->h());
    const int boxRight = kBoxX + boxW;
    btnUndo_->size(undoW, btnUndo_->h());
    // Placed from the right edge inward, so OK depends on Cancel's new position: with a right edge
    // of 618 Cancel stands at 538 and OK at 538 - 10 - 80 = 448.
    btnCancel_->resize(boxRight - buttonW, btnCancel_->y(), buttonW, btnCancel_->h());
    btnOK_->resize(btnCancel_->x() - kMargin - buttonW, btnOK_->y(), buttonW, btnOK_->h());
    size(boxRight + kMargin, h());
}

void TfrmSet::InitControls() {
    updating_ = true;
    Preview_Init(preview_, *panView_, kPreviewMargin);
    hasFiles_ = !files_.empty();
    // The size is made compatible before the undo copy is taken, so Undo returns to that size and
    // not to the caller's.
    if (work_.forceCompatibility) MakeCompatibleRes(work_.width, work_.height);
    undo_ = work_;
    FFSaveSetFormat(work_.videoSettings, work_.videoFormatId);
    VList_Prepare2(depthList_);
    std::vector<std::string> rows;
    for (const DepthRow& row : kDepths) {
        // Only a depth that FFGetBpp returns unchanged for this format is offered. Both lists get
        // their rows together, because the row picked in lstBPP_ is looked up in depthList_.
        if (FFGetBpp(work_.videoFormatId, row.depth) != row.depth) continue;
        VList_Add2(depthList_, TranGet(row.label), row.depth);
        rows.push_back(TranGet(row.label));
    }
    lstBPP_->SetItems(rows);
    // BarFrameChange casts barFrame_ to QTrackBar2, so the bar from the constructor has to be
    // replaced before that handler runs.
    barFrame_ = CloneTrackBar2(barFrame_, true);
    // Positions count from 0: 12 files give 0 to 11, and an empty list gives 0 to 0 instead of a
    // maximum of -1.
    barFrame_->SetRange(0, std::max(static_cast<int32_t>(files_.size()) - 1, 0));
    barFrame_->lineSize = 1;
    barFrame_->pageSize = 1;
    _TControl_Enable(*barFrame_, hasFiles_ ? 1 : 0);
    const int32_t allowed = changesAllowed_ ? 1 : 0;
    TWinControl_Enable(*boxFormat_, allowed);
    TWinControl_Enable(*boxSize_, allowed);
    _TControl_Enable(*btnUndo_, allowed);
}

void TfrmSet::WriteControls() {
    updating_ = true;
    TEdit_SetInt(*edResX_, work_.width);
    TEdit_SetInt(*edResY_, work_.height);
    edName_->value(work_.videoName.c_str());
    WriteCodecName();
    WriteBPP();
    // EvFrameChanged returns while updating_ is set, so the flag is cleared first for the preview
    // to load.
    updating_ = false;
    EvFrameChanged();
}

// With changes not allowed the button stays disabled whatever the format offers.
void TfrmSet::WriteCodecName() {
    _TControl_Enable(*btnCodec_, work_.videoSettings.hasOptions && changesAllowed_ ? 1 : 0);
    edCodec_->value(FFSaveCodecName(work_.videoSettings).c_str());
}

void TfrmSet::WriteBPP() {
    if (VList_GetCount(depthList_) > 0) {
        // A negative search result becomes row 0, and work_.depth then takes that row's depth, so
        // that record and list agree. If the rows are 24 and 8 and the search finds no 32, the
        // record changes to 24.
        const int32_t row = std::max(VList_FindInt(depthList_, kDepthField, work_.depth, 0), 0);
        lstBPP_->SetItemIndex(row);
        work_.depth = VList_GetInt(depthList_, row, kDepthField, work_.depth);
    }
    WriteDithering();
}

void TfrmSet::ReadBPP() {
    if (VList_GetCount(depthList_) == 0) return;
    const int32_t row = lstBPP_->ItemIndex();
    if (row >= 0) work_.depth = VList_GetInt(depthList_, row, kDepthField, work_.depth);
}

// With changes not allowed the buttons stay disabled whatever the depth.
void TfrmSet::WriteDithering() {
    const int32_t enable = work_.depth == 8 && changesAllowed_ ? 1 : 0;
    for (TRadioButton* button : {radDitherNone_, radDitherLite_, radDitherHeavy_}) _TControl_Enable(*button, enable);
    // A dithering value other than the two named ones shows as none, and ReadDithering then stores
    // KIV_DITHER_NONE.
    TRadioButton* checked = work_.dithering == KIV_DITHER_ORDERED     ? radDitherLite_
                            : work_.dithering == KIV_DITHER_DIFFUSION ? radDitherHeavy_
                                                                      : radDitherNone_;
    checked->SetChecked(true);
}

void TfrmSet::ReadDithering() {
    work_.dithering = radDitherLite_->Checked()    ? KIV_DITHER_ORDERED
                      : radDitherHeavy_->Checked() ? KIV_DITHER_DIFFUSION
                                                   : KIV_DITHER_NONE;
}

void TfrmSet::ReadControls() {
    const auto size = [](const TEdit& edit, int32_t current) {
        // Widened to 64 bits before the sign is dropped, since the smallest 32-bit number has no
        // positive counterpart. So -640 becomes 640, 0 becomes 1, and a value above kMaxResolution
        // becomes that limit.
        const int64_t value = std::llabs(static_cast<int64_t>(TEdit_GetInt(edit, current)));
        return static_cast<int32_t>(std::clamp<int64_t>(value, 1, kMaxResolution));
    };
    const int32_t width = size(*edResX_, work_.width);
    const int32_t height = size(*edResY_, work_.height);
    // Compared before the new size is stored. The flag can only be switched off here: another size
    // ends keepSourceSize, and typing the old size back does not restore it.
    if (work_.keepSourceSize) work_.keepSourceSize = width == work_.width && height == work_.height;
    work_.width = width;
    work_.height = height;
    ReadBPP();
    ReadDithering();
}

// An order other than 1 shows the files from the end: with 12 files position 0 is files_[11] and
// position 11 is files_[0]. A position outside the list, as for an empty one, gives an empty name.
std::string TfrmSet::GetFileName(int32_t position) const {
    const auto count = static_cast<int32_t>(files_.size());
    if (position < 0 || position >= count) return {};
    return files_[static_cast<size_t>(work_.previewFileOrder == 1 ? position : count - 1 - position)];
}

// Shows position 0 of 12 files as "1 / 12". The flush draws the new text at once, before the
// reading of a large file holds up the event loop.
void TfrmSet::ShowCurPos(int32_t position) {
    edFrame_->value((std::to_string(position + 1) + " / " + std::to_string(files_.size())).c_str());
    edFilename_->value(GetFileName(position).c_str());
    edFrame_->redraw();
    edFilename_->redraw();
    Fl::flush();
}

void TfrmSet::EvFrameChanged() {
    if (updating_ || busy_) return;
    busy_ = true;
    MonitoredProtected("wsettings.EvFrameChanged", [&] {
        if (!hasFiles_) return;
        CursorBusy();
        const int32_t position = barFrame_->Position();
        ShowCurPos(position);  // also for a file that cannot be read
        LoadFirstFrame(GetFileName(position), *frameImage_);
        MakePreview();
    });
    // Stands after the protected body, so its early return without files also passes here and
    // busy_ is cleared again.
    CursorNormal();
    busy_ = false;
}

// The frame at the output size, reduced at once to what the panel shows: a large output size
// never needs a picture of its own size.
void TfrmSet::MakePreview() {
    if (!hasFiles_ || !IsImgValid(*frameImage_)) return;
    Monitored("wsettings.MakePreview", [&] {
        // The panel of 322 by 242 less a margin of 1 on each side leaves 320 by 240 for the
        // picture.
        const BoxFit fit = CalcBoxResize(work_.width, work_.height, panView_->w() - 2 * kPreviewMargin,
                                         panView_->h() - 2 * kPreviewMargin, false);
        Image shown;
        ImgResize(*frameImage_, *shown, fit.outW, fit.outH);
        Preview_Show(preview_, *shown);
    });
}

void TfrmSet::BarFrameChange() {
    const auto* bar = static_cast<const QTrackBar2*>(barFrame_);
    const int32_t position = bar->Position();
    // While the bar is dragged only the number and the name follow. The frame is loaded on
    // release, and not again when the position equals that of the last release.
    if (!bar->released) {
        ShowCurPos(position);
    } else if (position != lastBarPosition_) {
        lastBarPosition_ = position;
        EvFrameChanged();
    }
}

void TfrmSet::EvResChanged() {
    if (updating_) return;
    ReadControls();
    MakePreview();
}

void TfrmSet::EvChangeCodec() {
    if (FFSaveDlg(work_.videoSettings, work_.width, work_.height, work_.depth) == 0) return;
    ProcessMessages();
    WriteCodecName();
}

void TfrmSet::EvUndoChanges() {
    if (YesNo(TranGet("Undo all changes made in this dialog?"), 1) != 'Y') return;
    // work_ is a reference, so this copies the saved record into the working copy that DlgSettings
    // hands back after OK.
    work_ = undo_;
    WriteControls();
}

// Called from the destructor, while the panel that preview_ was set up on still exists. With
// updating_ set the size and frame handlers do nothing from here on, since the image is gone.
void TfrmSet::DoneControls() {
    if (done_) return;
    done_ = true;
    updating_ = true;
    ImgFree(*frameImage_);
    Preview_Done(preview_);
    VList_Free(depthList_);
}

}  // namespace

bool DlgSettings(KivRec& rec, const std::vector<std::string>& files, std::string_view caption, bool changesAllowed) {
    return Monitored("wsettings.DlgSettings", [&] {
        // Declared first, so that the display is open before the form is built and the session
        // ends after the form is destroyed.
        const DialogSession session;
        auto work = MemNew<KivRec>(368, "wsettings.DlgSettings.frmSet.dataP", rec);
        auto undo = MemNew<KivRec>(369, "wsettings.DlgSettings.frmSet.backupP");
        TfrmSet form(caption, *work, *undo, files, changesAllowed);
        form.InitControls();
        form.WriteControls();
        // Translated before ShowModal, whose call of Arrange measures the captions and makes room
        // for longer texts.
        TranComponent(form);
        if (form.ShowModal() != ModalResult::OK) return false;
        // Picks up the dithering, and a size edit that still had the focus when OK was pressed.
        form.ReadControls();
        rec = *work;
        return true;
    });
}

}  // namespace kiv
