#include "dialogs/avi_codec_boxes.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/modal_form.h"
#include "formats/ff_basic.h"
#include "formats/movie/avi_codecs.h"
#include "foundation/errors.h"
#include "foundation/translator.h"
#include "platform/message_box.h"
#include "platform/video_compressors.h"

namespace kiv {
namespace {

constexpr int kMargin = 12;
constexpr int kRow = 28;
constexpr int kButtonW = 90;
constexpr int kButtonH = 28;
constexpr int kBoxW = 340;

// Runs the box of an open compressor; true on OK, with the switches written into its state.
bool RunConfigureBox(VideoCompressor& compressor) {
    const std::vector<CompressorSwitch> switches = compressor.Switches();
    const int rows = static_cast<int>(switches.size());
    const int height = kMargin + rows * kRow + kMargin + kButtonH + kMargin;
    ModalForm form(kBoxW, height, TranGet(compressor.Info().description + " Configuration"));
    std::vector<std::string> captions;
    std::vector<Fl_Check_Button*> checks;
    for (int i = 0; i < rows; ++i) captions.push_back(EscapeLabel(TranGet(switches[static_cast<size_t>(i)].caption)));
    for (int i = 0; i < rows; ++i) {
        auto* check = new Fl_Check_Button(kMargin, kMargin + i * kRow, kBoxW - 2 * kMargin, kRow - 4,
                                          captions[static_cast<size_t>(i)].c_str());
        check->value(switches[static_cast<size_t>(i)].on ? 1 : 0);
        checks.push_back(check);
    }
    const int buttonY = height - kMargin - kButtonH;
    form.AddOk(kBoxW - 2 * (kButtonW + kMargin) + kMargin / 2, buttonY, kButtonW, kButtonH);
    form.AddCancel(kBoxW - kButtonW - kMargin, buttonY, kButtonW, kButtonH);
    if (!form.ShowModal()) return false;
    const auto on = std::make_unique<bool[]>(switches.size());
    for (size_t i = 0; i < switches.size(); ++i) on[i] = checks[i]->value() != 0;
    compressor.SetSwitches({on.get(), switches.size()});
    return true;
}

}  // namespace

bool AviCodecConfigure(AviCodecRec& rec) {
    return Monitored("FF_AVI.AviCodecConfigure", [&] {
        const auto compressor = VideoCompressor::Open(rec.fourCC);
        if (!compressor || compressor->Switches().empty()) return false;
        RequireDisplay();
        if (!compressor->SetState(rec.state)) compressor->SetState(compressor->State());
        if (!RunConfigureBox(*compressor)) return false;
        AviCodecRecSetState(rec, compressor->State());
        return true;
    });
}

void AviCodecAbout(uint32_t fourCC) {
    Monitored("FF_AVI.AviCodecAbout", [&] {
        const CompressorInfo* info = FindCompressor(fourCC);
        if (info == nullptr) return;
        RequireDisplay();
        const std::string text = EscapeLabel(info->description + "\n\n" + TranGet("FourCC:") + " " +
                                             FFFourCCToStr(info->fourCC) + "\n" + TranGet("Name:") + " " + info->name);
        const int height = 3 * kMargin + 96 + kButtonH;
        ModalForm form(kBoxW, height, TranGet("About") + " " + info->name);
        auto* body = new Fl_Box(kMargin, kMargin, kBoxW - 2 * kMargin, 96, text.c_str());
        body->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
        form.AddOk((kBoxW - kButtonW) / 2, height - kMargin - kButtonH, kButtonW, kButtonH);
        form.ShowModal();
    });
}

}  // namespace kiv
