/*
 * Runs the modal dialog that picks an AVI codec, its quality, key frame and data rate settings,
 * and the author texts. DlgAVI fills a QdlgAVIData and the form works on it: OnShow loads the
 * codecs, each choice in the list copies an entry into curCodec, and the controls are written from
 * that record. Edits stay in the controls until OK, when ReadControls moves them into the record,
 * makes it the current codec and collects the texts. ReadControls therefore needs a form that has
 * been shown and still exists.
 */
#include "dialogs/dlg_avi.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Tabs.H>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dialogs/avi_codec_boxes.h"
#include "dialogs/control_helpers.h"
#include "dialogs/controls.h"
#include "dialogs/form_basic.h"
#include "dialogs/list_box.h"
#include "dialogs/scroll_bars.h"
#include "dialogs/translate.h"
#include "formats/ff_basic.h"
#include "formats/movie/avi_codecs.h"
#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/translator.h"

namespace kiv {
namespace {

constexpr int kFormW = 450;
constexpr int kFormH = 412;
constexpr int kMargin = 8;
constexpr int kLabelGap = 2;      // between a label and its control
constexpr int kValueGap = 8;      // between a value and the next title
constexpr int kUnitGap = 6;       // between a control and its unit, and between two buttons
constexpr int kButtonGap = 16;    // between the form's buttons
constexpr int kInfoPadding = 6;   // between the codec information's values and its frame
constexpr int kPagePadding = 10;  // between the widest row and the page's right side
constexpr size_t kMaxAuthorText = 255;

// The dialog's state, held by DlgAVI and used by the form through a reference. DlgAVI sets the
// frame's size and the texts; the rest is filled when the form is shown, so curCodec is empty
// until InitControls has run.
struct QdlgAVIData {
    std::vector<AviCodecRec> codecs;  // copies of the registry's entries, in its order
    int32_t count = 0;
    Owned<AviCodecRec> curCodec;  // the codec being edited
    // The positions hold only while codecs keeps its order.
    std::vector<int32_t> rowMap;  // for each row of the codec list, its position in codecs
    int32_t width = 0, height = 0, depth = 0;
    AviAuthorTexts texts;
};

std::string UpperFourCC(uint32_t fourCC) {
    std::string text = FFFourCCToStr(fourCC);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string ResolutionText(int32_t width, int32_t height, int32_t depth) {
    // One zero is enough to make the whole format unsupported; 640, 480 and 24 give "640x480,
    // 24-bit".
    if (width == 0 || height == 0 || depth == 0) return TranGet("not supported");
    return std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(depth) + "-bit";
}

// A text that the dialog sets, shown exactly as written.
Fl_Box* ValueText(int x, int y, int w, int h) {
    // Goes into the group that is open at the moment of the call, so the place of the call in the
    // constructor decides the parent.
    auto* box = Add<Fl_Box>(*Fl_Group::current(), x, y, w, h);
    box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    return box;
}

void Enable(Fl_Widget& control, bool on) { _TControl_Enable(control, on ? 1 : 0); }

class TfrmDlgAVI : public TFormBasic {
public:
    explicit TfrmDlgAVI(QdlgAVIData& data);
    void ReadControls();

private:
    void OnShow() override;
    // The translated texts take the width that they need; the pages, the form and the buttons
    // grow with them.
    void Arrange() override;
    void InitControls();
    void FillCodecList();
    // Brings the display in line with the selected row. With takeOver the row's entry also
    // replaces the codec being edited.
    void OnCodecChanged(bool takeOver);
    void ShowCodecInfo(const AviCodecRec* entry);
    void WriteCodecControls();
    void ShowQuality();
    int32_t FindCodecByFourCC() const;
    // The registry's entries again, after a change made through a record or a reload.
    void Reload(int32_t width, int32_t height, int32_t depth);
    void SystemDefaults();

    QdlgAVIData& data_;
    // Off while OnShow fills the controls. InitControls handles waiting window events in the
    // middle of that, and a choice made then would reach lists and a record that are not ready.
    bool handlersOn_ = false;

    TComboBox* lstWhat_;
    TListBox* lstCodecs_;
    Fl_Box* labFCC_;
    Fl_Box* labEncode_;
    Fl_Box* labInRes_;
    Fl_Box* labOutRes_;
    TLabel* labQualTitle_;
    TScrollBar* barQuality_;
    Fl_Box* labQuality_;
    TCheckBox* chkKFM_;
    TEdit* edKFM_;
    TLabel* labKFM_;
    TCheckBox* chkDataRate_;
    TEdit* edDataRate_;
    TLabel* labDataRate_;
    TButton* btnConfig_;
    TButton* btnAbout_;
    std::array<TEdit*, 7> edAuthor_{};
    std::array<TLabel*, 7> labAuthor_{};
    Fl_Tabs* pages_;
    TTabSheet* codecPage_;
    TTabSheet* authorPage_;
    TLabel* labWhat_;
    TLabel* labCodecs_;
    TGroupBox* info_;
    TLabel* labFCCTitle_;
    TLabel* labEncodeTitle_;
    TLabel* labResTitle_;
    TLabel* labInResTitle_;
    TLabel* labOutResTitle_;
    TButton* btnDefaults_;
    TButton* btnOK_;
    TButton* btnCancel_;
};

// Each page and the information frame become the current group when they are made, and the widgets
// that follow land in them until their end(). Moving a line across an end() therefore changes the
// parent of its control. A label comes after its control because it takes the control as the
// target of its shortcut. The positions fit the untranslated texts; Arrange starts from them.
TfrmDlgAVI::TfrmDlgAVI(QdlgAVIData& data) : TFormBasic(kFormW, kFormH, "Select AVI Video Format"), data_(data) {
    pages_ = Add<Fl_Tabs>(*Fl_Group::current(), kMargin, kMargin, 434, 362);
    codecPage_ = Add<TTabSheet>(*Fl_Group::current(), kMargin, 32, 434, 338, "Codec Settings");
    lstWhat_ = Add<TComboBox>(*Fl_Group::current(), 100, 42, 332, 24);
    labWhat_ = Add<TLabel>(*Fl_Group::current(), 18, 42, 80, 24, "&Show:", lstWhat_);
    lstWhat_->OnChange = [this] {
        if (!handlersOn_) return;
        FillCodecList();
        OnCodecChanged(true);
    };
    lstCodecs_ = Add<TListBox>(*Fl_Group::current(), 18, 92, 414, 80);
    labCodecs_ = Add<TLabel>(*Fl_Group::current(), 18, 72, 200, 20, "&Compressor:", lstCodecs_);
    lstCodecs_->OnClick = [this] {
        if (handlersOn_) OnCodecChanged(true);
    };

    info_ = Add<TGroupBox>(*Fl_Group::current(), 18, 176, 414, 82, "Codec Information");
    labFCCTitle_ = Add<TLabel>(*Fl_Group::current(), 28, 194, 60, 20, "FourCC:");
    labFCC_ = ValueText(88, 194, 150, 20);
    labEncodeTitle_ = Add<TLabel>(*Fl_Group::current(), 246, 194, 64, 20, "Encoder:");
    labEncode_ = ValueText(310, 194, 116, 20);
    labResTitle_ = Add<TLabel>(*Fl_Group::current(), 28, 214, 130, 20, "Image Resolution:");
    labInResTitle_ = Add<TLabel>(*Fl_Group::current(), 160, 214, 56, 20, "Before:");
    labInRes_ = ValueText(216, 214, 210, 20);
    labOutResTitle_ = Add<TLabel>(*Fl_Group::current(), 160, 234, 56, 20, "After:");
    labOutRes_ = ValueText(216, 234, 210, 20);
    info_->end();

    barQuality_ = Add<TScrollBar>(*Fl_Group::current(), 180, 267, 200, 18);
    labQualTitle_ = Add<TLabel>(*Fl_Group::current(), 18, 264, 160, 24, "Compression &Quality:", barQuality_);
    labQuality_ = ValueText(386, 264, 46, 24);
    barQuality_->OnChange = [this] { ShowQuality(); };

    chkKFM_ = Add<TCheckBox>(*Fl_Group::current(), 18, 292, 160, 24, "&Key Frame Every");
    edKFM_ = Add<TEdit>(*Fl_Group::current(), 180, 292, 70, 24);
    labKFM_ = Add<TLabel>(*Fl_Group::current(), 256, 292, 120, 24, "frames");
    // TCheckBox has no event of its own, so the toolkit's callback is used directly, with the form
    // as its data. The lambda must capture nothing to convert to a plain function pointer.
    chkKFM_->callback(
        [](Fl_Widget* /*widget*/, void* form) {
            auto& self = *static_cast<TfrmDlgAVI*>(form);
            Enable(*self.edKFM_, self.chkKFM_->Checked());
        },
        this);
    chkDataRate_ = Add<TCheckBox>(*Fl_Group::current(), 18, 318, 160, 24, "&Data Rate");
    edDataRate_ = Add<TEdit>(*Fl_Group::current(), 180, 318, 70, 24);
    labDataRate_ = Add<TLabel>(*Fl_Group::current(), 256, 318, 120, 24, "kilobytes/s");
    chkDataRate_->callback(
        [](Fl_Widget* /*widget*/, void* form) {
            auto& self = *static_cast<TfrmDlgAVI*>(form);
            Enable(*self.edDataRate_, self.chkDataRate_->Checked());
            Enable(*self.labDataRate_, self.chkDataRate_->Checked());
        },
        this);

    btnConfig_ = Add<TButton>(*Fl_Group::current(), 18, 344, 100, 24, "Con&figure...");
    btnConfig_->OnClick = [this] {
        // The record may have been changed by the configuration, so the entries are read again.
        if (AviCodecConfigure(*data_.curCodec)) Reload(0, 0, 0);
    };
    btnAbout_ = Add<TButton>(*Fl_Group::current(), 124, 344, 90, 24, "&About...");
    btnAbout_->OnClick = [this] { AviCodecAbout(data_.curCodec->fourCC); };
    btnDefaults_ = Add<TButton>(*Fl_Group::current(), 302, 344, 130, 24, "System Defaults...");
    btnDefaults_->OnClick = [this] { SystemDefaults(); };
    codecPage_->end();

    authorPage_ = Add<TTabSheet>(*Fl_Group::current(), kMargin, 32, 434, 338, "Author Info");
    static constexpr std::array<const char*, 7> kAuthorLabels = {"Artist", "Comment", "Copyright", "Engineer",
                                                                 "Name",   "Product", "Subject"};
    for (size_t k = 0; k < edAuthor_.size(); ++k) {
        // Seven rows 40 pixels apart, from 48 to 288.
        const int y = 48 + static_cast<int>(k) * 40;
        edAuthor_[k] = Add<TEdit>(*Fl_Group::current(), 110, y, 320, 24);
        edAuthor_[k]->maximum_size(static_cast<int>(kMaxAuthorText));
        labAuthor_[k] = Add<TLabel>(*Fl_Group::current(), 18, y, 90, 24, kAuthorLabels[k], edAuthor_[k]);
    }
    authorPage_->end();
    // Tabs show one page at a time, so the second one starts hidden.
    authorPage_->hide();
    pages_->end();
    pages_->value(codecPage_);
    for (Fl_Group* group : {static_cast<Fl_Group*>(pages_), static_cast<Fl_Group*>(codecPage_),
                            static_cast<Fl_Group*>(authorPage_), static_cast<Fl_Group*>(info_)}) {
        group->resizable(nullptr);  // its size follows its texts, its controls keep theirs
    }

    btnOK_ = Add<TButton>(*Fl_Group::current(), 266, kFormH - 34, 80, 26, "OK", ModalResult::OK);
    btnOK_->SetDefault(true);
    btnCancel_ = Add<TButton>(*Fl_Group::current(), 362, kFormH - 34, 80, 26, "Cancel", ModalResult::Cancel);
    Loaded();
}

// Works in two passes: first each row is placed and the rightmost edge collected in right, then
// the pages, the wide controls and the form are sized from it. When the texts fit the
// constructor's widths the layout comes out unchanged: right is 432, the pages stay 434 wide and
// the form 450.
void TfrmDlgAVI::Arrange() {
    int right = std::max(PlaceInRow({labWhat_, lstWhat_}, kLabelGap), PlaceInRow({labCodecs_}, 0));

    // The codec information: the titles of the values take their width, the values keep theirs.
    labEncodeTitle_->position(PlaceInRow({labFCCTitle_, labFCC_}, 0) + kValueGap, labEncodeTitle_->y());
    int infoRight = PlaceInRow({labEncodeTitle_, labEncode_}, 0);
    const int resX = std::max(labInResTitle_->x(), PlaceInRow({labResTitle_}, 0) + kLabelGap);
    // Both titles share the wider width, so that the two values start in one column.
    const int resW = std::max({labInResTitle_->w(), CaptionWidth(*labInResTitle_), CaptionWidth(*labOutResTitle_)});
    for (auto [title, value] : {std::pair{labInResTitle_, labInRes_}, std::pair{labOutResTitle_, labOutRes_}}) {
        title->resize(resX, title->y(), resW, title->h());
        infoRight = std::max(infoRight, PlaceInRow({title, value}, 0));
    }
    right = std::max(right, infoRight + kInfoPadding);

    // The quality, key frames and data rate: their controls stand right of one column of titles.
    int titleW = 0;
    for (Fl_Widget* title : std::initializer_list<Fl_Widget*>{labQualTitle_, chkKFM_, chkDataRate_}) {
        titleW = std::max({titleW, title->w(), CaptionWidth(*title)});
    }
    for (auto [title, control, after] :
         {std::tuple<Fl_Widget*, Fl_Widget*, Fl_Widget*>{labQualTitle_, barQuality_, labQuality_},
          {chkKFM_, edKFM_, labKFM_},
          {chkDataRate_, edDataRate_, labDataRate_}}) {
        // The shared width is set before PlaceInRow, which then puts the three controls at the
        // same x: 18 + 160 + 2 = 180.
        title->size(titleW, title->h());
        after->position(PlaceInRow({title, control}, kLabelGap) + kUnitGap, after->y());
        right = std::max(right, PlaceInRow({after}, 0));
    }
    const int defaultsW = std::max(btnDefaults_->w(), CaptionWidth(*btnDefaults_));
    // System Defaults is not in this row, as it stands at the right side; its width and a gap are
    // added so that the two groups of buttons cannot overlap.
    right = std::max(right, PlaceInRow({btnConfig_, btnAbout_}, kUnitGap) + kButtonGap + defaultsW);

    int authorW = 0;
    for (TLabel* label : labAuthor_) authorW = std::max({authorW, label->w(), CaptionWidth(*label)});
    for (size_t k = 0; k < edAuthor_.size(); ++k) {
        labAuthor_[k]->size(authorW, labAuthor_[k]->h());
        right = std::max(right, PlaceInRow({labAuthor_[k], edAuthor_[k]}, kLabelGap));
    }

    // The pages grow to the widest row; the list, the filter and the frame reach their right side,
    // System Defaults and the form's buttons stand at it.
    const int pageW = std::max(codecPage_->w(), right + kPagePadding - codecPage_->x());
    for (Fl_Widget* page : std::initializer_list<Fl_Widget*>{pages_, codecPage_, authorPage_})
        page->size(pageW, page->h());
    const int inner = codecPage_->x() + pageW - kPagePadding;
    for (Fl_Widget* wide : std::initializer_list<Fl_Widget*>{lstWhat_, lstCodecs_, info_})
        wide->size(inner - wide->x(), wide->h());
    // Placed from its right edge, so a longer caption grows to the left.
    btnDefaults_->resize(inner - defaultsW, btnDefaults_->y(), defaultsW, btnDefaults_->h());
    const int formW = codecPage_->x() + pageW + kMargin;
    // OK and Cancel share the width of the longer caption. At a form width of 450 and 80 each,
    // Cancel stands at 362 and OK at 362 - 16 - 80 = 266.
    const int buttonW = std::max({btnOK_->w(), CaptionWidth(*btnOK_), CaptionWidth(*btnCancel_)});
    btnCancel_->resize(formW - kMargin - buttonW, btnCancel_->y(), buttonW, btnCancel_->h());
    btnOK_->resize(btnCancel_->x() - kButtonGap - buttonW, btnOK_->y(), buttonW, btnOK_->h());
    size(formW, h());
}

// The order matters: InitControls loads the codecs and curCodec, FillCodecList looks for curCodec
// among them, and OnCodecChanged reads the row that FillCodecList selected.
void TfrmDlgAVI::OnShow() {
    handlersOn_ = false;
    InitControls();
    FillCodecList();
    WriteCodecControls();
    for (size_t k = 0; k < edAuthor_.size(); ++k) edAuthor_[k]->value(data_.texts[k].c_str());
    lstCodecs_->take_focus();
    handlersOn_ = true;
    // False keeps curCodec with the quality and rates that InitControls took from the current
    // codec; true would replace them with the entry's.
    OnCodecChanged(false);
}

void TfrmDlgAVI::InitControls() {
    Monitored("wDlgAVI.InitControls", [&] {
        lstCodecs_->clear();
        // Two placeholder rows that stand in the list until FillCodecList clears it.
        lstCodecs_->add("");
        lstCodecs_->add(TranGet("   Retrieving codec info, please wait...").c_str());
        lstWhat_->SetItems({TranGet("Codecs compatible with current settings"),
                            TranGet("All compression capable codecs"), TranGet("All installed codecs")});
        lstWhat_->SetItemIndex(0);
        ShowCodecInfo(nullptr);
        CursorBusy();
        // Lets the window appear with the waiting text before the codecs are fetched.
        ProcessMessages();
        Reload(data_.width, data_.height, data_.depth);
        data_.curCodec = MemNew<AviCodecRec>(155, "wDlgAVI.InitControls.mDataP^.pCurCodec");
        const AviCodecRec current = AviGetCurrentVC();
        *data_.curCodec = current;
        // Without this test the search's fallback of 0 would index an empty list. With no codecs
        // curCodec stays the plain copy of the current one.
        if (data_.count > 0) {
            *data_.curCodec = data_.codecs[static_cast<size_t>(FindCodecByFourCC())];
            // The registry's entry describes the codec, while the settings come from the codec in
            // use, so they are carried over one by one.
            AviCodecRecSetKeyFrameRate(*data_.curCodec, current.keyFrameRate);
            AviCodecRecSetQuality(*data_.curCodec, current.quality);
            AviCodecRecSetDataRate(*data_.curCodec, current.dataRate);
            Reload(0, 0, 0);
        }
        CursorNormal();
    });
}

void TfrmDlgAVI::Reload(int32_t width, int32_t height, int32_t depth) {
    data_.count = AviCodecsGet(data_.codecs, width, height, depth);
}

// Compares without regard to case, so "xvid" finds "XVID"; the first match counts. Gives 0 when
// nothing matches, so the result alone does not tell whether the codec was found, and the caller
// must know that codecs is not empty before indexing with it.
int32_t TfrmDlgAVI::FindCodecByFourCC() const {
    const std::string wanted = UpperFourCC(data_.curCodec->fourCC);
    for (size_t k = 0; k < data_.codecs.size(); ++k)
        if (UpperFourCC(data_.codecs[k].fourCC) == wanted) return static_cast<int32_t>(k);
    return 0;
}

void TfrmDlgAVI::FillCodecList() {
    const int32_t row = lstWhat_->ItemIndex();
    // 0 lists the compatible codecs, 1 those that can encode, 2 all. No selection counts as 0.
    const int32_t filter = row >= 0 && row <= 2 ? row : 0;
    lstCodecs_->clear();
    data_.rowMap.clear();
    // The entries to list stand at the front: the first one whose index is not positive ends the
    // loop.
    for (size_t k = 0; k < data_.codecs.size() && data_.codecs[k].index > 0; ++k) {
        const AviCodecRec& entry = data_.codecs[k];
        if (filter == 2 || (filter == 1 && entry.encoder) || (filter == 0 && entry.compatible)) {
            lstCodecs_->add(entry.description.c_str());
            // Added together with the list row, so that both keep the same numbering. If only the
            // entries 1 and 3 pass the filter, rowMap is {1, 3} and row 1 stands for entry 3.
            data_.rowMap.push_back(static_cast<int32_t>(k));
        }
    }
    // An empty list keeps no selection, which OnCodecChanged reports.
    if (data_.rowMap.empty()) return;
    const auto found = std::find(data_.rowMap.begin(), data_.rowMap.end(), FindCodecByFourCC());
    // Turns the position in codecs back into a row; a codec that the filter hides gives way to the
    // first row.
    lstCodecs_->SetItemIndex(found == data_.rowMap.end() ? 0 : static_cast<int>(found - data_.rowMap.begin()));
}

void TfrmDlgAVI::OnCodecChanged(bool takeOver) {
    const int row = lstCodecs_->ItemIndex();
    // Happens when the filter leaves no rows. The other controls and curCodec then stay as they
    // were.
    if (row < 0 || row >= static_cast<int>(data_.rowMap.size())) {
        ErrorBox(TranGet("No compatible codec can be found."));
        return;
    }
    const AviCodecRec& entry = data_.codecs[static_cast<size_t>(data_.rowMap[static_cast<size_t>(row)])];
    Enable(*btnConfig_, entry.hasConfigure);
    Enable(*btnAbout_, entry.hasAbout);
    ShowCodecInfo(&entry);
    // A full copy, so later edits do not touch the entry in codecs. It includes the entry's own
    // quality and rates, which WriteCodecControls then shows in place of what the user had
    // entered.
    if (takeOver) *data_.curCodec = entry;
    WriteCodecControls();
}

// Null empties all four values, as is done while the codecs are being fetched.
void TfrmDlgAVI::ShowCodecInfo(const AviCodecRec* entry) {
    std::array<std::string, 4> texts;
    // Back to the plain font first, so that the bold of an earlier codec does not remain.
    labOutRes_->labelfont(FL_HELVETICA);
    if (entry != nullptr) {
        char hex[16];
        // Always eight digits, with an "h" added below: 0x1A2B shows as 00001A2Bh.
        std::snprintf(hex, sizeof hex, "%08X", entry->fourCC);
        texts = {FFFourCCToStr(entry->fourCC) + ",  " + hex + "h", TranGet(entry->encoder ? "Yes" : "No"),
                 ResolutionText(data_.width, data_.height, data_.depth),
                 ResolutionText(entry->proposedWidth, entry->proposedHeight, entry->depth)};
        // Bold warns that the codec would change the frame's size or depth.
        if (entry->proposedWidth != data_.width || entry->proposedHeight != data_.height || entry->depth != data_.depth)
            labOutRes_->labelfont(FL_HELVETICA_BOLD);
    }
    SetCaption(*labFCC_, texts[0]);
    SetCaption(*labEncode_, texts[1]);
    SetCaption(*labInRes_, texts[2]);
    SetCaption(*labOutRes_, texts[3]);
}

// Overwrites all the settings controls from curCodec, so anything typed but not yet read is lost.
// A setting that the codec does not offer is disabled.
void TfrmDlgAVI::WriteCodecControls() {
    const AviCodecRec& c = *data_.curCodec;
    Enable(*labQualTitle_, c.qualitySettable);
    Enable(*labQuality_, c.qualitySettable);
    Enable(*barQuality_, c.qualitySettable);
    // A fixed quality gets the range 0 to 0 and position 0. Otherwise the stored value is brought
    // into 0 to 100, so 120 shows as 100.
    barQuality_->SetRange(0, c.qualitySettable ? 100 : 0);
    barQuality_->SetChanges(1, 10);
    barQuality_->SetPosition(c.qualitySettable ? std::clamp(c.quality, 0, 100) : 0);
    ShowQuality();

    Enable(*chkKFM_, c.keyFramesSettable);
    // A rate of 0 means that the setting is off: the box is unchecked and the edit shows a
    // disabled 0.
    chkKFM_->SetChecked(c.keyFrameRate >= 1);
    TEdit_SetInt(*edKFM_, c.keyFrameRate);
    // Needs both the codec's support and a rate above 0, to agree with the check box, whose
    // callback takes over when the user clicks it.
    Enable(*edKFM_, c.keyFrameRate > 0 && c.keyFramesSettable);
    Enable(*labKFM_, c.keyFramesSettable);

    Enable(*chkDataRate_, c.dataRateSettable);
    // The same rule as for the key frames: 0 is off, 1 or more is on.
    chkDataRate_->SetChecked(c.dataRate >= 1);
    TEdit_SetInt(*edDataRate_, c.dataRate);
    Enable(*edDataRate_, c.dataRate > 0 && c.dataRateSettable);
    Enable(*labDataRate_, c.dataRateSettable);
}

void TfrmDlgAVI::ShowQuality() { SetCaption(*labQuality_, std::to_string(barQuality_->Position()) + "%"); }

void TfrmDlgAVI::SystemDefaults() {
    // The 0 makes No the default button, so Enter alone does not reset the codecs.
    if (YesNo(TranGet("Do you want to reload system default settings? This will affect all AVI codecs."), 0) != 'Y')
        return;
    AviCodecsInit();
    Reload(data_.width, data_.height, data_.depth);
    // Takes the reset entry into curCodec too; otherwise the old settings would stay in the
    // controls and be stored again by OK.
    OnCodecChanged(true);
}

void TfrmDlgAVI::ReadControls() {
    Monitored("wDlgAVI.ReadControls", [&] {
        AviCodecRec& c = *data_.curCodec;
        AviCodecRecSetQuality(c, barQuality_->Position());
        // An unchecked box stores 0 whatever the edit holds. A checked one with "15" stores 15,
        // and with text that is no number 0, the same as switched off.
        AviCodecRecSetKeyFrameRate(c, chkKFM_->Checked() ? TEdit_GetInt(*edKFM_, 0) : 0);
        AviCodecRecSetDataRate(c, chkDataRate_->Checked() ? TEdit_GetInt(*edDataRate_, 0) : 0);
        // Comes after the three settings, so that the current codec receives them.
        AviSetCurrentVC(c);
        for (size_t k = 0; k < edAuthor_.size(); ++k)
            data_.texts[k] = std::string(edAuthor_[k]->value()).substr(0, kMaxAuthorText);
    });
}

}  // namespace

bool DlgAVI(int32_t width, int32_t height, int32_t depth, AviAuthorTexts& texts) {
    return MonitoredProtected("wDlgAVI.DlgAVI", [&] {
        const DialogSession session;
        // Declared before the form, which keeps a reference to it, so the form is destroyed first.
        auto data = MemNew<QdlgAVIData>(417, "wDlgAVI.DlgAVI.mDataP");
        data->width = width;
        data->height = height;
        data->depth = depth;
        // The texts are cut to 255 bytes on the way in as well as out.
        for (size_t k = 0; k < texts.size(); ++k) data->texts[k] = texts[k].substr(0, kMaxAuthorText);
        TfrmDlgAVI form(*data);
        // The captions must be translated before the form is shown, since its layout follows their
        // width.
        TranComponent(form);
        const bool ok = form.ShowModal() == ModalResult::OK;
        // After Cancel the caller's texts and the current codec are not written. The controls are
        // read here because the form still exists after ShowModal has returned.
        if (ok) {
            form.ReadControls();
            texts = data->texts;
        }
        return ok;
    });
}

bool AviSelectVC(int32_t width, int32_t height, int32_t bpp, AviAuthorTexts& texts) {
    return Monitored("FF_AVI.AviSelectVC", [&] {
        const bool ok = DlgAVI(width, height, bpp, texts);
        if (!NoError()) SetError(GetErrorGroup(), GetErrorCode());  // the dialog's frame kept it
        return ok;
    });
}

}  // namespace kiv
