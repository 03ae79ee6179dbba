#include "dialogs/ff_dlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "dialog_shot.h"
#include "formats/movie/ff_mpg.h"
#include "foundation/errors.h"
#include "foundation/translator.h"
#include "layout_check.h"
#include "user_script.h"

namespace {

using namespace kiv;
using kiv_test::ByTitle;
using kiv_test::UserScript;

// The client size that the script read from the window, as "WxH".
std::string GeometryFile() { return testing::TempDir() + "geometry.txt"; }
std::string WriteGeometry() {
    return "xdotool getwindowgeometry $W | sed -n 's/.*Geometry: //p' > '" + GeometryFile() + "'; ";
}
std::string ReadGeometry() {
    std::ifstream file(GeometryFile());
    std::string size;
    std::getline(file, size);
    return size;
}

TEST(ChoiceDialog, TiffOpensOnTheFirstRowForAnUnknownValue) {
    int32_t compression = 6;
    {
        UserScript user(ByTitle("TIFF Compression"), WriteGeometry() + "xdotool key Return", "tiff");
        EXPECT_TRUE(FFDlgTIF(compression));
        ASSERT_TRUE(user.Finish());
    }
    EXPECT_EQ(compression, 32946);
    EXPECT_EQ(Fl::first_window(), nullptr);  // nothing of the dialog is left
    // 8 rows of 20 pixels and 26 for the frame, 120 more than the designed 66.
    EXPECT_EQ(ReadGeometry().substr(ReadGeometry().find('x') + 1), "206");
}

TEST(ChoiceDialog, AClickChoosesEscapeCancels) {
    int32_t rle = 1;
    {
        UserScript user(ByTitle("TGA Compression"),
                        WriteGeometry() + "xdotool mousemove --window $W 32 58 click 1 key Return", "tga");
        EXPECT_TRUE(FFDlgTGA(rle));
        ASSERT_TRUE(user.Finish());
    }
    EXPECT_EQ(rle, 0);
    EXPECT_EQ(ReadGeometry().substr(ReadGeometry().find('x') + 1), "86");
    UserScript user(ByTitle("TGA Compression"), "xdotool mousemove --window $W 32 40 click 1 key Escape");
    EXPECT_FALSE(FFDlgTGA(rle));
    ASSERT_TRUE(user.Finish());
    EXPECT_EQ(rle, 0);
}

TEST(ChoiceDialog, EveryFormatStoresItsValue) {
    struct Case {
        bool (*dialog)(int32_t&);
        const char* title;
        int32_t before;
        int32_t after;  // the second row's value
        const char* screenshot;
    };
    for (const Case& c : {Case{FFDlgSGI, "SGI Compression", 1, 0, "sgi"},
                          Case{FFDlgRAS, "RAS Compression", 1, 0, "ras"}, Case{FFDlgPNM, "PNM Format", 0, 1, "pnm"}}) {
        int32_t field = c.before;
        UserScript user(ByTitle(c.title), "xdotool mousemove --window $W 32 58 click 1 key Return", c.screenshot);
        EXPECT_TRUE(c.dialog(field)) << c.title;
        ASSERT_TRUE(user.Finish()) << c.title;
        EXPECT_EQ(field, c.after) << c.title;
    }
}

TEST(SliderDialog, KeysMoveTheValue) {
    struct Case {
        const char* title;
        bool (*dialog)(int32_t&);
        int32_t before;
        const char* keys;
        bool accepted;
        int32_t after;
        const char* screenshot;
    };
    const auto ogg = [](int32_t& quality) { return FFDlgOGG(quality, 0, 10); };
    for (const Case& c : {Case{"JPEG Quality", FFDlgJPG, 75, "Right Right Next Return", true, 82, "jpeg"},
                          Case{"PNG Compression Level", FFDlgPNG, 6, "End Return", true, 9, "png"},
                          Case{"Ogg Vorbis Audio", ogg, 3, "Home Escape", false, 3, "ogg"}}) {
        int32_t field = c.before;
        UserScript user(ByTitle(c.title), std::string("xdotool key ") + c.keys, c.screenshot);
        EXPECT_EQ(c.dialog(field), c.accepted) << c.title;
        ASSERT_TRUE(user.Finish()) << c.title;
        EXPECT_EQ(field, c.after) << c.title;
    }
}

TEST(HavDialog, MethodAndKeyFrames) {
    int32_t method = 1;
    int32_t keyFrames = 10;
    {
        UserScript user(ByTitle("HAV Settings"),
                        "xdotool mousemove --window $W 32 58 click 1 mousemove --window $W 160 115 click 1 "
                        "key ctrl+a type 25; xdotool key Return",
                        "hav");
        EXPECT_TRUE(FFDlgHAV(method, keyFrames));
        ASSERT_TRUE(user.Finish());
    }
    EXPECT_EQ(method, 0);
    EXPECT_EQ(keyFrames, 25);
    UserScript user(ByTitle("HAV Settings"),
                    "xdotool mousemove --window $W 160 115 click 1 key ctrl+a type x9; xdotool key Return");
    EXPECT_TRUE(FFDlgHAV(method, keyFrames));
    ASSERT_TRUE(user.Finish());
    EXPECT_EQ(keyFrames, 25);
}

struct MpegFields {
    int32_t type = 3;
    int32_t bitRate = 2376;
    int32_t maxRate = 2420;
    int32_t minRate = 1982;
    bool constant = true;
    bool quality = true;
    int32_t aspect = 2;

    bool Dialog() { return FFDlgMPG(type, bitRate, maxRate, minRate, constant, quality, aspect); }
};

// The codec list opens below its box; the first row is MPEG-1.
constexpr const char* kPickMpeg1 = "click_menu 90 45; xdotool key Up Return; ";

TEST(MpegDialog, ChoosingACodecLoadsItsPreset) {
    MpgEnableMPEG2(false);
    MpegFields fields;
    {
        UserScript user(ByTitle("MPEG Compression"), std::string("sleep 0.2; ") + kPickMpeg1 + "xdotool key Return",
                        "mpeg");
        EXPECT_TRUE(fields.Dialog());
        ASSERT_TRUE(user.Finish());
    }
    EXPECT_EQ(fields.type, 0);
    EXPECT_EQ(fields.bitRate, 1700);
    EXPECT_EQ(fields.maxRate, 0);
    EXPECT_EQ(fields.minRate, 0);
    EXPECT_FALSE(fields.constant);
    EXPECT_FALSE(fields.quality);
}
}  // namespace

namespace {

using namespace kiv;
using kiv_test::ByTitle;
using kiv_test::UserScript;

// Types the text into the edit at the point of the window, replacing what it holds.
std::string TypeInto(int x, int y, const std::string& text) {
    return "xdotool mousemove --window $W " + std::to_string(x) + " " + std::to_string(y) +
           " click 1 key ctrl+a type '" + text + "'; ";
}

TEST(MpegDialog, TypedRatesStopAtTheLimitOfTheHeader) {
    struct Case {
        bool mpeg2;
        int32_t type;
        int32_t stored;
    };
    for (const Case& c : {Case{false, 0, 104857}, Case{true, 2, 200000}}) {
        MpgEnableMPEG2(c.mpeg2);
        MpegFields fields;
        fields.type = c.type;
        UserScript user(ByTitle("MPEG Compression"), TypeInto(340, 113, "200000") + "xdotool key Return");
        EXPECT_TRUE(fields.Dialog());
        ASSERT_TRUE(user.Finish());
        EXPECT_EQ(fields.type, c.type);
        EXPECT_EQ(fields.bitRate, c.stored) << c.mpeg2;
        EXPECT_EQ(fields.maxRate, 2420);
    }
}

TEST(MpegDialog, PresetsAndAspectRatiosFromTheirMenus) {
    MpgEnableMPEG2(true);
    MpegFields fields;
    // The presets open at the mouse; the seventh row is the 56k modem. Then 16:9, the third aspect.
    UserScript user(ByTitle("MPEG Compression"),
                    "click_menu 64 177; shot mpeg_presets; "
                    "xdotool key Down Down Down Down Down Down Down Return; sleep 0.3; "
                    "click_menu 64 245; shot mpeg_aspects; "
                    "xdotool key Down Down Down Return; sleep 0.3; " +
                        kiv_test::ClickAt(287, 287),
                    "mpeg2");
    EXPECT_TRUE(fields.Dialog());
    ASSERT_TRUE(user.Finish());
    EXPECT_EQ(fields.type, 3);
    EXPECT_EQ(fields.bitRate, 56);
    EXPECT_EQ(fields.maxRate, 56);
    EXPECT_EQ(fields.minRate, 0);
    EXPECT_FALSE(fields.constant);
    EXPECT_EQ(fields.aspect, 3);
}

TEST(MpegDialog, CancelKeepsEveryField) {
    MpgEnableMPEG2(false);
    MpegFields fields;
    UserScript user(ByTitle("MPEG Compression"),
                    std::string(kPickMpeg1) + TypeInto(340, 113, "5") + "xdotool key Escape");
    EXPECT_FALSE(fields.Dialog());
    ASSERT_TRUE(user.Finish());
    EXPECT_EQ(fields.type, 3);
    EXPECT_EQ(fields.bitRate, 2376);
    EXPECT_TRUE(fields.constant);
}

TEST(AudioDialog, TheRateStaysInItsRange) {
    int32_t rate = 16;
    {
        // The preset menu opens at the mouse with the eight rates; Escape leaves it.
        UserScript user(ByTitle("MPEG Audio Bit Rate"),
                        "click_menu 258 43; shot audio_presets; "
                        "xdotool key Escape; sleep 0.3; " +
                            TypeInto(116, 43, "500") + "xdotool key Return",
                        "audio");
        EXPECT_TRUE(FFDlgMPA(rate, 32, 384));
        ASSERT_TRUE(user.Finish());
    }
    EXPECT_EQ(rate, 384);
    rate = 16;
    // The edit has the focus when the dialog opens.
    UserScript user(ByTitle("MPEG Audio Bit Rate"), "xdotool key BackSpace BackSpace type 40; xdotool key Return");
    EXPECT_TRUE(FFDlgMPA(rate, 32, 384));
    ASSERT_TRUE(user.Finish());
    EXPECT_EQ(rate, 40);
}

TEST(FormatDialogs, NoDisplayLeavesTheFieldAndRecordsTheError) {
    unsetenv("DISPLAY");
    int32_t quality = 75;
    EXPECT_FALSE(FFDlgJPG(quality));
    EXPECT_EQ(quality, 75);
    EXPECT_EQ(GetErrorGroup(), 4);
    EXPECT_EQ(GetErrorCode(), 2);
    MpegFields fields;
    EXPECT_FALSE(fields.Dialog());
    EXPECT_EQ(fields.bitRate, 2376);
}

TEST(FormatDialogs, TheShownFormIsTranslated) {
    TranSet("PNM Format", "Format PNM");
    TranSet("ASCII Encoded", "Texte ASCII");
    TranSet("Cancel", "Annuler");
    int32_t ascii = 0;
    // The window is found by its translated title; the second row still stores its value.
    UserScript user(ByTitle("Format PNM"), "xdotool mousemove --window $W 32 58 click 1 key Return", "pnm_translated");
    EXPECT_TRUE(FFDlgPNM(ascii));
    ASSERT_TRUE(user.Finish());
    EXPECT_EQ(ascii, 1);
}

}  // namespace

namespace {

using namespace kiv;
using kiv_test::ByTitle;
using kiv_test::UserScript;

// The choice opens with the focus on the checked row: Space keeps it.
TEST(RadioDialogs, SpaceOnOpeningKeepsTheChoice) {
    int32_t compression = 5;
    {
        UserScript user(ByTitle("TIFF Compression"), "xdotool key space Return");
        EXPECT_TRUE(FFDlgTIF(compression));
        ASSERT_TRUE(user.Finish());
    }
    EXPECT_EQ(compression, 5);
    int32_t method = 0;
    int32_t keyFrames = 10;
    UserScript user(ByTitle("HAV Settings"), "xdotool key space Return");
    EXPECT_TRUE(FFDlgHAV(method, keyFrames));
    ASSERT_TRUE(user.Finish());
    EXPECT_EQ(method, 0);
}

// The texts that the dialog sets while it is open are translated too: the aspect ratio chosen
// from the menu shows in the host's words.
TEST(MpegDialog, AChosenAspectRatioIsTranslated) {
    MpgEnableMPEG2(false);
    TranSet("16:9 Wide Screen TV", "16:9 Breitbild");
    MpegFields fields;
    std::string shown;
    kiv_test::WhileShown labels(
        "MPEG Compression",
        [&](Fl_Window& window) {
            for (const std::string& caption : kiv_test::Captions(window))
                if (caption.starts_with("16:9")) shown = caption;
        },
        true);
    UserScript user(ByTitle("MPEG Compression"),
                    "click_menu 64 245; shot mpeg_aspects_translated; xdotool key Down Down Down Return; sleep 0.5; " +
                        kiv_test::ClickAt(287, 287));
    EXPECT_TRUE(fields.Dialog());
    ASSERT_TRUE(user.Finish());
    EXPECT_EQ(fields.aspect, 3);
    EXPECT_EQ(shown, "16:9 Breitbild");
    TranClear();
}

// Long translations take the room that they need, and the typed number still reaches the field.
TEST(FormatDialogs, LongTranslationsShowWhole) {
    TranSet("HAV Settings", "HAV-Einstellungen");
    TranSet("Compression Method", "Verfahren der Kompression f\xC3\xBCr die Bilder");
    TranSet("FAST Codec", "Schnelles Verfahren (FAST)");
    TranSet("Key frame every", "Ein Schl\xC3\xBCsselbild nach jeweils");
    TranSet("frame(s)", "Einzelbild(ern)");
    TranSet("MPEG Audio Bit Rate", "MPEG-Ton");
    TranSet("Bit Rate", "Datenrate des Tons");
    TranSet("kilobits/s", "Kilobit je Sekunde");
    TranSet("Select...", "Aus Vorgaben w\xC3\xA4hlen...");
    TranSet("Cancel", "Abbrechen und nichts \xC3\xA4ndern");
    struct Case {
        const char* title;
        const char* keys;                 // into the edit
        std::function<int32_t()> dialog;  // the field after the dialog
    };
    for (const Case& c : {Case{"HAV-Einstellungen", "Tab ctrl+a",
                               [] {
                                   int32_t method = 1;
                                   int32_t keyFrames = 10;
                                   EXPECT_TRUE(FFDlgHAV(method, keyFrames));
                                   return keyFrames;
                               }},
                          Case{"MPEG-Ton", "ctrl+a", [] {
                                   int32_t rate = 224;
                                   EXPECT_TRUE(FFDlgMPA(rate, 32, 384));
                                   return rate;
                               }}}) {
        kiv_test::WhileShown shown(c.title, [&](Fl_Window& window) {
            for (const std::string& fault : kiv_test::LayoutFaults(window)) ADD_FAILURE() << c.title << ": " << fault;
        });
        UserScript user(ByTitle(c.title), std::string("xdotool key ") + c.keys + " type 64; xdotool key Return",
                        std::string(c.title) + "_translated");
        EXPECT_EQ(c.dialog(), 64) << c.title;
        ASSERT_TRUE(user.Finish()) << c.title;
        EXPECT_TRUE(shown.Ran()) << c.title;
    }
    TranClear();
}

}  // namespace
