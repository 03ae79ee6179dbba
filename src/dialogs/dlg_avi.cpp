#include "dialogs/dlg_avi.h"

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Hor_Slider.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Tabs.H>
#include <FL/fl_ask.H>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/avi_codec_boxes.h"
#include "dialogs/modal_form.h"
#include "formats/ff_basic.h"
#include "formats/movie/avi_codecs.h"
#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/translator.h"
#include "platform/message_box.h"

namespace kiv {
namespace {

constexpr int kFormW = 450;
constexpr int kFormH = 412;
constexpr size_t kMaxAuthorText = 255;

struct QdlgAVIData {
    std::vector<AviCodecRec> codecs;  // copies of the registry's entries, in its order
    int32_t count = 0;
    Owned<AviCodecRec> curCodec;  // the codec being edited
    std::vector<int32_t> rowMap;  // for each row of the codec list, its position in codecs
    int32_t width = 0, height = 0, depth = 0;
    AviAuthorTexts texts;
};

std::string Upper(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The text of an integer edit; fallback when it holds no number.
int32_t ReadInt(const char* text, int32_t fallback) {
    const std::string s = text != nullptr ? text : "";
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty() ? value : fallback;
}

// A menu item that shows the text exactly as written.
std::string MenuText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '/' || c == '\\') out += '\\';
        if (c == '&') out += '&';
        out += c;
    }
    return EscapeLabel(out);
}

std::string ResolutionText(int32_t width, int32_t height, int32_t depth) {
    if (width == 0 || height == 0 || depth == 0) return TranGet("not supported");
    return std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(depth) + "-bit";
}

class TfrmDlgAVI : public ModalForm {
public:
    explicit TfrmDlgAVI(QdlgAVIData& data);

    void ReadControls();

private:
    void Activated() override;
    void InitControls();
    void FillCodecList();
    void OnCodecChanged(bool takeOver);
    void ShowCodecInfo(const AviCodecRec* entry);
    void WriteCodecControls();
    void ShowQuality();
    int32_t QualityValue() const { return static_cast<int32_t>(barQuality_->value()); }
    int32_t FindCodecByFourCC() const;
    // The registry's entries again, after a change made through a record or a reload.
    void Reload(int32_t width, int32_t height, int32_t depth);
    void SystemDefaults();
    void Configure();

    QdlgAVIData& data_;
    bool handlersOn_ = false;
    std::vector<std::string> labels_;  // texts that the widgets show, kept while they live

    Fl_Choice* lstWhat_;
    TListBox* lstCodecs_;
    Fl_Box* labFCC_;
    Fl_Box* labEncode_;
    Fl_Box* labInRes_;
    Fl_Box* labOutRes_;
    TLabel* labQualTitle_;
    Fl_Hor_Slider* barQuality_;
    Fl_Box* labQuality_;
    Fl_Check_Button* chkKFM_;
    Fl_Int_Input* edKFM_;
    Fl_Box* labKFM_;
    Fl_Check_Button* chkDataRate_;
    Fl_Int_Input* edDataRate_;
    Fl_Box* labDataRate_;
    Fl_Button* btnConfig_;
    Fl_Button* btnAbout_;
    Fl_Button* button1_;
    std::array<Fl_Input*, 7> edAuthor_{};
};

template <class Form, void (Form::*Handler)()>
void Call(Fl_Widget* w, void*) {
    (static_cast<Form*>(w->window())->*Handler)();
}

Fl_Box* Caption(int x, int y, int w, int h, const char* text) {
    auto* box = new Fl_Box(x, y, w, h, text);
    box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    return box;
}

TfrmDlgAVI::TfrmDlgAVI(QdlgAVIData& data) : ModalForm(kFormW, kFormH, TranGet("Select AVI Video Format")), data_(data) {
    auto* pages = new Fl_Tabs(8, 8, 434, 362);
    auto* codecPage = new Fl_Group(8, 34, 434, 336, "Codec Settings");
    auto* showLabel = new TLabel(18, 42, 80, 25, "&Show:");
    lstWhat_ = new Fl_Choice(100, 42, 332, 25);
    showLabel->FocusControl(lstWhat_);
    lstWhat_->callback([](Fl_Widget* w, void*) {
        auto* form = static_cast<TfrmDlgAVI*>(w->window());
        if (!form->handlersOn_) return;
        form->FillCodecList();
        form->OnCodecChanged(true);
    });
    auto* codecsLabel = new TLabel(18, 72, 200, 20, "&Compressor:");
    lstCodecs_ = new TListBox(18, 92, 414, 72);
    codecsLabel->FocusControl(lstCodecs_);
    lstCodecs_->callback([](Fl_Widget* w, void*) {
        auto* form = static_cast<TfrmDlgAVI*>(w->window());
        if (form->handlersOn_) form->OnCodecChanged(true);
    });

    auto* info = new Fl_Group(18, 186, 414, 74, "Codec Information");
    info->box(FL_ENGRAVED_BOX);
    info->align(FL_ALIGN_TOP_LEFT);
    Caption(26, 190, 64, 22, "FourCC:");
    labFCC_ = Caption(90, 190, 150, 22, "");
    Caption(246, 190, 70, 22, "Encoder:");
    labEncode_ = Caption(316, 190, 110, 22, "");
    Caption(26, 212, 140, 22, "Image Resolution:");
    Caption(172, 212, 56, 22, "Before:");
    labInRes_ = Caption(228, 212, 200, 22, "");
    Caption(172, 234, 56, 22, "After:");
    labOutRes_ = Caption(228, 234, 200, 22, "");
    info->end();

    labQualTitle_ = new TLabel(18, 266, 170, 24, "Compression &Quality:");
    barQuality_ = new Fl_Hor_Slider(190, 269, 186, 18);
    barQuality_->type(FL_HOR_NICE_SLIDER);
    barQuality_->step(1);
    labQualTitle_->FocusControl(barQuality_);
    labQuality_ = Caption(384, 266, 48, 24, "");
    barQuality_->callback([](Fl_Widget* w, void*) { static_cast<TfrmDlgAVI*>(w->window())->ShowQuality(); });

    chkKFM_ = new Fl_Check_Button(18, 294, 160, 24, "&Key Frame Every");
    edKFM_ = new Fl_Int_Input(180, 294, 70, 24);
    labKFM_ = Caption(256, 294, 120, 24, "frames");
    chkKFM_->callback([](Fl_Widget* w, void*) {
        auto* form = static_cast<TfrmDlgAVI*>(w->window());
        if (form->chkKFM_->value() != 0)
            form->edKFM_->activate();
        else
            form->edKFM_->deactivate();
    });
    chkDataRate_ = new Fl_Check_Button(18, 322, 160, 24, "&Data Rate");
    edDataRate_ = new Fl_Int_Input(180, 322, 70, 24);
    labDataRate_ = Caption(256, 322, 120, 24, "kilobytes/s");
    chkDataRate_->callback([](Fl_Widget* w, void*) {
        auto* form = static_cast<TfrmDlgAVI*>(w->window());
        const bool on = form->chkDataRate_->value() != 0;
        for (Fl_Widget* c : {static_cast<Fl_Widget*>(form->edDataRate_), static_cast<Fl_Widget*>(form->labDataRate_)})
            if (on)
                c->activate();
            else
                c->deactivate();
    });

    btnConfig_ = new Fl_Button(18, 346, 104, 24, "Con&figure...");
    btnConfig_->callback(Call<TfrmDlgAVI, &TfrmDlgAVI::Configure>);
    btnAbout_ = new Fl_Button(128, 346, 90, 24, "&About...");
    btnAbout_->callback([](Fl_Widget* w, void*) {
        auto* form = static_cast<TfrmDlgAVI*>(w->window());
        AviCodecAbout(form->data_.curCodec->fourCC);
    });
    button1_ = new Fl_Button(292, 346, 140, 24, "System Defaults...");
    button1_->callback(Call<TfrmDlgAVI, &TfrmDlgAVI::SystemDefaults>);
    codecPage->end();

    auto* authorPage = new Fl_Group(8, 34, 434, 336, "Author Info");
    static constexpr std::array<const char*, 7> kAuthorLabels = {"Artist", "Comment", "Copyright", "Engineer",
                                                                 "Name",   "Product", "Subject"};
    for (size_t k = 0; k < edAuthor_.size(); ++k) {
        const int y = 48 + static_cast<int>(k) * 40;
        auto* label = new TLabel(18, y, 90, 26, kAuthorLabels[k]);
        edAuthor_[k] = new Fl_Input(110, y, 320, 26);
        edAuthor_[k]->maximum_size(static_cast<int>(kMaxAuthorText));
        label->FocusControl(edAuthor_[k]);
    }
    authorPage->end();
    authorPage->hide();
    pages->end();
    pages->value(codecPage);

    AddOk(kFormW - 2 * 96 - 8, kFormH - 36, 90, 28);
    AddCancel(kFormW - 96 - 8 + 6, kFormH - 36, 90, 28);
}

void TfrmDlgAVI::Activated() {
    handlersOn_ = false;
    InitControls();
    FillCodecList();
    for (size_t k = 0; k < edAuthor_.size(); ++k) edAuthor_[k]->value(data_.texts[k].c_str());
    lstCodecs_->take_focus();
    handlersOn_ = true;
    OnCodecChanged(false);
}

void TfrmDlgAVI::InitControls() {
    Monitored("wDlgAVI.InitControls", [&] {
        lstCodecs_->clear();
        lstCodecs_->add("");
        lstCodecs_->add(TranGet("   Retrieving codec info, please wait...").c_str());
        lstWhat_->clear();
        for (const char* text :
             {"Codecs compatible with current settings", "All compression capable codecs", "All installed codecs"})
            lstWhat_->add(MenuText(TranGet(text)).c_str(), 0, nullptr, nullptr, 0);
        lstWhat_->value(0);
        ShowCodecInfo(nullptr);
        cursor(FL_CURSOR_WAIT);
        Fl::check();
        Reload(data_.width, data_.height, data_.depth);
        data_.curCodec = MemNew<AviCodecRec>(155, "wDlgAVI.InitControls.mDataP^.pCurCodec");
        const AviCodecRec current = AviGetCurrentVC();
        if (data_.count > 0) {
            *data_.curCodec = current;
            *data_.curCodec = data_.codecs[static_cast<size_t>(FindCodecByFourCC())];
            AviCodecRecSetKeyFrameRate(*data_.curCodec, current.keyFrameRate);
            AviCodecRecSetQuality(*data_.curCodec, current.quality);
            AviCodecRecSetDataRate(*data_.curCodec, current.dataRate);
            Reload(0, 0, 0);
        } else {
            *data_.curCodec = current;
        }
        cursor(FL_CURSOR_DEFAULT);
    });
}

void TfrmDlgAVI::Reload(int32_t width, int32_t height, int32_t depth) {
    data_.count = AviCodecsGet(data_.codecs, width, height, depth);
}

int32_t TfrmDlgAVI::FindCodecByFourCC() const {
    const std::string wanted = Upper(FFFourCCToStr(data_.curCodec->fourCC));
    for (size_t k = 0; k < data_.codecs.size(); ++k)
        if (Upper(FFFourCCToStr(data_.codecs[k].fourCC)) == wanted) return static_cast<int32_t>(k);
    return 0;
}

void TfrmDlgAVI::FillCodecList() {
    const int filter = std::clamp(lstWhat_->value(), 0, 2);
    lstCodecs_->clear();
    data_.rowMap.clear();
    for (size_t k = 0; k < data_.codecs.size() && data_.codecs[k].index > 0; ++k) {
        const AviCodecRec& entry = data_.codecs[k];
        if (filter == 2 || (filter == 1 && entry.encoder) || (filter == 0 && entry.compatible)) {
            lstCodecs_->add(entry.description.c_str());
            data_.rowMap.push_back(static_cast<int32_t>(k));
        }
    }
    if (data_.rowMap.empty()) return;
    const auto row = std::find(data_.rowMap.begin(), data_.rowMap.end(), FindCodecByFourCC());
    lstCodecs_->value(row == data_.rowMap.end() ? 1 : static_cast<int>(row - data_.rowMap.begin()) + 1);
}

void TfrmDlgAVI::OnCodecChanged(bool takeOver) {
    const int row = lstCodecs_->value();
    if (row < 1 || row > static_cast<int>(data_.rowMap.size())) {
        ErrorBox(TranGet("No compatible codec can be found."));
        return;
    }
    const AviCodecRec& entry = data_.codecs[static_cast<size_t>(data_.rowMap[static_cast<size_t>(row - 1)])];
    if (entry.hasConfigure)
        btnConfig_->activate();
    else
        btnConfig_->deactivate();
    if (entry.hasAbout)
        btnAbout_->activate();
    else
        btnAbout_->deactivate();
    ShowCodecInfo(&entry);
    if (takeOver) *data_.curCodec = entry;
    WriteCodecControls();
}

void TfrmDlgAVI::ShowCodecInfo(const AviCodecRec* entry) {
    labels_.assign(4, std::string());
    labOutRes_->labelfont(FL_HELVETICA);
    if (entry != nullptr) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08X", entry->fourCC);
        labels_[0] = EscapeLabel(FFFourCCToStr(entry->fourCC)) + ",  " + hex + "h";
        labels_[1] = EscapeLabel(TranGet(entry->encoder ? "Yes" : "No"));
        labels_[2] = EscapeLabel(ResolutionText(data_.width, data_.height, data_.depth));
        labels_[3] = EscapeLabel(ResolutionText(entry->proposedWidth, entry->proposedHeight, entry->depth));
        if (entry->proposedWidth != data_.width || entry->proposedHeight != data_.height || entry->depth != data_.depth)
            labOutRes_->labelfont(FL_HELVETICA_BOLD);
    }
    labFCC_->copy_label(labels_[0].c_str());
    labEncode_->copy_label(labels_[1].c_str());
    labInRes_->copy_label(labels_[2].c_str());
    labOutRes_->copy_label(labels_[3].c_str());
}

void Enable(Fl_Widget* w, bool on) {
    if (on)
        w->activate();
    else
        w->deactivate();
}

void TfrmDlgAVI::WriteCodecControls() {
    const AviCodecRec& c = *data_.curCodec;
    for (Fl_Widget* w : {static_cast<Fl_Widget*>(labQualTitle_), static_cast<Fl_Widget*>(labQuality_),
                         static_cast<Fl_Widget*>(barQuality_)})
        Enable(w, c.qualitySettable);
    barQuality_->bounds(0, c.qualitySettable ? 100 : 0);
    barQuality_->value(c.qualitySettable ? std::clamp(c.quality, 0, 100) : 0);
    ShowQuality();

    Enable(chkKFM_, c.keyFramesSettable);
    chkKFM_->value(c.keyFrameRate >= 1 ? 1 : 0);
    edKFM_->value(std::to_string(c.keyFrameRate).c_str());
    Enable(edKFM_, c.keyFrameRate > 0 && c.keyFramesSettable);
    Enable(labKFM_, c.keyFramesSettable);

    Enable(chkDataRate_, c.dataRateSettable);
    chkDataRate_->value(c.dataRate >= 1 ? 1 : 0);
    edDataRate_->value(std::to_string(c.dataRate).c_str());
    Enable(edDataRate_, c.dataRate > 0 && c.dataRateSettable);
    Enable(labDataRate_, c.dataRateSettable);
}

void TfrmDlgAVI::ShowQuality() { labQuality_->copy_label((std::to_string(QualityValue()) + "%").c_str()); }

void TfrmDlgAVI::Configure() {
    if (AviCodecConfigure(*data_.curCodec)) Reload(0, 0, 0);
}

void TfrmDlgAVI::SystemDefaults() {
    const int answer = fl_choice("%s", "Yes", "No", nullptr,
                                 EscapeLabel(TranGet("Do you want to reload system default settings? This will "
                                                     "affect all AVI codecs."))
                                     .c_str());
    if (answer != 0) return;
    AviCodecsInit();
    Reload(data_.width, data_.height, data_.depth);
    OnCodecChanged(true);
}

void TfrmDlgAVI::ReadControls() {
    Monitored("wDlgAVI.ReadControls", [&] {
        AviCodecRec& c = *data_.curCodec;
        AviCodecRecSetKeyFrameRate(c, chkKFM_->value() != 0 ? ReadInt(edKFM_->value(), 0) : 0);
        AviCodecRecSetDataRate(c, chkDataRate_->value() != 0 ? ReadInt(edDataRate_->value(), 0) : 0);
        AviCodecRecSetQuality(c, QualityValue());
        AviSetCurrentVC(c);
        for (size_t k = 0; k < edAuthor_.size(); ++k)
            data_.texts[k] = std::string(edAuthor_[k]->value()).substr(0, kMaxAuthorText);
    });
}

}  // namespace

bool DlgAVI(int32_t width, int32_t height, int32_t depth, AviAuthorTexts& texts) {
    return MonitoredProtected("wDlgAVI.DlgAVI", [&] {
        RequireDisplay();
        auto data = MemNew<QdlgAVIData>(417, "wDlgAVI.DlgAVI.mDataP");
        data->width = width;
        data->height = height;
        data->depth = depth;
        for (size_t i = 0; i < texts.size(); ++i) data->texts[i] = texts[i].substr(0, kMaxAuthorText);
        TfrmDlgAVI form(*data);
        const bool ok = form.ShowModal();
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
