/*
 * Builds and runs two modal boxes for video compressors. The configuration box opens the
 * compressor, loads the record's state into it, shows one check box per switch and, on OK, stores
 * the resulting state in the record. The about box only looks up the compressor's description.
 * Controls are added to FLTK's current group, so the form has to be constructed before the helpers
 * that fill it are called.
 */
#include "dialogs/avi_codec_boxes.h"

#include <memory>
#include <string>
#include <vector>

#include "dialogs/controls.h"
#include "dialogs/form_basic.h"
#include "dialogs/translate.h"
#include "formats/ff_basic.h"
#include "formats/movie/avi_codecs.h"
#include "foundation/errors.h"
#include "foundation/translator.h"
#include "platform/video_compressors.h"

namespace kiv {
namespace {

constexpr int kMargin = 12;
constexpr int kRow = 26;
constexpr int kButtonW = 80;
constexpr int kButtonH = 26;
constexpr int kBoxW = 320;
constexpr int kAboutTextH = 84;

// A line of text shown exactly as written.
Fl_Box* TextLine(int y, int h, const std::string& text) {
    auto* line = Add<Fl_Box>(*Fl_Group::current(), kMargin, y, kBoxW - 2 * kMargin, h);
    line->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    SetCaption(*line, text);
    return line;
}

// OK and Cancel at the bottom right, OK the default button.
void AddOkCancel(int clientW, int clientH) {
    const int y = clientH - kMargin - kButtonH;
    // In a box 320 wide, OK starts at 320 - 160 - 12 - 8 = 140 and Cancel at 228, which leaves 8
    // pixels between them.
    auto* ok = Add<TButton>(*Fl_Group::current(), clientW - 2 * kButtonW - kMargin - 8, y, kButtonW, kButtonH, "OK",
                            ModalResult::OK);
    ok->SetDefault(true);
    Add<TButton>(*Fl_Group::current(), clientW - kButtonW - kMargin, y, kButtonW, kButtonH, "Cancel",
                 ModalResult::Cancel);
}

// The box of an open compressor; true on OK, with the switches written into its state.
bool RunConfigureBox(VideoCompressor& compressor) {
    const std::vector<CompressorSwitch> switches = compressor.Switches();
    // The height follows the number of switches: two give 12 + 52 + 12 + 26 + 12 = 114.
    const int clientH = kMargin + static_cast<int>(switches.size()) * kRow + kMargin + kButtonH + kMargin;
    TFormBasic form(kBoxW, clientH, "");
    std::vector<TCheckBox*> checks;
    for (const CompressorSwitch& item : switches) {
        auto* check = Add<TCheckBox>(*Fl_Group::current(), kMargin, kMargin + static_cast<int>(checks.size()) * kRow,
                                     kBoxW - 2 * kMargin, kRow - 4, item.caption);
        check->SetChecked(item.on);
        checks.push_back(check);
    }
    AddOkCancel(kBoxW, clientH);
    form.Loaded();
    // Translates the captions, which were added in their plain form; the title is composed
    // afterwards from text already translated.
    TranComponent(form);
    SetCaption(form, compressor.Info().description + " " + TranGet("Configuration"));
    if (form.ShowModal() != ModalResult::OK) return false;
    // SetSwitches takes contiguous bools, which std::vector<bool> does not provide. The values are
    // in the order in which Switches() listed them.
    const auto on = std::make_unique<bool[]>(checks.size());
    for (size_t k = 0; k < checks.size(); ++k) on[k] = checks[k]->Checked();
    compressor.SetSwitches({on.get(), checks.size()});
    return true;
}

}  // namespace

bool AviCodecConfigure(AviCodecRec& rec) {
    return Monitored("FF_AVI.AviCodecConfigure", [&] {
        const auto compressor = VideoCompressor::Open(rec.fourCC);
        // With no such compressor, or one without switches, there is nothing to configure, and no
        // box appears.
        if (!compressor || compressor->Switches().empty()) return false;
        const DialogSession session;
        // A state that the compressor does not take (none yet, or another codec's) leaves its defaults.
        compressor->SetState(rec.state);
        // On Cancel the record keeps its old state, since only the opened compressor was changed.
        if (!RunConfigureBox(*compressor)) return false;
        AviCodecRecSetState(rec, compressor->State());
        return true;
    });
}

void AviCodecAbout(uint32_t fourCC) {
    Monitored("FF_AVI.AviCodecAbout", [&] {
        const CompressorInfo* info = FindCompressor(fourCC);
        // An unknown code shows nothing.
        if (info == nullptr) return;
        const DialogSession session;
        const int clientH = kMargin + kAboutTextH + kMargin + kButtonH + kMargin;
        TFormBasic form(kBoxW, clientH, TranGet("About") + " " + info->name);
        TextLine(kMargin, 24, info->description)->labelfont(FL_HELVETICA_BOLD);
        TextLine(kMargin + 30, 22, TranGet("FourCC:") + " " + FFFourCCToStr(info->fourCC));
        TextLine(kMargin + 52, 22, TranGet("Name:") + " " + info->name);
        auto* ok = Add<TButton>(*Fl_Group::current(), (kBoxW - kButtonW) / 2, clientH - kMargin - kButtonH, kButtonW,
                                kButtonH, TranGet("OK"), ModalResult::OK);
        ok->SetDefault(true);
        form.Loaded();
        form.ShowModal();
    });
}

}  // namespace kiv
