/*
 * Drives the option dialogs with real clicks and key presses and checks which value lands in the
 * output settings. The case tables name a format, a dialog title, a script and a record field, and
 * one helper plays them all. It prepares a fresh record, starts the script, runs the modal dialog
 * and then reads the field back.
 */
#include "dialogs/ff_save_dlg.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/output_settings.h"
#include "formats/ff_info.h"
#include "formats/movie/ff_mpg.h"
#include "kiv.h"
#include "user_script.h"

namespace {

using namespace kiv;
using kiv_test::ByTitle;
using kiv_test::UserScript;

// The option dialog of a format, opened on the output settings, edits that format's own field.
struct Case {
    int32_t formatId;
    int32_t mode;
    const char* title;
    const char* actions;
    // A pointer to member lets the one helper write and read whichever field a case names. In the
    // tables before and after differ, so a field left untouched fails.
    int32_t FFSaveRec::*field;
    int32_t before;
    int32_t after;
};

void ExpectFieldEdited(const Case& c) {
    FFSaveRec rec;
    FFSaveReset(rec, c.mode);
    FFSaveSetFormat(rec, c.formatId);
    // Set after the reset and the format choice, so that neither can overwrite the start value.
    rec.*c.field = c.before;
    // Started before the dialog, because FFSaveDlg returns once the script has closed it.
    UserScript user(ByTitle(c.title), c.actions);
    EXPECT_EQ(FFSaveDlg(rec, 320, 240, 24), KIV_TRUE) << c.title;
    ASSERT_TRUE(user.Finish()) << c.title;
    EXPECT_EQ(rec.*c.field, c.after) << c.title;
}

// A click on the second row of the choice, then Enter.
constexpr const char* kSecondRow = "xdotool mousemove --window $W 32 58 click 1 key Return";
constexpr const char* kLastValue = "xdotool key End Return";

// The field receives the value that belongs to the row, not the row number: the second TIFF row
// gives 5, the second TGA row 0.
TEST(FFSaveDlg, ChoicesReachTheirFormatsField) {
    for (const Case& c :
         {Case{format_id::kTga, kVideoSettings, "TGA Compression", kSecondRow, &FFSaveRec::tgaRle, 1, 0},
          Case{format_id::kTiff, kVideoSettings, "TIFF Compression", kSecondRow, &FFSaveRec::tiffCompression, 1, 5},
          Case{format_id::kSgi, kVideoSettings, "SGI Compression", kSecondRow, &FFSaveRec::sgiRle, 1, 0},
          Case{format_id::kSun, kVideoSettings, "RAS Compression", kSecondRow, &FFSaveRec::rasRle, 1, 0},
          Case{format_id::kPnm, kVideoSettings, "PNM Format", kSecondRow, &FFSaveRec::pnmAscii, 0, 1}}) {
        ExpectFieldEdited(c);
    }
}

TEST(FFSaveDlg, NumbersReachTheirFormatsField) {
    for (const Case& c :
         {Case{format_id::kJpeg, kVideoSettings, "JPEG Quality", kLastValue, &FFSaveRec::jpegQuality, 75, 100},
          Case{format_id::kPng, kVideoSettings, "PNG Compression Level", kLastValue, &FFSaveRec::pngLevel, 6, 9},
          Case{format_id::kOgg, kAudioSettings, "Ogg Vorbis Audio", kLastValue, &FFSaveRec::oggQuality, 3, 10}}) {
        ExpectFieldEdited(c);
    }
}

// HAV takes its method, MPEG video its bit rate in kilobits per second, MPEG audio its bit rate
// within 32 to 384.
TEST(FFSaveDlg, MovieSettingsReachTheirFields) {
    MpgEnableMPEG2(false);
    // Both bit rate cases type 500: video keeps it, audio ends at its upper limit of 384.
    for (const Case& c :
         {Case{format_id::kHav, kVideoSettings, "HAV Settings", kSecondRow, &FFSaveRec::havMethod, 1, 0},
          Case{format_id::kMpeg, kVideoSettings, "MPEG Compression",
               "xdotool mousemove --window $W 340 113 click 1 key ctrl+a type 500; xdotool key Return",
               &FFSaveRec::mpegBitRate, 1700, 500},
          Case{format_id::kMpegAudio, kAudioSettings, "MPEG Audio Bit Rate",
               "xdotool key ctrl+a type 500; xdotool key Return", &FFSaveRec::mpegAudioBitRate, 224, 384}}) {
        ExpectFieldEdited(c);
    }
}

}  // namespace
