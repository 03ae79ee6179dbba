#include "dialogs/dlg_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/translator.h"
#include "kiv.h"
#include "layout_check.h"
#include "user_script.h"

namespace {

using namespace kiv;
using kiv_test::ByTitle;
using kiv_test::UserScript;

// Long translations take the room that they need, and the typed width still reaches the record.
TEST(OutputSettingsDialog, LongTranslationsShowWhole) {
    TranSet("Output File", "Die Datei, die geschrieben wird");
    TranSet("Name:", "Dateiname:");
    TranSet("Codec:", "Kompressionsverfahren:");
    TranSet("&Codec Settings...", "Einstellungen des &Verfahrens...");
    TranSet("Resolution and Color Depth", "Aufl\xC3\xB6sung und Farbtiefe der geschriebenen Bilder");
    TranSet("Width", "&Breite");
    TranSet("Height", "H\xC3\xB6he des Bildes");
    TranSet("Bits per pixel", "Bits je Bildpunkt");
    TranSet("Lite dithering", "Leichte Rasterung der Farben");
    TranSet("Heavy dithering", "Starke Rasterung der Farben im ganzen Bild");
    TranSet("Undo...",
            "Alles R\xC3\xBC"
            "ckg\xC3\xA4ngig machen...");
    TranSet("Cancel", "Abbrechen und nichts \xC3\xA4ndern");
    KivRec rec;
    rec.videoFormatId = KIV_FORMAT_PNG;
    kiv_test::WhileShown shown("Ausgabe", [](Fl_Window& window) {
        for (const std::string& fault : kiv_test::LayoutFaults(window)) ADD_FAILURE() << fault;
    });
    UserScript user(ByTitle("Ausgabe"), "xdotool key alt+b ctrl+a type 100; xdotool key Return",
                    "output_settings_translated");
    EXPECT_TRUE(DlgSettings(rec, {}, "Ausgabe", true));
    ASSERT_TRUE(user.Finish());
    EXPECT_TRUE(shown.Ran());
    EXPECT_EQ(rec.width, 100);
    TranClear();
}

}  // namespace
