#include "dialogs/ff_dlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "formats/movie/mpg_settings.h"
#include "foundation/errors.h"
#include "foundation/translator.h"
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
    int32_t quality = 75;
    {
        UserScript user(ByTitle("JPEG Quality"), "xdotool key Right Right Next Return", "jpeg");
        EXPECT_TRUE(FFDlgJPG(quality));
        ASSERT_TRUE(user.Finish());
    }
    EXPECT_EQ(quality, 82);
    int32_t level = 6;
    {
        UserScript user(ByTitle("PNG Compression Level"), "xdotool key End Return", "png");
        EXPECT_TRUE(FFDlgPNG(level));
        ASSERT_TRUE(user.Finish());
    }
    EXPECT_EQ(level, 9);
    int32_t ogg = 3;
    UserScript user(ByTitle("Ogg Vorbis Audio"), "xdotool key Home Escape", "ogg");
    EXPECT_FALSE(FFDlgOGG(ogg, 0, 10));
    ASSERT_TRUE(user.Finish());
    EXPECT_EQ(ogg, 3);
}

TEST(HavDialog, MethodAndKeyFrames) {
    int32_t method = 1;
    int32_t keyFrames = 10;
    {
        UserScript user(ByTitle("HAV Settings"),
                        "xdotool mousemove --window $W 32 58 click 1 mousemove --window $W 140 118 click 1 "
                        "key ctrl+a type 25; xdotool key Return",
                        "hav");
        EXPECT_TRUE(FFDlgHAV(method, keyFrames));
        ASSERT_TRUE(user.Finish());
    }
    EXPECT_EQ(method, 0);
    EXPECT_EQ(keyFrames, 25);
    UserScript user(ByTitle("HAV Settings"),
                    "xdotool mousemove --window $W 140 118 click 1 key ctrl+a type x9; xdotool key Return");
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
constexpr const char* kPickMpeg1 = "xdotool mousemove --window $W 90 45 click 1; sleep 0.5; xdotool key Up Return; ";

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
